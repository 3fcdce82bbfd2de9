// The folder lock on POSIX systems: flock on a lock file opened with
// close-on-exec, so that no program the run starts (the report's viewer)
// keeps the lock after the run has ended. Release removes the file while
// the lock is still held; a run that opened the file just before that finds,
// once its own flock succeeds, that the name no longer leads to the file it
// locked, and starts over on the file there now.
#include "base/sys/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/sys/posix_util.h"

namespace trawlfeed {

namespace {

// How often Take starts over after the file it locked was removed under it;
// each time another run ended in between.
constexpr int kTakeAttempts = 10;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// flock(LOCK_EX | LOCK_NB), gone on after a signal; 0 or the errno.
int LockWithoutWaiting(int fd) {
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

LockResult FileLock::Take(std::string_view name) {
  Release();
  last_error_ = 0;
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    last_error_ = EINVAL;
    return LockResult::kFailed;
  }
  const std::string path(name);
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    int fd;
    // No link is followed: the file locked is the one of that name here.
    do {
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // A lock file that another user's run left behind may be readable
    // only: flock needs no more, and removing it needs only the folder.
    if (fd < 0 && errno == EACCES) {
      do {
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) errno = EACCES;  // the cause of the first open
    }
    if (fd < 0) {
      last_error_ = errno;
      return LockResult::kFailed;
    }
    ScopedFd file(fd);
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
      last_error_ = errno;
      return LockResult::kFailed;
    }
    if (!S_ISREG(opened.st_mode)) {
      last_error_ = EINVAL;
      return LockResult::kFailed;
    }
    const int error = LockWithoutWaiting(fd);
    if (error != 0) {
      last_error_ = error;
      return error == EWOULDBLOCK ? LockResult::kHeldElsewhere : LockResult::kFailed;
    }
    struct stat named;
    if (lstat(path.c_str(), &named) == 0 && SameFile(named, opened)) {
      native_ = file.Release();
      name_ = path;
      return LockResult::kTaken;
    }
    // The run that held the lock removed the file as it ended.
  }
  last_error_ = EWOULDBLOCK;
  return LockResult::kHeldElsewhere;
}

void FileLock::Release() {
  if (!is_held()) return;
  ScopedFd file(static_cast<int>(std::exchange(native_, kNotHeld)));
  unlink(name_.c_str());
  name_.clear();
}

}  // namespace trawlfeed
