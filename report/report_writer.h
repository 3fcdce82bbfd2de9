// Writes the report: a document head (character set, a title saying when
// the report was made and how many listings are new, a small style of its
// own; no script and nothing loaded from elsewhere), then every entry, old
// and new, newest first, under one heading per day, the new ones carrying
// their mark. The report is laid out a piece at a time in one reused buffer
// while it is saved, and the save replaces the old report in one step
// (WorkFolder::Save), so it is never seen half-written and never held
// whole in memory.
#ifndef TRAWLFEED_REPORT_REPORT_WRITER_H_
#define TRAWLFEED_REPORT_REPORT_WRITER_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/os_file.h"
#include "base/work_folder.h"
#include "report/history_reader.h"

namespace trawlfeed {

// Sorts `list` into report order: descending, comparing unsigned bytes, a
// text that is the beginning of another being the smaller.
void SortEntries(std::vector<std::string>& list);
void SortEntries(std::span<std::string_view> list);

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

// The report for `entries`, already sorted, laid out in pieces: the head,
// the build heading, the day headings and lists, the tail; every line ended
// by CR LF. Holds views of its arguments, which must outlive it.
class ReportPieces {
 public:
  // The size a piece reaches before it is given; a piece ends after the
  // line that takes it to this size or beyond.
  static constexpr size_t kPieceSize = size_t{256} << 10;

  ReportPieces(std::span<const std::string_view> entries, std::string_view build_heading,
               std::string_view title);
  ReportPieces(const ReportPieces&) = delete;
  ReportPieces& operator=(const ReportPieces&) = delete;

  // The next piece: whole lines, valid until the next call, which reuses
  // its storage; the empty piece once the report is done.
  std::string_view Next();

 private:
  enum class Stage { kHead, kEntries, kDone };

  const std::span<const std::string_view> entries_;
  const std::string_view build_heading_;
  const std::string_view title_;
  Stage stage_ = Stage::kHead;
  size_t next_entry_ = 0;
  std::string piece_;
};

// The whole report for `entries`, already sorted: the pieces of
// ReportPieces in one text.
std::string ReportText(std::span<const std::string_view> entries, std::string_view build_heading,
                       std::string_view title);

// Merges `new_entries` (without the new-entry mark, which each gets here)
// with the entries of `history`, sorts them and saves trawlfeed.html in
// `folder`. kNone only when the whole new report is in place; on failure
// the cause (a read-only report, a folder in its place, a full disk), and
// the old report is unchanged.
[[nodiscard]] FileError WriteReport(WorkFolder& folder, const ReportHistory& history,
                                    std::vector<std::string> new_entries,
                                    std::string_view build_heading, std::string_view title);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_WRITER_H_
