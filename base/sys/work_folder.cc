/*
 * Reads, saves and locks the working folder's files for SystemWorkFolder. ReadLines hands each
 * line of a text file to a callback and reports how the read ended, and ReadBytes loads a whole
 * file up to a cap. Saving, probing and locking pass on to the file helpers and the lock_ member.
 */
#include "base/sys/work_folder.h"

#include <string>

#include "base/sys/file_replace.h"
#include "base/sys/os_file.h"
#include "base/sys/text_file.h"

namespace trawlfeed {

TextRead SystemWorkFolder::ReadLines(std::string_view name, HiddenFiles hidden,
                                     const std::function<void(std::string_view)>& line,
                                     FileError* error) {
  *error = FileError();
  const bool exists =
      hidden == HiddenFiles::kRead ? FileExistsAnyAttributes(name) : FileExists(name);
  if (!exists) return TextRead::kMissing;
  TextFile file;
  file.EndDataAtNulByte();
  if (!file.OpenForReading(name)) {
    *error = file.error();
    return TextRead::kUnreadable;
  }
  std::string text;
  // Lines given to `line` stay given if a later read fails, so the callback may have seen part of
  // the file before kFailedPartWay comes back.
  while (!file.AtEnd()) {
    file.ReadLine(text);
    line(text);
  }
  // A read error looks like the end of the file to AtEnd; it is not one.
  if (file.read_failed()) {
    *error = file.error();
    return TextRead::kFailedPartWay;
  }
  if (file.AtNulByte()) {
    file.Close();
    return TextRead::kNulByte;
  }
  const bool data_after_end_mark = file.DataFollowsEndMark();
  file.Close();
  return data_after_end_mark ? TextRead::kDataAfterEndMark : TextRead::kWhole;
}

TextRead SystemWorkFolder::ReadBytes(std::string_view name, HiddenFiles hidden, std::string* bytes,
                                     FileError* error, size_t max_bytes) {
  bytes->clear();
  *error = FileError();
  const bool exists =
      hidden == HiddenFiles::kRead ? FileExistsAnyAttributes(name) : FileExists(name);
  if (!exists) {
    // A name that is a folder counts as unreadable with kIsFolder, not as missing.
    if (!FolderExists(name)) return TextRead::kMissing;
    *error = {FileErrorKind::kIsFolder, 0};
    return TextRead::kUnreadable;
  }
  OsFile file;
  if (!file.OpenRead(name)) {
    *error = FileErrorOf(file.last_error());
    return TextRead::kUnreadable;
  }
  char block[16384];
  for (;;) {
    // Past the cap the bytes are cut to max_bytes + 1 and still returned as kWhole, so a size
    // above max_bytes tells the caller the file is too big. With max_bytes 100 and a first block
    // of 16384 bytes, 101 bytes remain.
    if (bytes->size() > max_bytes) {
      bytes->resize(max_bytes + 1);
      return TextRead::kWhole;
    }
    const int count = file.Read(block, static_cast<int>(sizeof block));
    if (count == 0) return TextRead::kWhole;
    if (count < 0) {
      *error = FileErrorOf(file.last_error());
      bytes->clear();
      return TextRead::kFailedPartWay;
    }
    bytes->append(block, static_cast<size_t>(count));
  }
}

FileError SystemWorkFolder::Save(std::string_view name, const SavePieces& pieces) {
  return WriteFileAtomically(name, pieces);
}

FileError SystemWorkFolder::ProbeSave(std::string_view name) { return trawlfeed::ProbeSave(name); }

LockResult SystemWorkFolder::Lock(std::string_view name, FileError* error) {
  const LockResult result = lock_.Take(name);
  *error = result == LockResult::kFailed ? FileErrorOf(lock_.last_error()) : FileError();
  return result;
}

void SystemWorkFolder::Unlock() { lock_.Release(); }

std::string SystemWorkFolder::Path() {
  std::string path = WorkingFolderPath();
  return path.empty() ? std::string(".") : path;
}

}  // namespace trawlfeed
