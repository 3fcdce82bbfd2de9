// Reading the previous report back into the history. Only trawlfeed.html
// itself is read: the temporary file a save leaves behind when it is killed
// (trawlfeed.html.new) has another name and never counts as history.
#include "report/history_reader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os_file.h"
#include "base/text.h"
#include "base/text_file.h"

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

HistoryRead ReadReportHistory(std::vector<std::string>& history) {
  if (!FileExists(kReportFile)) return HistoryRead::kMissing;
  TextFile file;
  if (!file.OpenForReading(kReportFile)) return HistoryRead::kUnreadable;
  while (!file.AtEnd()) {
    const std::string line = file.ReadLine();
    if (std::optional<std::string_view> entry = HistoryEntryOfLine(line)) {
      history.emplace_back(*entry);
    }
  }
  // A byte 26 ends the data; entries behind one would be dropped from the
  // next report without a word, so such a report is not taken as history.
  const bool cut_short = file.DataFollowsEndMark();
  file.Close();
  if (cut_short) return HistoryRead::kUnreadable;
  return HistoryRead::kRead;
}

}  // namespace trawlfeed
