// Reading the previous report back into the history. Only trawlfeed.html
// itself is read: the temporary file a save leaves behind when it is killed
// (trawlfeed.html.new) has another name and never counts as history.
#include "report/history_reader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace trawlfeed {

std::optional<std::string_view> HistoryEntryOfLine(std::string_view line) {
  const std::string_view trimmed = TextTrim(line);
  if (trimmed.empty() || TextFind(trimmed, "<li>", 1) == 0) {
    return std::nullopt;
  }
  std::string_view entry = TextBetween(trimmed, "<li>", "</li>");
  const int mark_length = TextLength(kNewMark);
  if (TextRight(entry, mark_length) == kNewMark) {
    // Once only: a second mark in front of this one stays.
    entry = TextMid(entry, 1, TextLength(entry) - mark_length);
  }
  return entry;
}

HistoryRead ReadReportHistory(WorkFolder& folder, std::vector<std::string>& history) {
  const TextRead read =
      folder.ReadLines(kReportFile, HiddenFiles::kRead, [&](std::string_view line) {
        if (std::optional<std::string_view> entry = HistoryEntryOfLine(line)) {
          history.emplace_back(*entry);
        }
      });
  switch (read) {
    case TextRead::kWhole: return HistoryRead::kRead;
    case TextRead::kMissing: return HistoryRead::kMissing;
    case TextRead::kDataAfterEndMark:
    case TextRead::kUnreadable:
    case TextRead::kFailedPartWay: break;
  }
  return HistoryRead::kUnreadable;
}

}  // namespace trawlfeed
