// Writing the report: merging the run's new entries into the history,
// sorting them, moving the old ones to their archives, and saving the whole
// file, laid out a piece at a time (report/report_layout.h), in one safe
// step (WorkFolder::Save), so it is never seen half-written and never held
// whole in memory.
#ifndef TRAWLFEED_REPORT_REPORT_WRITER_H_
#define TRAWLFEED_REPORT_REPORT_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/sys/os_file.h"
#include "base/sys/work_folder.h"
#include "report/history_reader.h"
#include "report/report_archive.h"
#include "report/report_layout.h"
#include "report/search_tally.h"

namespace trawlfeed {

// Merges `new_entries` (without the new-entry mark, which each gets here;
// in the order found, belonging to the searches of tally.found in turn)
// with the entries of `history`, sorts them and saves trawlfeed.html in
// `folder`, with the summary of `tally` and the new listings on top.
// With `archives` (report/report_archive.h), the history holds the report's
// entries and its archives'; the report's entries older than the first day
// kept move to their archives first (MoveOldEntries), the report holds the
// rest, each once, and its foot links every archive; a failed archive save
// leaves the report as it was. kNone only when the whole new
// report is in place; on failure the cause (a read-only report, a folder in its place, a full
// disk), and the old report is unchanged. On failure *failed (when given)
// names the file that could not be saved: trawlfeed.html or the archive
// ("trawlfeed-2026-10.html"). `when`, the run's time (RunTimeText), is
// named by the summary.
[[nodiscard]] FileError WriteReport(WorkFolder& folder, const ReportHistory& history,
                                    std::vector<std::string> new_entries, const SearchTally& tally,
                                    std::string_view build_heading, std::string_view title,
                                    const ReportArchives* archives = nullptr,
                                    std::string* failed = nullptr,
                                    std::string_view when = {});

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_WRITER_H_
