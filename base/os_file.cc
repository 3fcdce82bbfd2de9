// The parts of the file calls that every system shares.
#include "base/os_file.h"

#include <cctype>
#include <string>

namespace trawlfeed {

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
  if (!text.empty() && std::isupper(static_cast<unsigned char>(text[0])) &&
      (text.size() < 2 || !std::isupper(static_cast<unsigned char>(text[1])))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace trawlfeed
