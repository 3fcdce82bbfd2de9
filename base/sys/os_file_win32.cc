// File calls on Windows. Files are opened shared for reading, writing and
// deleting, so that other programs' handles (an indexer, a virus scanner, a
// backup, an editor) do not fail a run; an open fails only while another
// program holds the file without sharing it. Every call runs with the system's
// critical-error and file-not-found boxes switched off, so that a failure
// comes back as a result and never stops the program with a dialog.
#include "base/sys/os_file.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "base/sys/win32_util.h"

namespace trawlfeed {

namespace {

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

// True when the last part of `name` is one of the system's device names
// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$), in any
// case, with or without an extension, a colon or blanks behind it: opening
// such a name opens the device, wherever the path leads.
bool IsDeviceName(std::string_view name) {
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  name = name.substr(0, name.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualsIgnoringCase(name, device)) return true;
  }
  return name.size() == 4 && (StartsWithIgnoringCase(name, "COM") ||
                              StartsWithIgnoringCase(name, "LPT")) &&
         name[3] >= '1' && name[3] <= '9';
}

// Whether the directory search for `name` finds an entry other than "."
// and "..", none of whose attributes is among `passed_over`. A device name
// is no entry.
bool FindsEntry(std::string_view name, DWORD passed_over) {
  if (IsDeviceName(name)) return false;
  std::string path;
  if (!ToPath(name, &path)) return false;
  QuietErrors quiet;
  WIN32_FIND_DATAA entry;
  ScopedFindHandle search(FindFirstFileA(path.c_str(), &entry));
  if (!search.is_valid()) return false;
  do {
    if (!IsDotEntry(entry.cFileName) && (entry.dwFileAttributes & passed_over) == 0) return true;
  } while (FindNextFileA(search.get(), &entry));
  return false;
}

}  // namespace

FileError FileErrorOf(int system_error) {
  switch (static_cast<DWORD>(system_error)) {
    case 0: return {FileErrorKind::kNone, 0};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return {FileErrorKind::kPermissionDenied, system_error};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return {FileErrorKind::kInUse, system_error};
    case ERROR_DIRECTORY: return {FileErrorKind::kIsFolder, system_error};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return {FileErrorKind::kDiskFull, system_error};
    default: return {FileErrorKind::kOther, system_error};
  }
}

std::string SystemErrorText(int system_error) {
  char buffer[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(system_error), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                     buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool FolderExists(std::string_view name) {
  std::string path;
  if (!ToPath(name, &path)) return false;
  QuietErrors quiet;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(std::string_view name) {
  return FindsEntry(name, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

bool FileExistsAnyAttributes(std::string_view name) {
  return FindsEntry(name, FILE_ATTRIBUTE_DIRECTORY);
}

// The path is asked in UTF-16 and given in UTF-8, the encoding of every
// text the console shows, so that a folder named in any script shows right.
std::string WorkingFolderPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) return std::string();
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);  // too small: length is the size needed
  }
  const int size = static_cast<int>(path.size());
  const int utf8_size =
      WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
  if (utf8_size <= 0) return std::string();
  std::string utf8(static_cast<size_t>(utf8_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), size, utf8.data(), utf8_size, nullptr, nullptr);
  return utf8;
}

int OsFile::NativeOpenRead(std::string_view name, intptr_t* native) {
  std::string path;
  if (!ToPath(name, &path)) return ERROR_INVALID_NAME;
  QuietErrors quiet;
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid()) return static_cast<int>(GetLastError());
  *native = FromHandle(file.Release());
  return 0;
}

int OsFile::NativeRead(intptr_t native, char* buffer, int size, int* count) {
  QuietErrors quiet;
  DWORD read_count = 0;
  if (!ReadFile(ToHandle(native), buffer, static_cast<DWORD>(size), &read_count, nullptr)) {
    return static_cast<int>(GetLastError());
  }
  *count = static_cast<int>(read_count);
  return 0;
}

int OsFile::NativeClose(intptr_t native) {
  QuietErrors quiet;
  ScopedHandle file(ToHandle(native));
  return file.Reset() ? 0 : static_cast<int>(GetLastError());
}

}  // namespace trawlfeed
