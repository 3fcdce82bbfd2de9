// The safe save on Windows: the temporary file is created afresh (a
// leftover one is deleted first), written without sharing, flushed with
// FlushFileBuffers, and renamed over the target in one step. The rename is
// asked for with POSIX semantics first (Windows 10 1709 and later, on NTFS),
// which replaces a target that another program holds open while sharing its
// removal, as a browser or an indexer reading the report does; where the
// system or its file system cannot, MoveFileExA does it, which returns only
// once the move is on disk. A replace that another program's open handle
// stops is retried for about 3 s. Every call runs with the system's error
// boxes switched off.
#include "base/sys/file_replace.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sys/win32_util.h"

namespace trawlfeed {

namespace {

// The attributes of the old file that the new one takes over. The archive
// bit is not among them: a file whose content changed is always marked for
// backup.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// How long a replace is retried while another program holds the old file:
// about 3 s in all.
constexpr int kReplaceAttempts = 31;
constexpr DWORD kReplaceRetryPauseMs = 100;

// The class of SetFileInformationByHandle that renames with flags; the
// headers name it only for newer targets.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The cause of the failed call whose error is `error`.
FileError Cause(DWORD error) { return FileErrorOf(static_cast<int>(error)); }

// The name as a path; false when it is empty or holds a byte 0.
bool ToPath(std::string_view name, std::string* path) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  path->assign(name);
  return true;
}

// Writes all of `bytes`, in pieces a single WriteFile call can take.
bool WriteAll(HANDLE file, std::string_view bytes) {
  constexpr size_t kMaxPiece = 1u << 30;
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(bytes.size() < kMaxPiece ? bytes.size() : kMaxPiece);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Writes the bytes of `pieces` to the new file, flushed, and closes it; then
// gives it the attributes `kept` (none when 0). ERROR_SUCCESS or the error
// of the failed call.
DWORD FillTemporary(ScopedHandle file, const std::string& temporary, DWORD kept,
                    const SavePieces& pieces) {
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    const std::string_view piece = pieces();
    if (piece.empty()) break;
    if (!WriteAll(file.get(), piece)) {
      error = GetLastError();
      break;
    }
  }
  if (error == ERROR_SUCCESS && !FlushFileBuffers(file.get())) error = GetLastError();
  if (!file.Reset() && error == ERROR_SUCCESS) error = GetLastError();
  if (error == ERROR_SUCCESS && kept != 0 &&
      !SetFileAttributesA(temporary.c_str(), kept | FILE_ATTRIBUTE_ARCHIVE)) {
    error = GetLastError();
  }
  return error;
}

// Deletes the temporary file, also when a killed run left it with
// attributes that would stop the deletion.
void RemoveTemporary(const std::string& temporary) {
  SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(temporary.c_str());
}

// Whether `error` says that the system or the file system does not know a
// rename with POSIX semantics (older Windows, FAT, network shares, Wine).
bool IsUnsupported(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Renames `temporary` over `path` with POSIX semantics, then flushes, so
// that the rename is on disk when it returns. ERROR_SUCCESS, or the error
// of the call that failed.
DWORD RenameWithPosixSemantics(const std::string& temporary, const std::string& path) {
  const std::wstring target = WideOf(path);
  if (target.empty()) return ERROR_INVALID_NAME;
  ScopedHandle file(CreateFileA(temporary.c_str(), DELETE | GENERIC_WRITE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid()) return GetLastError();
  const size_t name_bytes = target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, target.data(), name_bytes);
  if (!SetFileInformationByHandle(file.get(), kFileRenameInfoEx, info,
                                  static_cast<DWORD>(buffer.size()))) {
    return GetLastError();
  }
  // The renamed file's entry goes to disk with its data.
  FlushFileBuffers(file.get());
  return ERROR_SUCCESS;
}

}  // namespace

FileError WriteTemporaryFile(std::string_view name, const SavePieces& pieces) {
  std::string path;
  if (!ToPath(name, &path)) return Cause(ERROR_INVALID_NAME);
  const std::string temporary = TemporaryNameFor(path);
  QuietErrors quiet;

  DWORD kept = 0;
  const DWORD old_attributes = GetFileAttributesA(path.c_str());
  if (old_attributes != INVALID_FILE_ATTRIBUTES) {
    if (old_attributes & FILE_ATTRIBUTE_DIRECTORY) return Cause(ERROR_DIRECTORY);
    if (old_attributes & FILE_ATTRIBUTE_READONLY) return Cause(ERROR_ACCESS_DENIED);
    kept = old_attributes & kKeptAttributes;
  }

  RemoveTemporary(temporary);
  ScopedHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid()) return Cause(GetLastError());
  const DWORD error = FillTemporary(std::move(file), temporary, kept, pieces);
  if (error != ERROR_SUCCESS) RemoveTemporary(temporary);
  return Cause(error);
}

FileError PutTemporaryFileInPlace(std::string_view name) {
  std::string path;
  if (!ToPath(name, &path)) return Cause(ERROR_INVALID_NAME);
  const std::string temporary = TemporaryNameFor(path);
  QuietErrors quiet;
  // Another program that has the old file open for a moment (an indexer, a
  // virus scanner, a backup, a browser reading it) stops the replace with a
  // sharing or access error; the replace is tried again for a short time.
  bool posix_rename = true;
  for (int attempt = 1;; ++attempt) {
    DWORD error = ERROR_NOT_SUPPORTED;
    if (posix_rename) {
      error = RenameWithPosixSemantics(temporary, path);
      if (error == ERROR_SUCCESS) return FileError();
      posix_rename = !IsUnsupported(error);
    }
    if (!posix_rename) {
      if (MoveFileExA(temporary.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return FileError();
      }
      error = GetLastError();
    }
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      error == ERROR_ACCESS_DENIED;
    if (!held || attempt == kReplaceAttempts) {
      RemoveTemporary(temporary);
      return Cause(error);
    }
    Sleep(kReplaceRetryPauseMs);
  }
}

FileError ProbeSave(std::string_view name) {
  const FileError error = WriteTemporaryFile(name, std::string_view());
  if (!error.ok()) return error;
  QuietErrors quiet;
  RemoveTemporary(TemporaryNameFor(name));
  return error;
}

}  // namespace trawlfeed
