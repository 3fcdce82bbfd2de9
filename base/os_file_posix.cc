// File calls on POSIX systems. Only regular files are read, as only they
// count as existing: a FIFO, device or directory of the name is refused by
// OpenRead. No open waits for a FIFO's other end. POSIX has no share modes,
// so an open never fails because another process holds the file.
#include "base/os_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

namespace trawlfeed {

namespace {

// The name as a C string; false when it holds a byte 0, which no file name
// can contain.
bool ToPath(std::string_view name, std::string* path) {
  if (name.find('\0') != std::string_view::npos) return false;
  path->assign(name);
  return true;
}

// Opens without waiting (a FIFO would block until its other end opens),
// then makes later reads and writes block as usual.
int OpenNow(const std::string& path, int flags, bool* regular) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return -1;
  }
  *regular = S_ISREG(info.st_mode);
  const int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

}  // namespace

bool FileExists(std::string_view name) {
  std::string path;
  if (!ToPath(name, &path)) return false;
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

OsFile::~OsFile() { Close(); }

OsFile::OsFile(OsFile&& other) noexcept : native_(std::exchange(other.native_, kNotOpen)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = std::exchange(other.native_, kNotOpen);
  }
  return *this;
}

bool OsFile::OpenRead(std::string_view name) {
  Close();
  std::string path;
  if (!ToPath(name, &path)) return false;
  bool regular = false;
  const int fd = OpenNow(path, O_RDONLY, &regular);
  if (fd < 0) return false;
  if (!regular) {
    close(fd);
    return false;
  }
  native_ = fd;
  return true;
}

bool OsFile::OpenWrite(std::string_view name) {
  Close();
  std::string path;
  if (!ToPath(name, &path)) return false;
  bool regular = false;
  const int fd = OpenNow(path, O_WRONLY | O_CREAT, &regular);
  if (fd < 0) return false;
  // A device or FIFO is written as it is; only a regular file is cut.
  if (regular && ftruncate(fd, 0) != 0) {
    close(fd);
    return false;
  }
  native_ = fd;
  return true;
}

int OsFile::Read(char* buffer, int size) {
  if (!is_open()) return -1;
  if (size <= 0) return 0;
  ssize_t count;
  do {
    count = read(static_cast<int>(native_), buffer, static_cast<size_t>(size));
  } while (count < 0 && errno == EINTR);
  return count < 0 ? -1 : static_cast<int>(count);
}

bool OsFile::Write(std::string_view data) {
  if (!is_open()) return false;
  const char* next = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t written = write(static_cast<int>(native_), next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool OsFile::TruncateHere() {
  if (!is_open()) return false;
  const int fd = static_cast<int>(native_);
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  return offset >= 0 && ftruncate(fd, offset) == 0;
}

void OsFile::Close() {
  if (!is_open()) return;
  // Not retried on EINTR: the descriptor is released either way.
  close(static_cast<int>(native_));
  native_ = kNotOpen;
}

}  // namespace trawlfeed
