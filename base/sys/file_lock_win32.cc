// The folder lock on Windows: an exclusive byte-range lock (LockFileEx) on
// the lock file, which the system drops with the handle, however the
// process ends. The file is opened shared, so that another program that
// opens it (an indexer, a virus scanner, a backup) neither fails nor makes a
// run fail, and with FILE_FLAG_DELETE_ON_CLOSE, so that the system removes
// it once the last handle is closed: by Release, or by the system itself
// when the process ends in any way. The handle is not inheritable, so no
// program the run starts keeps the lock.
#include "base/sys/file_lock.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/sys/win32_util.h"

namespace trawlfeed {

namespace {

HANDLE ToHandle(intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// INVALID_HANDLE_VALUE is -1, the value that means "not held".
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// The lock file's share mode: every other open of it may go on.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Tries of the open, and the pause between them, while the lock file is
// still being removed (a run that has just ended, while another program
// still had the file open).
constexpr int kOpenAttempts = 20;
constexpr DWORD kOpenRetryPauseMs = 50;

// Opens (or makes) the lock file `path`; an invalid handle on failure, with
// the system's error code left for GetLastError.
HANDLE OpenLockFile(const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      // Another program holds it open without sharing its removal (or an
      // earlier version of this program holds it without any sharing): the
      // lock is taken on a handle that leaves the file in place, and
      // Release removes it by name when it can.
      file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) return file;
      error = GetLastError();
    }
    // A file whose removal is pending refuses every open for a moment; a
    // folder of that name refuses it for good.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (error == ERROR_ACCESS_DENIED && !folder && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // A read-only lock file left behind: the lock needs no more than
      // reading.
      file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) return file;
      error = GetLastError();
    }
    if (error != ERROR_ACCESS_DENIED || folder || attempt == kOpenAttempts) {
      SetLastError(folder ? ERROR_DIRECTORY : error);
      return INVALID_HANDLE_VALUE;
    }
    Sleep(kOpenRetryPauseMs);
  }
}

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
  ScopedHandle file(OpenLockFile(path));
  if (!file.is_valid()) {
    const DWORD error = GetLastError();
    last_error_ = static_cast<int>(error);
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
               ? LockResult::kHeldElsewhere
               : LockResult::kFailed;
  }
  OVERLAPPED whole = {};
  if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &whole)) {
    const DWORD error = GetLastError();
    last_error_ = static_cast<int>(error);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::kHeldElsewhere
                                                                      : LockResult::kFailed;
  }
  native_ = FromHandle(file.Release());
  name_ = path;
  return LockResult::kTaken;
}

void FileLock::Release() {
  if (!is_held()) return;
  QuietErrors quiet;
  // Removed by name while the lock is still held, so that no other run can
  // take the lock on the file before it is gone; a file that another program
  // holds without sharing its removal stays, and the next run takes it over.
  // A file opened for removal on close goes with the last handle anyway.
  DeleteFileA(name_.c_str());
  ScopedHandle file(ToHandle(std::exchange(native_, kNotHeld)));
  name_.clear();
}

}  // namespace trawlfeed
