// The folder lock on Windows: the lock file is held open without sharing,
// so that every other open of it fails, and with FILE_FLAG_DELETE_ON_CLOSE,
// so that the system removes it as soon as the handle is closed: by Release,
// or by the system itself when the process ends in any way. The handle is
// not inheritable, so no program the run starts keeps the lock.
#include "base/file_lock.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/win32_util.h"

namespace trawlfeed {

namespace {

HANDLE ToHandle(intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// INVALID_HANDLE_VALUE is -1, the value that means "not held".
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

}  // namespace

LockResult FileLock::Take(std::string_view name) {
  Release();
  last_error_ = 0;
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    last_error_ = ERROR_INVALID_NAME;
    return LockResult::kFailed;
  }
  const std::string path(name);
  QuietErrors quiet;
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr));
  if (!file.is_valid()) {
    const DWORD error = GetLastError();
    last_error_ = static_cast<int>(error);
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
               ? LockResult::kHeldElsewhere
               : LockResult::kFailed;
  }
  native_ = FromHandle(file.Release());
  name_ = path;
  return LockResult::kTaken;
}

void FileLock::Release() {
  if (!is_held()) return;
  QuietErrors quiet;
  // Closing the only handle removes the file.
  ScopedHandle file(ToHandle(std::exchange(native_, kNotHeld)));
  name_.clear();
}

}  // namespace trawlfeed
