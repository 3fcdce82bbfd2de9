// Sequential text files, read line by line. A line ends at CR LF, at a CR
// alone or at an LF alone (so LF CR is two line ends), and a byte 26 ends
// the data; so does a byte 0 for a reader that asks (EndDataAtNulByte). A
// TextFile that failed to open reads as empty.
#ifndef TRAWLFEED_BASE_SYS_TEXT_FILE_H_
#define TRAWLFEED_BASE_SYS_TEXT_FILE_H_

#include <string>
#include <string_view>

#include "base/sys/os_file.h"

namespace trawlfeed {

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens an existing file for reading at its first byte; false on failure,
  // after which the TextFile is not open. A file open before is closed
  // first, as by Close.
  bool OpenForReading(std::string_view name);

  // From now on a byte 0 ends the data as a byte 26 does, so that a file
  // that is no text (one zeroed by a crash) is never read further than its
  // first byte 0, however long its line would be. Otherwise a byte 0 is an
  // ordinary byte of a line.
  void EndDataAtNulByte() { nul_ends_data_ = true; }

  // True when no more line can be read: not open, or no byte left, or the
  // next byte 26 (or 0, under EndDataAtNulByte).
  bool AtEnd();

  // True when reading stopped at a byte 0 (under EndDataAtNulByte). Leaves
  // the read position as it was.
  bool AtNulByte();

  // True when reading stopped at a byte 26 and the file holds more bytes
  // behind it, which no ReadLine will ever give. Leaves the read position
  // as it was.
  bool DataFollowsEndMark();

  // The next line without its terminator, of any length; the empty text
  // when not open or at the end. A byte 26 (or 0, under EndDataAtNulByte)
  // ends the line and stays unread.
  std::string ReadLine();

  // The same into `line`, replacing what it held; its storage is reused, so
  // reading a file line by line costs no allocation per line.
  void ReadLine(std::string& line);

  // True when a read from the file failed after it was opened: an I/O
  // error, not the file's end. Reading stopped there, so AtEnd is true and
  // the lines read before are all the file gave; the line the failure cut
  // off came back as a last line. Stays set after Close, until the next
  // OpenForReading.
  bool read_failed() const { return read_failed_; }

  // Why the last OpenForReading failed, or the read that set read_failed
  // (base/sys/os_file.h); kNone when nothing has failed since the file was
  // opened.
  FileError error() const { return FileErrorOf(file_.last_error()); }

  // Closes the file; nothing happens when not open.
  void Close();

  bool is_open() const { return file_.is_open(); }

  // Bytes asked of the system per read. Lines do not depend on it; it sets
  // how many reads a file takes (about 160 for a 2.6 MB report).
  static constexpr int kBlockSize = 16384;

 private:
  // Refills the block buffer when it is used up; false at the end of the
  // file or on a read error, which also sets read_failed_.
  bool FillBuffer();

  OsFile file_;
  char block_[kBlockSize];
  int block_length_ = 0;
  int block_position_ = 0;
  bool file_ended_ = false;
  bool read_failed_ = false;
  bool nul_ends_data_ = false;
};

// The lines of a text held whole, by the same rules: EachTextLine in
// base/text.h.

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_TEXT_FILE_H_
