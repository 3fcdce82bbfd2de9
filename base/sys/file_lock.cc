// The lock's lifetime, the same on every system; taking and releasing it
// are in file_lock_posix.cc and file_lock_win32.cc.
#include "base/sys/file_lock.h"

#include <utility>

namespace trawlfeed {

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : native_(std::exchange(other.native_, kNotHeld)),
      name_(std::move(other.name_)),
      last_error_(std::exchange(other.last_error_, 0)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    native_ = std::exchange(other.native_, kNotHeld);
    name_ = std::move(other.name_);
    last_error_ = std::exchange(other.last_error_, 0);
  }
  return *this;
}

}  // namespace trawlfeed
