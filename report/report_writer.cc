// Writing the report: merging the run's new entries into the history,
// sorting, laying out the lines under their day headings, and saving the
// whole file in one safe step.
#include "report/report_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "report/history_reader.h"
#include "report/report_entry.h"
#include "report/search_tally.h"

namespace trawlfeed {

namespace {

// `value` rounded to the nearest whole number, a half going to the even
// neighbour; NaN and infinities stay what they are.
double RoundHalfToEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2) == 0 ? below : below + 1;
}

// The month number of the characters `digits`, or 0, which names no month,
// when they do not round to 1 to 12. The range is tested on the double, so
// that a huge value or NaN never reaches a conversion to int.
int MonthNumber(std::string_view digits) {
  const double month = RoundHalfToEven(NumberFromText(digits));
  if (!(month >= 1 && month <= 12)) return 0;
  return static_cast<int>(month);
}

std::string ThreeNumbers(const char* format, int a, int b, int c) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, a, b, c);
  return buffer;
}

// The day key: entries whose first ten characters differ stand in separate
// groups, even when their headings read alike.
std::string_view DayKey(std::string_view entry) { return TextMid(entry, 1, 10); }

}  // namespace

void SortEntries(std::vector<std::string>& list) {
  // std::string_view compares its characters as unsigned char, and a text
  // that is the beginning of another as the smaller one.
  std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return std::string_view(a) > std::string_view(b);
  });
}

void SortEntries(std::span<std::string_view> list) {
  std::sort(list.begin(), list.end(), std::greater<std::string_view>());
}

std::string_view MonthName(int n) {
  static constexpr std::string_view kNames[] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  if (n < 1 || n > 12) return "Error";
  return kNames[n - 1];
}

std::string MonthDayYearText(const LocalTime& t) {
  return ThreeNumbers("%02d-%02d-%04d", t.month, t.day, t.year);
}

std::string TimeText(const LocalTime& t) {
  return ThreeNumbers("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

std::string BuildHeading(const LocalTime& date, const LocalTime& time) {
  return "<h3>Trawlfeed build for " + MonthDayYearText(date) + " at " + TimeText(time) + "</h3>";
}

std::string DayHeading(std::string_view entry) {
  std::string heading = "<h3>";
  heading += MonthName(MonthNumber(TextMid(entry, 6, 2)));
  heading += ' ';
  heading += NumberText(NumberFromText(TextMid(entry, 9, 2)));
  heading += ", ";
  heading += TextMid(entry, 1, 4);
  heading += "</h3>";
  return heading;
}

namespace {

// "1 new listing", "3 new listings".
std::string NewListingsText(int64_t count) {
  return CountText(count) + (count == 1 ? " new listing" : " new listings");
}

}  // namespace

std::string RunTimeText(const LocalTime& date, const LocalTime& time) {
  char hours_minutes[16];
  std::snprintf(hours_minutes, sizeof(hours_minutes), "%02d:%02d", time.hour, time.minute);
  return MonthDayYearText(date) + " " + hours_minutes;
}

std::string ReportTitle(const LocalTime& date, const LocalTime& time, int64_t new_count) {
  return NewListingsText(new_count) + " - Trawlfeed, " + RunTimeText(date, time);
}

std::string ReportSummary(const SearchTally& tally, size_t new_count, size_t total,
                          std::string_view when) {
  std::string summary = "<div class=\"summary\">\r\n<p>";
  if (!when.empty()) {
    summary += "This run, ";
    AppendEscapedText(when, summary);
    summary += ": ";
  }
  summary += "<strong>";
  summary += NewListingsText(static_cast<int64_t>(new_count));
  summary += "</strong>, ";
  summary += CountText(static_cast<int64_t>(total));
  summary += " in this report.</p>\r\n<p>";
  summary += CountText(tally.run);
  summary += tally.run == 1 ? " search run.</p>\r\n" : " searches run.</p>\r\n";
  // The same words as the console's, the failed searches after their count.
  const std::vector<std::string> lines = TallyLines(tally);
  size_t line = 0;
  if (!tally.failed.empty()) {
    summary += "<p class=\"failed\">";
    AppendEscapedText(lines[line++], summary);
    summary += "</p>\r\n";
    for (const FailedSearch& failed : tally.failed) {
      summary += "<p class=\"failed\">";
      AppendEscapedText(FailedSearchLine(failed), summary);
      summary += "</p>\r\n";
    }
  }
  if (tally.blocked || tally.stopped_early) {
    summary += "<p class=\"stopped\">";
    AppendEscapedText(lines[line++], summary);
    summary += "</p>\r\n";
  }
  summary += "</div>\r\n";
  return summary;
}

void AppendNewsLine(std::string_view entry, std::string& out) {
  out += "<p><b>NEW</b> ";
  out += WithoutWhereFrom(WithoutNewMark(entry));
  out += "</p>\r\n";
}

std::string ReportHead(std::string_view title) {
  std::string head =
      "<!DOCTYPE html>\r\n"
      "<html lang=\"en\">\r\n"
      "<head>\r\n";
  head += kCharsetLine;
  head +=
      "\r\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n"
      "<title>";
  head += title;
  head +=
      "</title>\r\n"
      "<style>\r\n"
      ":root { color-scheme: light dark; }\r\n"
      "body { max-width: 46em; margin: 1em auto; padding: 0 1em; "
      "font: 16px/1.5 sans-serif; color: #222; background: #fff; }\r\n"
      "h3 { margin: 1.4em 0 0.3em; }\r\n"
      "h3:first-child { margin-top: 0; font-weight: normal; color: #666; }\r\n"
      "h4 { margin: 0.8em 0 0.2em; font-size: 1em; color: #555; }\r\n"
      // A day's list off screen is laid out only when it comes into view:
      // a report of months of listings opens about as fast as a short one.
      "ul { margin: 0; padding-left: 3.2em; list-style: none; "
      "content-visibility: auto; contain-intrinsic-size: auto 40em; }\r\n"
      "li { position: relative; margin: 0.3em 0; }\r\n"
      "li, .news p { color: #888; }\r\n"
      "li > b:last-child { position: absolute; left: -4em; top: 0.25em; }\r\n"
      "b { padding: 0 0.3em; border-radius: 3px; background: #c00; color: #fff; "
      "font-size: 0.8em; white-space: nowrap; }\r\n"
      ".price, .place, .from { display: inline-block; }\r\n"
      ".price { font-weight: bold; color: #075; }\r\n"
      ".place { color: #444; }\r\n"
      ".from { color: #888; font-size: 0.85em; }\r\n"
      ".summary { margin: 0.8em 0; padding: 0.4em 0.8em; border-radius: 4px; "
      "background: #f2f2f2; }\r\n"
      ".summary p, .news p { margin: 0.3em 0; }\r\n"
      ".news p { padding-left: 3.2em; text-indent: -3.2em; }\r\n"
      ".news p > * { text-indent: 0; }\r\n"
      ".failed, .stopped { color: #b00; }\r\n"
      "@media (prefers-color-scheme: dark) {\r\n"
      "body { color: #ddd; background: #17191a; }\r\n"
      "h3:first-child, h4 { color: #aaa; }\r\n"
      "a { color: #8ab4f8; }\r\n"
      "a:visited { color: #c58af9; }\r\n"
      "li, .news p, .from { color: #999; }\r\n"
      ".price { color: #6c6; }\r\n"
      ".place { color: #bbb; }\r\n"
      ".summary { background: #25282a; }\r\n"
      ".failed, .stopped { color: #f88; }\r\n"
      "}\r\n"
      "</style>\r\n"
      "</head>\r\n"
      "<body>\r\n";
  return head;
}

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kListStart = "<ul>\r\n";
constexpr std::string_view kListEnd = "</ul>\r\n";
constexpr std::string_view kItemStart = "<li>";
constexpr std::string_view kItemEnd = "</li>\r\n";

}  // namespace

ReportPieces::ReportPieces(std::span<const std::string_view> entries,
                           std::string_view build_heading, std::string_view title,
                           const ReportNews* news, std::string_view foot)
    : entries_(entries),
      build_heading_(build_heading),
      title_(title),
      news_(news),
      foot_(foot) {}

void ReportPieces::AddNews() {
  const std::vector<FoundSearch>& found = news_->tally.found;
  const std::span<const std::string> new_entries = news_->new_entries;
  while (piece_.size() < kPieceSize && next_search_ < found.size() &&
         next_new_ < new_entries.size()) {
    const FoundSearch& search = found[next_search_];
    if (next_in_search_ < search.count) {
      if (next_in_search_ == 0) {
        piece_ += "<h4>";
        AppendWhereFrom(search.search.city, search.search.line->query, search.search.line->category,
                        piece_);
        piece_ += "</h4>\r\n";
      }
      AppendNewsLine(new_entries[next_new_], piece_);
      ++next_new_;
      ++next_in_search_;
    }
    if (next_in_search_ >= search.count) {
      ++next_search_;
      next_in_search_ = 0;
    }
  }
  if (next_search_ == found.size() || next_new_ == new_entries.size()) {
    piece_ += "</div>\r\n";
    stage_ = Stage::kDays;
  }
}

std::string_view ReportPieces::Next() {
  piece_.clear();
  if (stage_ == Stage::kDone) return piece_;
  if (stage_ == Stage::kHead) {
    // A piece ends only after the line that fills it, so its storage is
    // reserved once, with room for an ordinary last line.
    piece_.reserve(kPieceSize + 4096);
    piece_ += ReportHead(title_);
    piece_ += build_heading_;
    piece_ += kLineEnd;
    stage_ = Stage::kDays;
    if (news_) {
      piece_ +=
          ReportSummary(news_->tally, news_->new_entries.size(), entries_.size(), news_->when);
      if (!news_->tally.found.empty() && !news_->new_entries.empty()) {
        piece_ += "<div class=\"news\">\r\n";
        stage_ = Stage::kNews;
      }
    }
  }
  if (stage_ == Stage::kNews) {
    AddNews();
    if (stage_ == Stage::kNews) return piece_;
  }
  if (stage_ == Stage::kDays) {
    // The first group's heading comes before the loop; with no entries at
    // all it is that of an empty entry.
    piece_ += DayHeading(entries_.empty() ? std::string_view() : entries_[0]);
    piece_ += kLineEnd;
    piece_ += kListStart;
    stage_ = Stage::kEntries;
  }
  while (piece_.size() < kPieceSize) {
    const size_t i = next_entry_;
    if (i == entries_.size()) {
      piece_ += kListEnd;
      piece_ += foot_;
      piece_ += kReportTail;
      stage_ = Stage::kDone;
      break;
    }
    if (i >= 1 && DayKey(entries_[i]) != DayKey(entries_[i - 1])) {
      piece_ += kListEnd;
      piece_ += DayHeading(entries_[i]);
      piece_ += kLineEnd;
      piece_ += kListStart;
    }
    piece_ += kItemStart;
    piece_ += entries_[i];
    piece_ += kItemEnd;
    ++next_entry_;
  }
  return piece_;
}

std::string ReportText(std::span<const std::string_view> entries, std::string_view build_heading,
                       std::string_view title, const ReportNews* news) {
  ReportPieces pieces(entries, build_heading, title, news);
  std::string text;
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    text += piece;
  }
  return text;
}

FileError WriteReport(WorkFolder& folder, const ReportHistory& history,
                      std::vector<std::string> new_entries, const SearchTally& tally,
                      std::string_view build_heading, std::string_view title,
                      const ReportArchives* archives, std::string* failed,
                      std::string_view when) {
  std::span<const std::string_view> old_entries = history.entries();
  std::vector<std::string_view> kept;
  std::string foot;
  if (archives) {
    std::vector<std::string> months;
    const FileError moved =
        MoveOldEntries(folder, history, *archives, build_heading, &kept, &months, failed);
    if (!moved.ok()) return moved;
    if (!std::is_sorted(kept.begin(), kept.end(), std::greater<std::string_view>())) {
      SortEntries(std::span<std::string_view>(kept));
    }
    DropRepeats(kept);
    old_entries = kept;
    foot = ReportFoot(months);
  }
  for (std::string& entry : new_entries) entry += kNewMark;
  // A report this program wrote is in order already: then only the run's
  // new entries need sorting, and the two lists are merged.
  // The merged list holds a view per entry: a few MiB for a large report.
  std::vector<std::string_view> found(new_entries.begin(), new_entries.end());
  SortEntries(found);
  std::vector<std::string_view> all;
  all.reserve(old_entries.size() + found.size());
  if (std::is_sorted(old_entries.begin(), old_entries.end(), std::greater<std::string_view>())) {
    std::merge(old_entries.begin(), old_entries.end(), found.begin(), found.end(),
               std::back_inserter(all), std::greater<std::string_view>());
  } else {
    for (std::string_view entry : old_entries) all.push_back(entry);
    for (std::string_view entry : found) all.push_back(entry);
    SortEntries(all);
  }
  std::vector<std::string_view>().swap(found);
  const ReportNews news{tally, new_entries, when};
  ReportPieces pieces(all, build_heading, title, &news, foot);
  if (failed) *failed = kReportFile;
  return folder.Save(kReportFile, [&pieces] { return pieces.Next(); });
}

}  // namespace trawlfeed
