// The safe save on POSIX systems: a name that is a symbolic link is saved
// through it (the file it leads to is replaced, beside which the temporary
// file lies, and the link stays); the temporary file is created afresh
// (a leftover one is unlinked first, whatever it is), given the old file's
// permission bits, written, fsync'ed, and renamed over the target; the
// folder is then synced so that the rename itself survives a power cut.
#include "base/sys/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/sys/posix_util.h"

namespace trawlfeed {

namespace {

// The name as a path; false when it is empty or holds a byte 0.
bool ToPath(std::string_view name, std::string* path) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  path->assign(name);
  return true;
}

// 0, or the errno of the failed fsync.
int SyncFile(int fd) {
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// The folder that holds `path`: "." for a plain name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that `path` leads to through its symbolic links, each relative
// one read from its link's folder; `path` itself when it is no link. After
// kMaxLinks links the last one reached, which the save then fails on or
// replaces.
std::string SaveTarget(const std::string& path) {
  constexpr int kMaxLinks = 40;
  std::string at = path;
  for (int link = 0; link < kMaxLinks; ++link) {
    struct stat info;
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4095) + 1, '\0');
    const ssize_t length = readlink(at.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return at;
    target.resize(static_cast<size_t>(length));
    if (target.front() != '/') {
      const std::string folder = FolderOf(at);
      if (folder != ".") target = folder + (folder.back() == '/' ? "" : "/") + target;
    }
    at = std::move(target);
  }
  return at;
}

// Makes the folder's entries durable. The new file is already in place when
// this runs, so a failure here changes nothing for the caller.
void SyncFolder(const std::string& folder) {
  const ScopedFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.is_valid()) SyncFile(fd.get());
}

// Writes the bytes of `pieces` to the new file `fd` with the mode `mode`
// (none when negative), flushed, and closes it; 0 or the errno of the
// failed call.
int FillTemporary(ScopedFd fd, int mode, const SavePieces& pieces) {
  int error = 0;
  if (mode >= 0 && fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) error = errno;
  while (error == 0) {
    const std::string_view piece = pieces();
    if (piece.empty()) break;
    error = WriteAll(fd.get(), piece);
  }
  if (error == 0) error = SyncFile(fd.get());
  // close can report a write error that a network file system deferred.
  const int close_error = fd.Reset();
  return error != 0 ? error : close_error;
}

}  // namespace

FileError WriteTemporaryFile(std::string_view name, const SavePieces& pieces) {
  std::string path;
  if (!ToPath(name, &path)) return FileErrorOf(EINVAL);
  path = SaveTarget(path);
  const std::string temporary = TemporaryNameFor(path);

  struct stat old_info;
  int mode = -1;
  if (stat(path.c_str(), &old_info) == 0) {
    if (S_ISDIR(old_info.st_mode)) return FileErrorOf(EISDIR);
    // Read-only by its mode: refused even for root, who could rename over it.
    if ((old_info.st_mode & S_IWUSR) == 0) return FileErrorOf(EACCES);
    mode = static_cast<int>(old_info.st_mode & 0777);
  } else if (errno != ENOENT) {
    return FileErrorOf(errno);
  }

  // A temporary file left by a killed run is dropped; O_EXCL then makes sure
  // the file written is a new regular file, never a link planted there.
  unlink(temporary.c_str());
  int fd;
  do {
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FileErrorOf(errno);

  const int error = FillTemporary(ScopedFd(fd), mode, pieces);
  if (error != 0) unlink(temporary.c_str());
  return FileErrorOf(error);
}

FileError PutTemporaryFileInPlace(std::string_view name) {
  std::string path;
  if (!ToPath(name, &path)) return FileErrorOf(EINVAL);
  path = SaveTarget(path);
  const std::string temporary = TemporaryNameFor(path);
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    return FileErrorOf(error);
  }
  SyncFolder(FolderOf(path));
  return FileError();
}

FileError ProbeSave(std::string_view name) {
  const FileError error = WriteTemporaryFile(name, std::string_view());
  std::string path;
  if (error.ok() && ToPath(name, &path)) unlink(TemporaryNameFor(SaveTarget(path)).c_str());
  return error;
}

}  // namespace trawlfeed
