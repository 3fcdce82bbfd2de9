// The safe save on POSIX systems: the temporary file is created afresh
// (a leftover one is unlinked first, whatever it is), given the old file's
// permission bits, written, fsync'ed, and renamed over the target; the
// folder is then synced so that the rename itself survives a power cut.
#include "base/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace trawlfeed {

namespace {

// Writes all of `bytes`, going on after short writes and signals.
bool WriteAll(int fd, std::string_view bytes) {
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
      return false;
    }
  }
  return true;
}

bool SyncFile(int fd) {
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// The folder that holds `path`: "." for a plain name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes the folder's entries durable. The new file is already in place when
// this runs, so a failure here changes nothing for the caller.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  SyncFile(fd);
  close(fd);
}

}  // namespace

bool WriteFileAtomically(std::string_view name, std::string_view bytes) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::string path(name);
  const std::string temporary = TemporaryNameFor(path);

  struct stat old_info;
  bool has_old = false;
  if (stat(path.c_str(), &old_info) == 0) {
    if (S_ISDIR(old_info.st_mode)) return false;
    // Read-only by its mode: refused even for root, who could rename over it.
    if ((old_info.st_mode & S_IWUSR) == 0) return false;
    has_old = true;
  } else if (errno != ENOENT) {
    return false;
  }

  // A temporary file left by a killed run is dropped; O_EXCL then makes sure
  // the file written is a new regular file, never a link planted there.
  unlink(temporary.c_str());
  int fd;
  do {
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;

  bool complete = !has_old || fchmod(fd, old_info.st_mode & 0777) == 0;
  complete = complete && WriteAll(fd, bytes) && SyncFile(fd);
  // close can report a write error that a network file system deferred.
  complete = close(fd) == 0 && complete;
  if (!complete) {
    unlink(temporary.c_str());
    return false;
  }

  if (StopBeforeReplaceForTesting()) return false;

  if (rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

}  // namespace trawlfeed
