// Laying out the report's lines: the head, the summary and news, the days'
// headings and lists.
#include "report/report_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "report/report_entry.h"
#include "report/report_format.h"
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

std::string MonthDayYearText(const LocalTime& t) {
  return ThreeNumbers("%02d-%02d-%04d", t.month, t.day, t.year);
}

std::string TimeText(const LocalTime& t) {
  return ThreeNumbers("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

std::string BuildHeading(const LocalTime& date, const LocalTime& time) {
  return std::string(kBuildHeadingStart) + MonthDayYearText(date) + " at " + TimeText(time) +
         std::string(kHeadingEnd);
}

std::string DayHeading(std::string_view entry) {
  std::string heading(kDayHeadingStart);
  heading += MonthName(MonthNumber(TextMid(entry, 6, 2)));
  heading += ' ';
  heading += NumberText(NumberFromText(TextMid(entry, 9, 2)));
  heading += ", ";
  heading += TextMid(entry, 1, 4);
  heading += kHeadingEnd;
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
  std::string summary(kSummaryStart);
  summary += kParagraphStart;
  if (!when.empty()) {
    summary += "This run, ";
    AppendEscapedText(when, summary);
    summary += ": ";
  }
  summary += kStrongStart;
  summary += NewListingsText(static_cast<int64_t>(new_count));
  summary += kStrongEnd;
  summary += ", ";
  summary += CountText(static_cast<int64_t>(total));
  summary += " in this report.";
  summary += kParagraphEnd;
  summary += kParagraphStart;
  summary += CountText(tally.run);
  summary += tally.run == 1 ? " search run." : " searches run.";
  summary += kParagraphEnd;
  // The same words as the console's, the failed searches after their count.
  const std::vector<std::string> lines = TallyLines(tally);
  size_t line = 0;
  if (!tally.failed.empty()) {
    summary += kFailedStart;
    AppendEscapedText(lines[line++], summary);
    summary += kParagraphEnd;
    for (const FailedSearch& failed : tally.failed) {
      summary += kFailedStart;
      AppendEscapedText(FailedSearchLine(failed), summary);
      summary += kParagraphEnd;
    }
  }
  if (tally.blocked || tally.stopped_early) {
    summary += kStoppedStart;
    AppendEscapedText(lines[line++], summary);
    summary += kParagraphEnd;
  }
  summary += kBlockEnd;
  return summary;
}

void AppendNewsLine(std::string_view entry, std::string& out) {
  out += kNewsLineStart;
  out += WithoutWhereFrom(WithoutNewMark(entry));
  out += kParagraphEnd;
}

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
        piece_ += kSearchHeadingStart;
        AppendWhereFrom(search.search.city, search.search.line->query, search.search.line->category,
                        piece_);
        piece_ += kSearchHeadingEnd;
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
    piece_ += kBlockEnd;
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
        piece_ += kNewsStart;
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

}  // namespace trawlfeed
