// Reads the previous report back: every line that holds "<li>" gives one
// entry, the text between its first "<li>" and the next "</li>", with the
// new-entry mark removed once from its end. All other lines are passed over.
#ifndef TRAWLFEED_REPORT_HISTORY_READER_H_
#define TRAWLFEED_REPORT_HISTORY_READER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/work_folder.h"
#include "report/report_entry.h"

namespace trawlfeed {

enum class HistoryRead {
  kMissing,     // no report (or only a directory of that name): history empty
  kRead,        // the report was read
  kUnreadable,  // the report exists but could not be read whole
};

// Appends the entries of trawlfeed.html in `folder` to `history`. A report
// that cannot be opened, whose read fails part-way, or that holds bytes
// behind a byte 26 (which end its data) is kUnreadable: taking only part of
// it would drop the rest from the next report without a word.
HistoryRead ReadReportHistory(WorkFolder& folder, std::vector<std::string>& history);

// The entry of one report line as read from the file (before trimming), or
// nothing when the trimmed line holds no "<li>".
std::optional<std::string_view> HistoryEntryOfLine(std::string_view line);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_HISTORY_READER_H_
