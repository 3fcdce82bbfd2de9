// Writes the report: a document head (character set, a title saying when
// the report was made and how many listings are new, a small style of its
// own; no script and nothing loaded from elsewhere), then every entry, old
// and new, newest first, under one heading per day, the new ones carrying
// their mark. The report is laid out in one buffer and saved whole in one
// step (WorkFolder::SaveWhole), so it is never seen half-written.
#ifndef TRAWLFEED_REPORT_REPORT_WRITER_H_
#define TRAWLFEED_REPORT_REPORT_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/work_folder.h"
#include "report/history_reader.h"

namespace trawlfeed {

// Sorts `list` into report order: descending, comparing unsigned bytes, a
// text that is the beginning of another being the smaller.
void SortEntries(std::vector<std::string>& list);
void SortEntries(std::vector<std::string_view>& list);

// "January" to "December" for 1 to 12, "Error" for anything else.
std::string_view MonthName(int n);

// "MM-DD-YYYY" and "HH:MM:SS" with leading zeros.
std::string MonthDayYearText(const LocalTime& t);
std::string TimeText(const LocalTime& t);

// "<h3>Trawlfeed build for " + MonthDayYearText(date) + " at " + TimeText(time) +
// "</h3>".
std::string BuildHeading(const LocalTime& date, const LocalTime& time);

// "<h3>" + month name + " " + day + ", " + year + "</h3>" from the date text
// at the start of `entry`.
std::string DayHeading(std::string_view entry);

// The text of the report's <title>: "Trawlfeed report, " + MonthDayYearText(date)
// + " at " + TimeText(time) + ", " + CountText(new_count) + " new".
std::string ReportTitle(const LocalTime& date, const LocalTime& time, int64_t new_count);

// The lines before the build heading, each ended by CR LF: the doctype,
// <html>, <head> with the UTF-8 character set, <title> with `title` (which
// must hold no markup) and the style, then <body>. None holds "<li>", so
// reading a report back passes over them.
std::string ReportHead(std::string_view title);

// The lines after the last list: "</body>" and "</html>", each ended by
// CR LF.
inline constexpr std::string_view kReportTail = "</body>\r\n</html>\r\n";

// The whole report for `entries`, already sorted: the head, the build
// heading, the day headings and lists, the tail; every line ended by CR LF.
std::string ReportText(const std::vector<std::string_view>& entries,
                       std::string_view build_heading, std::string_view title);

// Merges `new_entries` (without the new-entry mark, which each gets here)
// with the entries of `history`, sorts them and saves trawlfeed.html in
// `folder`. True only when the whole new report is in place; on false the
// old report is unchanged.
bool ReportWriter(WorkFolder& folder, const ReportHistory& history,
                  std::vector<std::string> new_entries, std::string_view build_heading,
                  std::string_view title);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_WRITER_H_
