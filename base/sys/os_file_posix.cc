// File calls on POSIX systems. Only regular files are read, as only they
// count as existing: a FIFO, device or directory of the name is refused by
// OpenRead. No open waits for a FIFO's other end. POSIX has no share modes,
// so an open never fails because another process holds the file.
#include "base/sys/os_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/sys/posix_util.h"

namespace trawlfeed {

namespace {

// The name as a C string; false when it holds a byte 0, which no file name
// can contain.
bool ToPath(std::string_view name, std::string* path) {
  if (name.find('\0') != std::string_view::npos) return false;
  path->assign(name);
  return true;
}

// Opens a regular file for reading without waiting (a FIFO would block
// until its other end opens), then makes later reads block as usual.
// Returns the errno of the failure, or EISDIR / EINVAL for a directory or
// another file that is not regular, and 0 when `*file` holds the file.
int OpenRegular(const std::string& path, ScopedFd* file) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  ScopedFd opened(fd);
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  const int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  *file = std::move(opened);
  return 0;
}

}  // namespace

FileError FileErrorOf(int system_error) {
  switch (system_error) {
    case 0: return {FileErrorKind::kNone, 0};
    case EACCES:
    case EPERM:
    case EROFS: return {FileErrorKind::kPermissionDenied, system_error};
    case ETXTBSY:
    case EBUSY: return {FileErrorKind::kInUse, system_error};
    case EISDIR: return {FileErrorKind::kIsFolder, system_error};
    case ENOSPC:
    case EDQUOT: return {FileErrorKind::kDiskFull, system_error};
    default: return {FileErrorKind::kOther, system_error};
  }
}

std::string SystemErrorText(int system_error) {
  char buffer[256] = {};
  // The GNU strerror_r returns its text, which may not be in the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(system_error, buffer, sizeof buffer);
#else
  if (strerror_r(system_error, buffer, sizeof buffer) != 0) return std::string();
  return buffer;
#endif
}

bool FolderExists(std::string_view name) {
  std::string path;
  if (!ToPath(name, &path)) return false;
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(std::string_view name) {
  std::string path;
  if (!ToPath(name, &path)) return false;
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// POSIX files have no hidden or system attribute to pass over.
bool FileExistsAnyAttributes(std::string_view name) { return FileExists(name); }

std::string WorkingFolderPath() {
  std::string path(256, '\0');
  for (;;) {
    if (getcwd(path.data(), path.size()) != nullptr) {
      path.resize(path.find('\0'));
      return path;
    }
    if (errno != ERANGE || path.size() >= (1u << 20)) return std::string();
    path.resize(path.size() * 2);
  }
}

int OsFile::NativeOpenRead(std::string_view name, intptr_t* native) {
  std::string path;
  if (!ToPath(name, &path)) return EINVAL;
  ScopedFd file;
  const int error = OpenRegular(path, &file);
  if (error == 0) *native = file.Release();
  return error;
}

int OsFile::NativeRead(intptr_t native, char* buffer, int size, int* count) {
  ssize_t read_count;
  do {
    read_count = read(static_cast<int>(native), buffer, static_cast<size_t>(size));
  } while (read_count < 0 && errno == EINTR);
  if (read_count < 0) return errno;
  *count = static_cast<int>(read_count);
  return 0;
}

int OsFile::NativeClose(intptr_t native) { return ScopedFd(static_cast<int>(native)).Reset(); }

}  // namespace trawlfeed
