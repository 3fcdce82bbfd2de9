// Small helpers shared by the Windows files of base/ (the *_win32.cc files
// include it; nothing else may, as it brings in <windows.h>).
#ifndef TRAWLFEED_BASE_SYS_WIN32_UTIL_H_
#define TRAWLFEED_BASE_SYS_WIN32_UTIL_H_

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace trawlfeed {

// Suppresses the system's critical-error and file-not-found boxes for its
// lifetime, then restores the mode the process had, so that a failing file
// call comes back as a result and never stops the program with a dialog.
class QuietErrors {
 public:
  QuietErrors() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~QuietErrors() { SetErrorMode(previous_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  UINT previous_;
};

// Owns one handle and releases it with `Close` when destroyed or given
// another. Movable, not copyable. Both INVALID_HANDLE_VALUE and null count
// as no handle, since the system's calls use either to mean none.
template <BOOL(WINAPI* Close)(HANDLE)>
class BasicScopedHandle {
 public:
  BasicScopedHandle() = default;
  explicit BasicScopedHandle(HANDLE handle) : handle_(handle) {}
  ~BasicScopedHandle() { Reset(); }
  BasicScopedHandle(BasicScopedHandle&& other) noexcept : handle_(other.Release()) {}
  BasicScopedHandle& operator=(BasicScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  BasicScopedHandle(const BasicScopedHandle&) = delete;
  BasicScopedHandle& operator=(const BasicScopedHandle&) = delete;

  bool is_valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

  // Gives up ownership without closing; the handle is the caller's.
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  // Closes the handle held, if any, and takes `handle` instead. Returns
  // false when closing failed (the handle is let go of all the same).
  bool Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    const HANDLE old = std::exchange(handle_, handle);
    if (old == INVALID_HANDLE_VALUE || old == nullptr) return true;
    return Close(old) != FALSE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A file, process, thread or console handle.
using ScopedHandle = BasicScopedHandle<CloseHandle>;

// A directory search begun with FindFirstFileA.
using ScopedFindHandle = BasicScopedHandle<FindClose>;

// `text` (UTF-8) in UTF-16, for the system's wide calls; empty when it is
// empty or not valid UTF-8.
inline std::wstring WideOf(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int wide_size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (wide_size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wide_size);
  return wide;
}

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_WIN32_UTIL_H_
