// File calls on Windows. Files are opened without sharing, so an open fails
// while another process holds the file. Every call runs with the system's
// critical-error and file-not-found boxes switched off, so that a failure
// comes back as a result and never stops the program with a dialog.
#include "base/os_file.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace trawlfeed {

namespace {

// Suppresses the error boxes for its lifetime, then restores the mode the
// process had.
class QuietErrors {
 public:
  QuietErrors() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~QuietErrors() { SetErrorMode(previous_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  UINT previous_;
};

// The name as a C string; false when it holds a byte 0, which no file name
// can contain.
bool ToPath(std::string_view name, std::string* path) {
  if (name.find('\0') != std::string_view::npos) return false;
  path->assign(name);
  return true;
}

HANDLE ToHandle(intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// INVALID_HANDLE_VALUE is -1, the value that means "not open".
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

bool FileExists(std::string_view name) {
  std::string path;
  if (!ToPath(name, &path)) return false;
  QuietErrors quiet;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  constexpr DWORD kPassedOver =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  bool found = false;
  do {
    if (!IsDotEntry(entry.cFileName) && (entry.dwFileAttributes & kPassedOver) == 0) {
      found = true;
    }
  } while (!found && FindNextFileA(search, &entry));
  FindClose(search);
  return found;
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
  QuietErrors quiet;
  native_ = FromHandle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  return is_open();
}

bool OsFile::OpenWrite(std::string_view name) {
  Close();
  std::string path;
  if (!ToPath(name, &path)) return false;
  QuietErrors quiet;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Only a disk file is cut; a device such as "NUL" is written as it is.
  if (GetFileType(file) == FILE_TYPE_DISK) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(file)) {
      CloseHandle(file);
      return false;
    }
  }
  native_ = FromHandle(file);
  return true;
}

int OsFile::Read(char* buffer, int size) {
  if (!is_open()) return -1;
  if (size <= 0) return 0;
  QuietErrors quiet;
  DWORD count = 0;
  if (!ReadFile(ToHandle(native_), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return -1;
  }
  return static_cast<int>(count);
}

bool OsFile::Write(std::string_view data) {
  if (!is_open()) return false;
  if (data.empty()) return true;
  if (data.size() > MAXDWORD) return false;  // more than one call can write
  QuietErrors quiet;
  DWORD written = 0;
  return WriteFile(ToHandle(native_), data.data(), static_cast<DWORD>(data.size()), &written,
                   nullptr) &&
         written == data.size();
}

bool OsFile::TruncateHere() {
  if (!is_open()) return false;
  QuietErrors quiet;
  return SetEndOfFile(ToHandle(native_)) != FALSE;
}

void OsFile::Close() {
  if (!is_open()) return;
  QuietErrors quiet;
  CloseHandle(ToHandle(native_));
  native_ = kNotOpen;
}

}  // namespace trawlfeed
