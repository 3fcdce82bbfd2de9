// Sequential text files, read and written line by line. When read, a CR
// ends a line and takes one LF right after it along, an LF alone is an
// ordinary byte, and a byte 26 ends the data. Lines are written with CR LF.
// A TextFile that failed to open reads as empty and swallows writes.
#ifndef TRAWLFEED_BASE_TEXT_FILE_H_
#define TRAWLFEED_BASE_TEXT_FILE_H_

#include <string>
#include <string_view>

#include "base/os_file.h"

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

  // Opens a file for writing, creating it or cutting it to length 0; false
  // on failure, after which the TextFile is not open. A file open before is
  // closed first, as by Close.
  bool OpenForWriting(std::string_view name);

  // True when no more line can be read: not open, open for reading with no
  // byte left or the next byte 26. False when open for writing.
  bool AtEnd();

  // True when reading stopped at a byte 26 and the file holds more bytes
  // behind it, which no ReadLine will ever give. Leaves the read position
  // as it was.
  bool DataFollowsEndMark();

  // The next line without its terminator, of any length; the empty text
  // when not open or at the end. A byte 26 ends the line and stays unread.
  std::string ReadLine();

  // Writes `text` (one write, none when empty) and then CR LF (a second
  // write, made even when the first failed). False when either write was
  // short or the file is not open for writing.
  bool WriteLine(std::string_view text);

  // Open for writing: sets the end of the file at the current offset; then
  // closes. Nothing happens when not open.
  void Close();

  bool is_open() const { return mode_ != Mode::kClosed; }

  // Bytes asked of the system per read. Lines do not depend on it; it only
  // sets how many reads a file takes (a 2.6 MB report: about 160, where
  // 128-byte blocks took 20,000 and most of the reading time).
  static constexpr int kBlockSize = 16384;

 private:
  enum class Mode { kClosed, kReading, kWriting };

  // Refills the block buffer when it is used up; false at the end of the
  // file or on a read error.
  bool FillBuffer();

  OsFile file_;
  Mode mode_ = Mode::kClosed;
  char block_[kBlockSize];
  int block_length_ = 0;
  int block_position_ = 0;
  bool file_ended_ = false;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_TEXT_FILE_H_
