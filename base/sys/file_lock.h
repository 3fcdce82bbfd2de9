// An exclusive lock on a file of the working folder, which keeps a second
// process out of the same folder. The system drops the lock when the
// process ends, however it ends (a crash, a kill), so a lock is never left
// held by a process that is gone. One implementation per system
// (file_lock_posix.cc: flock; file_lock_win32.cc: LockFileEx on a handle
// that other programs may share).
#ifndef TRAWLFEED_BASE_SYS_FILE_LOCK_H_
#define TRAWLFEED_BASE_SYS_FILE_LOCK_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace trawlfeed {

// How an attempt to take a lock ended.
enum class LockResult {
  kTaken,
  // Another process holds it (or, on POSIX, another FileLock of this
  // process). Nothing was changed.
  kHeldElsewhere,
  // The lock file could not be made or opened: a folder that refuses new
  // files, a folder of that name. Nothing was changed.
  kFailed,
};

// Holds the lock on one lock file from Take until Release or its
// destruction. Movable, not copyable.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on the file `name` (relative to the working folder),
  // making the file when it is missing; does not wait when another holds
  // it. A file that a process which ended left behind is taken over. A lock
  // this object held before is released first.
  LockResult Take(std::string_view name);

  // Removes the lock file and drops the lock; nothing happens when none is
  // held. The file is gone before another process can take the lock on it,
  // so the folder is left as it was before Take.
  void Release();

  bool is_held() const { return native_ != kNotHeld; }

  // The system's error code (errno, GetLastError()) of the last Take that
  // ended in kHeldElsewhere or kFailed; 0 after one that took the lock. For
  // tests and a debugger: callers decide by the result.
  int last_error() const { return last_error_; }

 private:
  static constexpr intptr_t kNotHeld = -1;
  intptr_t native_ = kNotHeld;  // file descriptor or HANDLE
  std::string name_;
  int last_error_ = 0;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_FILE_LOCK_H_
