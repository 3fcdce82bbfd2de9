/*
 * Moves report entries dated before a cut-off day into one archive file per month, and reads those
 * archives back into a run's history. FirstDayKept turns today minus report_days into
 * "YYYY-MM-DD", which is compared as text with each entry's first ten bytes. ReadArchives appends
 * each linked archive's entries after the report's own and records their ranges. MoveOldEntries
 * then uses those ranges to merge each month's existing entries with the ones moving in, and saves
 * the months newest first.
 */
#include "report/report_archive.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "feed/item_dates.h"
#include "report/history_reader.h"
#include "report/report_format.h"
#include "report/report_layout.h"

namespace trawlfeed {
namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (the well-known civil-days conversions).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls last.
  y -= m <= 2;
  // A 400-year era repeats the Gregorian leap pattern exactly; the -399 makes the division round
  // down for negative years.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153*mp+2)/5 gives the days before month index mp of a March-based year; for May, mp 2, that
  // is 308/5 = 61.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days inside the era are taken out of doe before dividing by 365.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // This inverts the day-of-year formula of DaysFromCivil back to a March-based month index.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2);
}

// The month of `entry` when it moves out of a report that keeps the days
// from `first_day_kept` on (empty: every day stays).
std::optional<std::string_view> MonthMoved(std::string_view entry,
                                           std::string_view first_day_kept) {
  // Both sides are fixed-width "YYYY-MM-DD", so text order is date order. For example,
  // "2026-10-31" < "2026-11-14", so that entry moves to "2026-10".
  if (first_day_kept.empty() || !EntryHasCalendarDay(entry) ||
      entry.substr(0, 10) >= first_day_kept) {
    return std::nullopt;
  }
  return EntryMonth(entry);
}

// Saves the archive of `month` with `entries` (sorted, each once).
FileError SaveArchive(WorkFolder& folder, std::string_view month,
                      std::span<const std::string_view> entries, std::string_view build_heading) {
  const std::string title = MonthLabel(month) + " - Trawlfeed archive";
  const std::string foot = ArchiveFoot();
  ReportPieces pieces(entries, build_heading, title, nullptr, foot);
  // pieces is captured by reference and lives until Save returns.
  return folder.Save(ArchiveName(month), [&pieces] { return pieces.Next(); });
}

}  // namespace

std::optional<std::string_view> EntryMonth(std::string_view entry) {
  // A shorter entry such as "2026-5" is taken whole, and IsMonth rejects it.
  const std::string_view month = entry.substr(0, std::min<size_t>(entry.size(), 7));
  if (!IsMonth(month)) return std::nullopt;
  return month;
}

bool EntryHasCalendarDay(std::string_view entry) {
  return entry.size() >= 10 && ParseIsoDate(entry.substr(0, 10)).has_value();
}

std::string FirstDayKept(const LocalTime& today, int days) {
  long long y;
  unsigned m, d;
  // Working on the day count crosses months, years and leap days; for example, 2028-03-01 minus 1
  // gives 2028-02-29.
  CivilFromDays(DaysFromCivil(today.year, static_cast<unsigned>(today.month),
                              static_cast<unsigned>(today.day)) -
                    days,
                &y, &m, &d);
  char text[32];
  std::snprintf(text, sizeof(text), "%04lld-%02u-%02u", y, m, d);
  return text;
}

HistoryResult ReadArchives(WorkFolder& folder, const std::vector<std::string>& months,
                           ReportHistory& history, ReportArchives& archives,
                           std::string* failed) {
  for (const std::string& month : months) {
    // The range's bounds are the history's size before and after the read, so they index the same
    // entries that MoveOldEntries later reads.
    const size_t begin = history.size();
    const std::string name = ArchiveName(month);
    const HistoryResult read = ReadReportHistory(folder, history, name);
    // A linked archive that is missing gets no range.
    if (read.status == HistoryRead::kMissing) continue;
    if (read.status != HistoryRead::kRead) {
      *failed = name;
      return read;
    }
    archives.read.push_back(ArchiveRange{month, begin, history.size()});
  }
  return HistoryResult{HistoryRead::kRead, FileError()};
}

void DropRepeats(std::vector<std::string_view>& sorted) {
  // Only adjacent repeats are removed, so `sorted` must already be sorted.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

std::vector<std::string> MonthsToMove(const ReportHistory& history,
                                      const ReportArchives& archives) {
  const std::span<const std::string_view> entries = history.entries();
  std::vector<std::string> months;
  // Only the report's own entries can move; the archives' entries after report_size already stand
  // in their files.
  for (size_t i = 0; i < archives.report_size && i < entries.size(); ++i) {
    if (const std::optional<std::string_view> month =
            MonthMoved(entries[i], archives.first_day_kept)) {
      months.emplace_back(*month);
    }
  }
  // With greater, the months come newest first, and unique then leaves each month once.
  std::sort(months.begin(), months.end(), std::greater<>());
  months.erase(std::unique(months.begin(), months.end()), months.end());
  return months;
}

FileError MoveOldEntries(WorkFolder& folder, const ReportHistory& history,
                         const ReportArchives& archives, std::string_view build_heading,
                         std::vector<std::string_view>* kept, std::vector<std::string>* months,
                         std::string* failed) {
  const std::span<const std::string_view> entries = history.entries();
  // The greater ordering makes the loop below save the months newest first.
  std::map<std::string, std::vector<std::string_view>, std::greater<>> moved;
  kept->clear();
  for (size_t i = 0; i < archives.report_size && i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    if (const std::optional<std::string_view> month = MonthMoved(entry, archives.first_day_kept)) {
      moved[std::string(*month)].push_back(entry);
    } else {
      kept->push_back(entry);
    }
  }
  std::map<std::string, bool, std::greater<>> all_months;
  // A month that is already linked stays in *months even when nothing moves into it.
  for (const ArchiveRange& range : archives.read) all_months[range.month] = true;
  for (auto& [month, taken] : moved) {
    // Whatever fails from here on fails this month's archive.
    if (failed) *failed = ArchiveName(month);
    all_months[month] = true;
    // The archive's own entries: as read, or, for one the report does not
    // link, from the file itself when there is one.
    ReportHistory unlinked;
    std::vector<std::string_view> content;
    bool linked = false;
    for (const ArchiveRange& range : archives.read) {
      if (range.month != month) continue;
      linked = true;
      // Every range read for this month is copied out of the history.
      content.insert(content.end(), entries.begin() + static_cast<ptrdiff_t>(range.begin),
                     entries.begin() + static_cast<ptrdiff_t>(range.end));
    }
    if (!linked) {
      const HistoryResult read = ReadReportHistory(folder, unlinked, ArchiveName(month));
      if (read.status == HistoryRead::kUnreadable) return read.error;
      // Written over with the part read, the rest would be lost.
      if (read.status != HistoryRead::kRead && read.status != HistoryRead::kMissing) {
        return FileError{FileErrorKind::kOther};
      }
      content.insert(content.end(), unlinked.entries().begin(), unlinked.entries().end());
    }
    content.insert(content.end(), taken.begin(), taken.end());
    SortEntries(std::span<std::string_view>(content));
    // Sorting, then dropping repeats, writes an entry once even when an earlier killed run left it
    // in both the archive and the report.
    DropRepeats(content);
    if (const FileError saved = SaveArchive(folder, month, content, build_heading); !saved.ok()) {
      return saved;
    }
  }
  // This is reached only after every archive is saved; an early return leaves *failed naming the
  // archive that failed.
  if (failed) failed->clear();
  months->clear();
  // all_months is ordered newest first, so *months lists the old and new archives in that order.
  for (const auto& [month, _] : all_months) months->push_back(month);
  return FileError();
}

}  // namespace trawlfeed
