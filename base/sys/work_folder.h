// The files of the working folder as a run uses them: text files read line
// by line, files saved whole in one step, and the lock that keeps a second
// run out of the folder. The program uses SystemWorkFolder; tests use one
// that keeps the files in memory and can make any read, save or lock fail
// (testing/scripted_folder.h).
#ifndef TRAWLFEED_BASE_SYS_WORK_FOLDER_H_
#define TRAWLFEED_BASE_SYS_WORK_FOLDER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/sys/file_lock.h"
#include "base/sys/file_replace.h"
#include "base/sys/os_file.h"

namespace trawlfeed {

// How the read of a text file ended.
enum class TextRead {
  // Every line was given.
  kWhole,
  // Every line before a byte 26 was given, and the file holds more bytes
  // behind that byte, which no line gives.
  kDataAfterEndMark,
  // No file of that name that counts (see HiddenFiles); no line was
  // given.
  kMissing,
  // The file exists but could not be opened; no line was given.
  kUnreadable,
  // Reading failed after the lines given so far, perhaps none.
  kFailedPartWay,
  // ReadLines alone: reading stopped at the file's first byte 0, after the
  // lines before it and the text before it on its line, perhaps none. The
  // file is no text, or UTF-16, whose code units hold bytes 0.
  kNulByte,
};

// Whether a file with the hidden or system attribute (Windows) is read.
enum class HiddenFiles {
  kAbsent,  // it counts as absent, as a folder of that name does
  kRead,    // it is read like any other file
};

class WorkFolder {
 public:
  virtual ~WorkFolder() = default;

  // Reads the text file `name` and calls `line` with each of its lines in
  // order, without its end, by the rules of text files (base/sys/text_file.h):
  // a CR, an LF, or a CR with the LF right after it ends a line, and a byte
  // 26 ends the data. A byte 0 ends the read (kNulByte): nothing behind it
  // is read, so a file of zeros costs no more memory than one block. On kUnreadable and kFailedPartWay `*error` tells why
  // (a folder of that name is kMissing); else it is kNone.
  virtual TextRead ReadLines(std::string_view name, HiddenFiles hidden,
                             const std::function<void(std::string_view)>& line,
                             FileError* error) = 0;

  // Reads the whole file `name` into `*bytes` (replacing what it held), byte
  // for byte: kWhole, kMissing, kUnreadable or kFailedPartWay, with
  // `*bytes` empty unless kWhole. On kUnreadable and kFailedPartWay `*error`
  // tells why; a folder of that name is kUnreadable with kIsFolder. Reading
  // stops after `max_bytes` + 1 bytes: `*bytes` longer than `max_bytes`
  // means a larger file, of which no more is held.
  virtual TextRead ReadBytes(std::string_view name, HiddenFiles hidden, std::string* bytes,
                             FileError* error, size_t max_bytes = kWholeFile) = 0;

  // No bound on ReadBytes.
  static constexpr size_t kWholeFile = static_cast<size_t>(-1) - 1;

  // Replaces the file `name` with one holding exactly the bytes of
  // `pieces`, asked for in order while they are written, in one step
  // (base/sys/file_replace.h, WriteFileAtomically). kNone only when the new file
  // is in place; on failure its cause, and the old file is as it was.
  virtual FileError Save(std::string_view name, const SavePieces& pieces) = 0;

  // Whether Save(name, ...) could succeed now, found by trying its first
  // step; changes nothing (base/sys/file_replace.h, ProbeSave). The cause for a
  // folder in place of the file (kIsFolder), a read-only file, a folder
  // that takes no new file; kNone when the save could go ahead.
  virtual FileError ProbeSave(std::string_view name) = 0;

  // Takes the exclusive lock on the lock file `name` without waiting, and
  // holds it until Unlock or the end of the process, however it ends
  // (base/sys/file_lock.h). kHeldElsewhere while another process holds it. On
  // kFailed `*error` tells why the lock file could not be made or opened;
  // else it is kNone.
  virtual LockResult Lock(std::string_view name, FileError* error) = 0;

  // Drops the lock and removes its file; nothing happens when none is held.
  virtual void Unlock() = 0;

  // The folder as the system names it, for messages: an absolute path; "."
  // when the system cannot give it.
  virtual std::string Path() = 0;
};

// The working folder of the process. Reads go through FileExists (or
// FileExistsAnyAttributes) and TextFile; saves through WriteFileAtomically
// and ProbeSave (base/sys/file_replace.h); the lock is a FileLock, held until
// Unlock or the object's end.
class SystemWorkFolder final : public WorkFolder {
 public:
  TextRead ReadLines(std::string_view name, HiddenFiles hidden,
                     const std::function<void(std::string_view)>& line, FileError* error) override;
  TextRead ReadBytes(std::string_view name, HiddenFiles hidden, std::string* bytes,
                     FileError* error, size_t max_bytes = kWholeFile) override;
  FileError Save(std::string_view name, const SavePieces& pieces) override;
  FileError ProbeSave(std::string_view name) override;
  LockResult Lock(std::string_view name, FileError* error) override;
  void Unlock() override;
  std::string Path() override;

 private:
  FileLock lock_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_WORK_FOLDER_H_
