// Small helpers shared by the POSIX files of base/ (the *_posix.cc files
// include it; nothing else may, as it brings in system headers).
#ifndef TRAWLFEED_BASE_SYS_POSIX_UTIL_H_
#define TRAWLFEED_BASE_SYS_POSIX_UTIL_H_

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace trawlfeed {

// Writes all of `bytes` to `fd`, going on after short writes and after
// writes cut off by a signal. Returns 0 once every byte is written, else the
// errno of the write that failed (EIO for a write that took no byte without
// naming an error).
inline int WriteAll(int fd, std::string_view bytes) {
  const char* next = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

// Owns one file descriptor and closes it when destroyed or given another.
// Movable, not copyable; -1 is no descriptor.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() { Reset(); }
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.Release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

  bool is_valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Gives up ownership without closing; the descriptor is the caller's.
  int Release() { return std::exchange(fd_, -1); }

  // Closes the descriptor held, if any, and takes `fd` instead. Returns 0,
  // or the errno of a failed close (which can report a write error that a
  // network file system deferred). Not retried after EINTR: the descriptor
  // is released either way.
  int Reset(int fd = -1) {
    const int old = std::exchange(fd_, fd);
    if (old < 0 || close(old) == 0) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_POSIX_UTIL_H_
