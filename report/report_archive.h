// The report's monthly archives. With the setting report_days = N, the
// report keeps only the entries dated at most N days before the day of the
// run (and the run's new ones, whatever their date); older entries move to
// archive files beside it, one a month by the month of their date,
// "trawlfeed-2026-05.html" (ArchiveName), in the report's own format. The report's foot
// links every archive, and each archive links back; a run reads the report
// and every archive its foot links, so a listing in an archive is never new
// again.
//
// A move saves each archive that takes entries first, each in one safe step
// (WorkFolder::Save), then the report without them: a run killed at any
// moment leaves every file whole, and every entry in the report or an
// archive, at worst in both (a kill between the two saves), which the next
// run that writes the report sets right. An archive that exists but that
// the report does not link (a run killed before the report linked it) is
// read before it is saved again, so nothing of it is lost.
#ifndef TRAWLFEED_REPORT_REPORT_ARCHIVE_H_
#define TRAWLFEED_REPORT_REPORT_ARCHIVE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys/clock.h"
#include "base/sys/work_folder.h"
#include "report/history_reader.h"
#include "report/report_format.h"

namespace trawlfeed {

// The month "YYYY-MM" of the date at the start of `entry`, or nothing when
// its first seven bytes are not four digits, "-" and a month from 01 to 12:
// an entry whose date is no date stays in the report, and no file name is
// ever made of anything else.
std::optional<std::string_view> EntryMonth(std::string_view entry);

// Whether the date at the start of `entry`, its first ten bytes
// "YYYY-MM-DD", is a day of the calendar: "2026-02-30" and "2026-13-01" are
// not, and an entry that starts with no such day never moves to an archive.
bool EntryHasCalendarDay(std::string_view entry);

// The first day that the report keeps with report_days = `days` on the day
// `today`: "YYYY-MM-DD", `days` days before it.
std::string FirstDayKept(const LocalTime& today, int days);

// Where an archive's entries stand in a run's history.
struct ArchiveRange {
  std::string month;
  size_t begin = 0;
  size_t end = 0;
};

// What a run read of the report and its archives, and what it must move.
struct ReportArchives {
  // The history's entries [0, report_size) are the report's own; the
  // archives' follow.
  size_t report_size = 0;
  std::vector<ArchiveRange> read;
  // The first day the report keeps ("YYYY-MM-DD"); empty: nothing moves.
  std::string first_day_kept;
};

// Reads the archives of `months` (as the report's foot links them) into
// `history`, after its entries, and records where each stands in
// `archives`. An archive that is missing is passed over; one that cannot be
// read whole ends the reading with its result, and *failed names it.
HistoryResult ReadArchives(WorkFolder& folder, const std::vector<std::string>& months,
                           ReportHistory& history, ReportArchives& archives,
                           std::string* failed);

// The months whose archives MoveOldEntries saves for `history` and
// `archives`, newest first: those of the report's entries dated before
// archives.first_day_kept with a day of the calendar (EntryHasCalendarDay);
// none when archives.first_day_kept is empty. Each is saved whole, whether
// the report links it already or not, so a run can try each save
// (WorkFolder::ProbeSave) before it asks for any feed.
std::vector<std::string> MonthsToMove(const ReportHistory& history, const ReportArchives& archives);

// Moves the report's entries dated before archives.first_day_kept (with a
// day of the calendar) to their months' archives: saves each archive that takes
// any, its entries and theirs, each once, newest first, with `build_heading`
// and a link back to the report at its foot. Then *kept holds the report's
// entries that stay and *months every archive's month, newest first, and
// *failed (when given) is empty. When an archive cannot be read again or
// saved, the cause, and *failed names that archive
// ("trawlfeed-2026-10.html"); the archives saved before it hold their
// entries, which the report still holds too.
[[nodiscard]] FileError MoveOldEntries(WorkFolder& folder, const ReportHistory& history,
                                       const ReportArchives& archives,
                                       std::string_view build_heading,
                                       std::vector<std::string_view>* kept,
                                       std::vector<std::string>* months,
                                       std::string* failed = nullptr);

// Removes adjacent equal entries of a sorted list: an entry that a kill
// between two saves left in the report and in an archive stands once.
void DropRepeats(std::vector<std::string_view>& sorted);

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_REPORT_ARCHIVE_H_
