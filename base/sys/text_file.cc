// Line reading on top of OsFile. Reading goes through a block buffer and
// copies each line in spans up to the next byte that stops a line, so a
// line costs no system call per byte.
#include "base/sys/text_file.h"

#include <array>
#include <string>
#include <string_view>

#include "base/text.h"

namespace trawlfeed {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

constexpr char kNulByte = '\0';

// The bytes that stop the copying of a line.
constexpr std::array<bool, 256> MakeLineStops(bool nul_stops) {
  std::array<bool, 256> stops{};
  for (char c : {'\r', '\n', '\x1a'}) stops[static_cast<unsigned char>(c)] = true;
  stops[0] = nul_stops;
  return stops;
}
// The bytes that end a line's text: CR, LF and byte 26; and byte 0 when it
// ends the data.
constexpr std::array<bool, 256> kIsLineStop = MakeLineStops(false);
constexpr std::array<bool, 256> kIsLineStopOrNul = MakeLineStops(true);

}  // namespace

bool TextFile::OpenForReading(std::string_view name) {
  Close();
  if (!file_.OpenRead(name)) return false;
  block_length_ = 0;
  block_position_ = 0;
  file_ended_ = false;
  read_failed_ = false;
  FillBuffer();
  return true;
}

bool TextFile::FillBuffer() {
  if (block_position_ < block_length_) return true;
  block_length_ = 0;
  block_position_ = 0;
  if (file_ended_) return false;
  const int count = file_.Read(block_, kBlockSize);
  if (count <= 0) {
    // The end, or a read error, which ends the data all the same.
    file_ended_ = true;
    if (count < 0) read_failed_ = true;
    return false;
  }
  block_length_ = count;
  return true;
}

bool TextFile::AtEnd() {
  return !is_open() || !FillBuffer() || block_[block_position_] == kEndOfData || AtNulByte();
}

bool TextFile::AtNulByte() {
  return nul_ends_data_ && is_open() && FillBuffer() && block_[block_position_] == kNulByte;
}

bool TextFile::DataFollowsEndMark() {
  if (!is_open() || !FillBuffer() || block_[block_position_] != kEndOfData) {
    return false;
  }
  if (block_position_ + 1 < block_length_) return true;
  if (file_ended_) return false;
  // The byte 26 is the last of the block: look one byte further in the
  // file. The buffer keeps the byte 26, so reading stays stopped there.
  char next;
  const int count = file_.Read(&next, 1);
  if (count < 0) read_failed_ = true;
  return count > 0;
}

std::string TextFile::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

void TextFile::ReadLine(std::string& line) {
  line.clear();
  if (!is_open()) return;
  while (FillBuffer()) {
    const std::string_view rest(block_ + block_position_,
                                static_cast<size_t>(block_length_ - block_position_));
    // One look at each byte; a search per stop byte would read each three
    // times.
    const std::array<bool, 256>& stops = nul_ends_data_ ? kIsLineStopOrNul : kIsLineStop;
    size_t stop = 0;
    while (stop < rest.size() && !stops[static_cast<unsigned char>(rest[stop])]) ++stop;
    if (stop == rest.size()) {
      line.append(rest);
      block_position_ = block_length_;
      continue;
    }
    line.append(rest.substr(0, stop));
    block_position_ += static_cast<int>(stop);
    const char terminator = rest[stop];
    // A byte 26 (or 0) stops the data; it stays unread.
    if (terminator == kEndOfData || terminator == kNulByte) return;
    ++block_position_;
    // The LF that belongs to a CR may open the next block.
    if (terminator == kCarriageReturn && FillBuffer() && block_[block_position_] == kLineFeed) {
      ++block_position_;
    }
    return;
  }
  // The data ended without a line end.
}

void TextFile::Close() {
  file_.Close();
  block_length_ = 0;
  block_position_ = 0;
  file_ended_ = false;
}

}  // namespace trawlfeed
