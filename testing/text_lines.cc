/*
 * Splits bytes into lines by the text-file rules, cutting at the first byte 26.
 */
#include "testing/text_lines.h"

namespace trawlfeed {

std::vector<std::string> ReferenceLines(std::string_view data) {
  data = data.substr(0, data.find('\x1a'));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < data.size()) {
    const size_t end = data.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.emplace_back(data.substr(at));
      break;
    }
    lines.emplace_back(data.substr(at, end - at));
    at = end + 1;
    // Example: "a\r\nb\n\rc" gives "a", "b", "", "c", since CR LF is one end but LF CR is two.
    if (data[end] == '\r' && at < data.size() && data[at] == '\n') ++at;
  }
  return lines;
}

}  // namespace trawlfeed
