// The safe save on Windows: the temporary file is created afresh (a
// leftover one is deleted first), written without sharing, flushed with
// FlushFileBuffers, and moved over the target with MoveFileExA, which
// replaces the target in one rename and returns only once the move is on
// disk. Every call runs with the system's error boxes switched off.
#include "base/file_replace.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace trawlfeed {

namespace {

// Suppresses the critical-error and file-not-found boxes for its lifetime,
// then restores the mode the process had.
class QuietErrors {
 public:
  QuietErrors() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
  ~QuietErrors() { SetErrorMode(previous_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  UINT previous_;
};

// The attributes of the old file that the new one takes over. The archive
// bit is not among them: a file whose content changed is always marked for
// backup.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Writes all of `bytes`, in pieces a single WriteFile call can take.
bool WriteAll(HANDLE file, std::string_view bytes) {
  constexpr size_t kMaxPiece = 1u << 30;
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(bytes.size() < kMaxPiece ? bytes.size() : kMaxPiece);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Deletes the temporary file, also when a killed run left it with
// attributes that would stop the deletion.
void RemoveTemporary(const std::string& temporary) {
  SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(temporary.c_str());
}

}  // namespace

bool WriteFileAtomically(std::string_view name, std::string_view bytes) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::string path(name);
  const std::string temporary = TemporaryNameFor(path);
  QuietErrors quiet;

  DWORD kept = 0;
  const DWORD old_attributes = GetFileAttributesA(path.c_str());
  if (old_attributes != INVALID_FILE_ATTRIBUTES) {
    if (old_attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      return false;
    }
    kept = old_attributes & kKeptAttributes;
  }

  RemoveTemporary(temporary);
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool complete = WriteAll(file, bytes) && FlushFileBuffers(file);
  complete = CloseHandle(file) && complete;
  if (complete && kept != 0) {
    complete = SetFileAttributesA(temporary.c_str(), kept | FILE_ATTRIBUTE_ARCHIVE) != FALSE;
  }
  if (!complete) {
    RemoveTemporary(temporary);
    return false;
  }

  if (StopBeforeReplaceForTesting()) return false;

  if (!MoveFileExA(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    RemoveTemporary(temporary);
    return false;
  }
  return true;
}

}  // namespace trawlfeed
