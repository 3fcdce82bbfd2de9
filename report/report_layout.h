// Laying the report out: a document head (character set, a title saying
// how many listings are new and when the report was made, a small style of
// its own with a dark variant; no script and nothing loaded from elsewhere),
// the build heading, a summary of the run (new listings, the report's
// total, the searches run, failed and not run), the run's new listings
// grouped by the search that found them, then every entry, old and new,
// newest first, under one heading per day, the new ones carrying their
// mark. The summary and the new listings hold no list item ("<li>"), so
// reading the report back (report/history_reader.h), by this version or an
// earlier one, takes each listing once, from its day. The report is laid
// out a piece at a time in one reused buffer while it is saved, so it is
// never held whole in memory. Its markup is report/report_format.h's.
#ifndef TRAWLFEED_REPORT_REPORT_LAYOUT_H_
#define TRAWLFEED_REPORT_REPORT_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys/clock.h"
#include "report/report_format.h"
#include "report/search_tally.h"

namespace trawlfeed {

// Sorts `list` into report order: descending, comparing unsigned bytes, a
// text that is the beginning of another being the smaller.
void SortEntries(std::vector<std::string>& list);
void SortEntries(std::span<std::string_view> list);

// "MM-DD-YYYY" and "HH:MM:SS" with leading zeros.
std::string MonthDayYearText(const LocalTime& t);
std::string TimeText(const LocalTime& t);

// "<h3>Trawlfeed build for " + MonthDayYearText(date) + " at " + TimeText(time) +
// "</h3>".
std::string BuildHeading(const LocalTime& date, const LocalTime& time);

// "<h3>" + month name + " " + day + ", " + year + "</h3>" from the date text
// at the start of `entry`.
std::string DayHeading(std::string_view entry);

// When a run was, as its report tells it: "12-14-2026 14:03", the date as
// MonthDayYearText(date), the hours and minutes of `time`.
std::string RunTimeText(const LocalTime& date, const LocalTime& time);

// The text of the report's <title>, the news first: "3 new listings -
// Trawlfeed, 12-14-2026 14:03" ("1 new listing" for one), the time as
// RunTimeText(date, time).
std::string ReportTitle(const LocalTime& date, const LocalTime& time, int64_t new_count);

// What the top of a report tells about the run that wrote it.
struct ReportNews {
  const SearchTally& tally;
  // The run's new entries in the order found, with or without their mark,
  // which belong to the searches of tally.found in turn.
  std::span<const std::string> new_entries;
  // When the run was (RunTimeText); empty: not said.
  std::string_view when = {};
};

// The summary of the run, each line ended by CR LF; `total` is the number
// of entries in the report, `when` the run's time (RunTimeText), which the
// first line names, so that it is not taken for a later run's, which left
// the report as it was when it found nothing new:
//   <div class="summary">
//   <p>This run, 12-14-2026 14:03: <strong>3 new listings</strong>, 1,234 in this report.</p>
//   <p>12 searches run.</p>
//   <p class="failed">2 of 12 searches failed.</p>        (when any failed)
//   <p class="failed">sfbay: bike (sss): Failed (HTTP 503)</p>   (each: FailedSearchLine)
//   <p class="stopped">Stopped early: 5 of 12 searches not run.</p>
//   </div>
// (the stopped line as TallyLines gives it: "Stopped early: blocked by
// Craigslist; ..." after a block). With `when` empty, the first line starts
// at "<strong>".
std::string ReportSummary(const SearchTally& tally, size_t new_count, size_t total,
                          std::string_view when = {});

// The line of a new listing among the news: the mark first, then `entry`
// (with or without its mark) up to its where-from, which the heading of
// its search gives:
//   <p><b>NEW</b> 2026-12-13 <a href="...">Fixie</a> <span class="price">$5</span></p>
// Appended to `out`, with CR LF.
void AppendNewsLine(std::string_view entry, std::string& out);

// The report for `entries`, already sorted, laid out in pieces: the head,
// the build heading, the day headings and lists, the tail; every line ended
// by CR LF. Holds views of its arguments, which must outlive it.
class ReportPieces {
 public:
  // The size a piece reaches before it is given; a piece ends after the
  // line that takes it to this size or beyond.
  static constexpr size_t kPieceSize = size_t{256} << 10;

  // `news`, when given, is laid out after the build heading: its summary
  // (ReportSummary), then, when it holds new entries, <div class="news">,
  // for each search that found any <h4>sfbay: bike (sss)</h4> and its
  // entries' lines (AppendNewsLine), and </div>.
  // `foot`, lines each ended by CR LF, stands after the last list.
  ReportPieces(std::span<const std::string_view> entries, std::string_view build_heading,
               std::string_view title, const ReportNews* news = nullptr,
               std::string_view foot = {});
  ReportPieces(const ReportPieces&) = delete;
  ReportPieces& operator=(const ReportPieces&) = delete;

  // The next piece: whole lines, valid until the next call, which reuses
  // its storage; the empty piece once the report is done.
  std::string_view Next();

 private:
  enum class Stage { kHead, kNews, kDays, kEntries, kDone };

  // Adds the news's lines from where the last piece left them, until the
  // piece is full or they are done.
  void AddNews();

  const std::span<const std::string_view> entries_;
  const std::string_view build_heading_;
  const std::string_view title_;
  const ReportNews* const news_;
  const std::string_view foot_;
  Stage stage_ = Stage::kHead;
  // The next of the news's searches and entries to lay out.
  size_t next_search_ = 0;
  size_t next_in_search_ = 0;
  size_t next_new_ = 0;
  size_t next_entry_ = 0;
  std::string piece_;
};

// The whole report for `entries`, already sorted: the pieces of
// ReportPieces in one text.
std::string ReportText(std::span<const std::string_view> entries, std::string_view build_heading,
                       std::string_view title, const ReportNews* news = nullptr);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_LAYOUT_H_
