// The system's file calls, behind one portable interface; the system's own
// part in one file per system (os_file_win32.cc, os_file_posix.cc), the
// rest in os_file.cc. Names are relative to the current working directory.
// Nothing here prints; failures come back as results, and the system's own
// error boxes are suppressed.
#ifndef TRAWLFEED_BASE_SYS_OS_FILE_H_
#define TRAWLFEED_BASE_SYS_OS_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace trawlfeed {

// Why a file could not be opened, read or written, as far as the user can
// act on it; any other cause is kOther, told by the system's own text.
enum class FileErrorKind {
  kNone,
  kPermissionDenied,
  kInUse,  // another program holds the file (Windows sharing and locks)
  kIsFolder,
  kDiskFull,
  kOther,
};

// The cause of a failed file call: its kind and the system's error code
// (errno on POSIX, GetLastError() on Windows).
struct FileError {
  FileErrorKind kind = FileErrorKind::kNone;
  int system_error = 0;

  // The cause as the console shows it: "permission denied", "in use by
  // another program", "is a folder", "disk full", or for kOther the
  // system's text for the code in lower case ("error 1234" when the system
  // has none, "unknown cause" for the code 0); the empty text for kNone.
  std::string Text() const;

  // True when nothing failed (kNone).
  bool ok() const { return kind == FileErrorKind::kNone; }
};

// The cause that the system's error code `system_error` stands for; kNone
// for 0.
FileError FileErrorOf(int system_error);

// The system's own text for the error code `system_error`, without a line
// end; the empty text when it has none.
std::string SystemErrorText(int system_error);

// True when a folder of that name exists.
bool FolderExists(std::string_view name);

// True when a plain file of that name exists. A directory, and on Windows a
// hidden or system file, counts as absent; on POSIX only a regular file
// counts. On Windows the name is searched for as a directory entry, so the
// wildcards "*" and "?" match as they do there.
bool FileExists(std::string_view name);

// True when a file of that name exists, whatever its attributes: as
// FileExists, except that on Windows a hidden or system file counts too. A
// directory still counts as absent.
bool FileExistsAnyAttributes(std::string_view name);

// The working folder as the system names it: an absolute path, on Windows
// with its drive (C:\Users\me\lists) and in UTF-8. Empty when the system cannot give
// it, for instance when the folder has been removed.
std::string WorkingFolderPath();

// One file open for reading, closed by its destructor. Movable, not
// copyable.
class OsFile {
 public:
  OsFile() = default;
  ~OsFile();
  OsFile(OsFile&& other) noexcept;
  OsFile& operator=(OsFile&& other) noexcept;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  // Opens an existing file for reading, shared with other programs where
  // the system has share modes: they may read, write, rename or delete it
  // meanwhile. False for a missing or unreadable file, or one that another
  // program holds open without sharing it (kInUse); on POSIX also for anything but a regular
  // file (a FIFO is refused without waiting for its writer). A file this
  // object held open before is closed first.
  bool OpenRead(std::string_view name);

  bool is_open() const { return native_ != kNotOpen; }

  // Reads up to `size` bytes; the count read, 0 at the end, -1 on error or
  // when not open.
  int Read(char* buffer, int size);

  // Closes the file; nothing happens when it is not open.
  void Close();

  // The system's error code (errno on POSIX, GetLastError() on Windows) of
  // the last call on this object that failed; 0 when none has failed since
  // the object was made or last asked to open a file. For tests and a
  // debugger: callers decide by the results above. POSIX gives EISDIR for a
  // directory and EINVAL for any other file that is not regular.
  int last_error() const { return last_error_; }

 private:
  static constexpr intptr_t kNotOpen = -1;

  // The system's part of the calls above, in the file of each system.
  // Each returns 0 or the system's error code. NativeOpenRead stores the
  // file opened in `*native`; NativeRead stores the count read (0 at the
  // end) in `*count`.
  static int NativeOpenRead(std::string_view name, intptr_t* native);
  static int NativeRead(intptr_t native, char* buffer, int size, int* count);
  static int NativeClose(intptr_t native);

  intptr_t native_ = kNotOpen;  // file descriptor or HANDLE
  int last_error_ = 0;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_OS_FILE_H_
