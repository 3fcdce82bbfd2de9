// The parts of the file calls that every system shares.
#include "base/sys/os_file.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"

namespace trawlfeed {

// Only kOther falls through the switch to the system's text, so an error of a named kind never
// shows its code.
std::string FileError::Text() const {
  switch (kind) {
    case FileErrorKind::kNone: return std::string();
    case FileErrorKind::kPermissionDenied: return "permission denied";
    case FileErrorKind::kInUse: return "in use by another program";
    case FileErrorKind::kIsFolder: return "is a folder";
    case FileErrorKind::kDiskFull: return "disk full";
    case FileErrorKind::kOther: break;
  }
  if (system_error == 0) return "unknown cause";
  std::string text = SystemErrorText(system_error);
  if (text.empty()) return "error " + std::to_string(system_error);
  // The system's sentences start with a capital and may end in a full stop;
  // the cause stands inside a line of ours.
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  // Lowers only a capital not followed by another: "No such file or directory." loses its full
  // stop and becomes "no such file or directory", while a text starting with an all-capital word
  // keeps its case.
  if (!text.empty() && IsAsciiUpper(text[0]) && (text.size() < 2 || !IsAsciiUpper(text[1]))) {
    text[0] = AsciiLower(text[0]);
  }
  return text;
}

OsFile::~OsFile() { Close(); }

OsFile::OsFile(OsFile&& other) noexcept
    : native_(std::exchange(other.native_, kNotOpen)),
      last_error_(std::exchange(other.last_error_, 0)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    Close();
    // Closing first releases the target's own file; the self-move check keeps it from closing the
    // file it is about to take.
    native_ = std::exchange(other.native_, kNotOpen);
    last_error_ = std::exchange(other.last_error_, 0);
  }
  return *this;
}

bool OsFile::OpenRead(std::string_view name) {
  Close();
  intptr_t native = kNotOpen;
  // On success this stores 0, so a fresh open clears any earlier failure; on failure the object
  // stays closed, since Close ran first.
  last_error_ = NativeOpenRead(name, &native);
  if (last_error_ != 0) return false;
  native_ = native;
  return true;
}

int OsFile::Read(char* buffer, int size) {
  if (!is_open()) return -1;
  // A non-positive size returns 0 without a system call, the same value as end of file.
  if (size <= 0) return 0;
  int count = 0;
  const int error = NativeRead(native_, buffer, size, &count);
  if (error != 0) {
    last_error_ = error;
    return -1;
  }
  return count;
}

void OsFile::Close() {
  if (!is_open()) return;
  // native_ becomes kNotOpen before the close result is known, so even a failed close leaves the
  // object closed and a second Close does nothing.
  const int error = NativeClose(std::exchange(native_, kNotOpen));
  if (error != 0) last_error_ = error;
}

}  // namespace trawlfeed
