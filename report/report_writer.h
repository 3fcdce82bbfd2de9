// Writes the report: every entry, old and new, newest first, under one
// heading per day, the new ones carrying their mark. The report is saved
// whole in one step (WorkFolder::SaveWhole), so it is never seen
// half-written.
#ifndef TRAWLFEED_REPORT_REPORT_WRITER_H_
#define TRAWLFEED_REPORT_REPORT_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/work_folder.h"

namespace trawlfeed {

// Sorts `list` into report order: descending, comparing unsigned bytes, a
// text that is the beginning of another being the smaller.
void SortEntries(std::vector<std::string>& list);

// "January" to "December" for 1 to 12, "Error" for anything else.
std::string_view MonthName(int n);

// "MM-DD-YYYY" and "HH:MM:SS" with leading zeros.
std::string DateText(const LocalTime& t);
std::string TimeText(const LocalTime& t);

// "<h3>Trawlfeed build for " + DateText(date) + " at " + TimeText(time) +
// "</h3>".
std::string BuildHeading(const LocalTime& date, const LocalTime& time);

// "<h3>" + month name + " " + day + ", " + year + "</h3>" from the date text
// at the start of `entry`.
std::string DayHeading(std::string_view entry);

// The lines of the report for `entries`, already sorted, without line ends.
std::vector<std::string> ReportLines(const std::vector<std::string>& entries,
                                     std::string_view build_heading);

// Appends `new_entries` (each ending in the new-entry mark) to `history`,
// sorts it and saves trawlfeed.html in `folder`. True only when the whole
// new report is in place; on false the old report is unchanged.
bool ReportWriter(WorkFolder& folder, std::vector<std::string>& history,
                  const std::vector<std::string>& new_entries, std::string_view build_heading);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_WRITER_H_
