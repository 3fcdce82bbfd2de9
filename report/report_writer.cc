// Writing the report: merging the run's new entries into the history,
// sorting, laying out the lines under their day headings, and saving the
// whole file in one safe step.
#include "report/report_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "report/history_reader.h"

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

std::string_view MonthName(int n) {
  static constexpr std::string_view kNames[] = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};
  if (n < 1 || n > 12) return "Error";
  return kNames[n - 1];
}

std::string DateText(const LocalTime& t) {
  return ThreeNumbers("%02d-%02d-%04d", t.month, t.day, t.year);
}

std::string TimeText(const LocalTime& t) {
  return ThreeNumbers("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

std::string BuildHeading(const LocalTime& date, const LocalTime& time) {
  return "<h3>Trawlfeed build for " + DateText(date) + " at " + TimeText(time) + "</h3>";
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

std::vector<std::string> ReportLines(const std::vector<std::string>& entries,
                                     std::string_view build_heading) {
  std::vector<std::string> lines;
  lines.reserve(entries.size() + 8);
  lines.emplace_back(build_heading);
  // The first group's heading comes before the loop; with no entries at
  // all it is that of an empty entry.
  lines.push_back(DayHeading(entries.empty() ? std::string_view() : std::string_view(entries[0])));
  lines.emplace_back("<ul>");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i >= 1 && DayKey(entries[i]) != DayKey(entries[i - 1])) {
      lines.emplace_back("</ul>");
      lines.push_back(DayHeading(entries[i]));
      lines.emplace_back("<ul>");
    }
    lines.push_back("<li>" + entries[i] + "</li>");
  }
  lines.emplace_back("</ul>");
  return lines;
}

bool ReportWriter(WorkFolder& folder, std::vector<std::string>& history,
                  const std::vector<std::string>& new_entries, std::string_view build_heading) {
  history.insert(history.end(), new_entries.begin(), new_entries.end());
  SortEntries(history);

  const std::vector<std::string> lines = ReportLines(history, build_heading);
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return folder.SaveWhole(kReportFile, bytes);
}

}  // namespace trawlfeed
