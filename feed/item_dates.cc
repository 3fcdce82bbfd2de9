/*
 * Reads item dates in RSS's RFC 822 form and in ISO 8601 form into an ItemDate, and turns one into
 * the report's day. Both parsers run a Reader cursor over the trimmed text and share ReadTime and
 * NumericOffset. Each returns a date only after the whole text is consumed and IsValid accepts it.
 * ItemDay converts a date that carries an offset into seconds since 1970 UTC through
 * DaysFromCivil, asks the rules for the local time, and formats that day with YearMonthDayText; a
 * date without an offset skips the conversion.
 */
#include "feed/item_dates.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"


namespace trawlfeed {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // IsValid checks that the month is 1 to 12 before calling this, so the table index stays in
  // range.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// True when the date and time exist (a leap second allowed) and the offset
// is within a day.
bool IsValid(const ItemDate& d) {
  if (d.month < 1 || d.month > 12) return false;
  if (d.day < 1 || d.day > DaysInMonth(d.year, d.month)) return false;
  // A second of 60 is accepted as a leap second. ReadTime reads any two digits, so these range
  // checks happen only here.
  if (d.hour > 23 || d.minute > 59 || d.second > 60) return false;
  // The bounds are exclusive: offsets from -1439 to 1439 minutes pass, and a full day does not.
  if (d.offset_minutes && (*d.offset_minutes <= -24 * 60 || *d.offset_minutes >= 24 * 60)) {
    return false;
  }
  return true;
}

// Reads a cursor over a text: digits, fixed bytes, words and blanks.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

  // Exactly `count` digits; nothing otherwise (and nothing is read).
  std::optional<int> Digits(size_t count) {
    // On failure the cursor does not move, so the caller can still read the same bytes another
    // way.
    if (text_.size() - at_ < count) return std::nullopt;
    const std::optional<uint64_t> value = DecimalValue(text_.substr(at_, count), count);
    if (!value) return std::nullopt;
    at_ += count;
    return static_cast<int>(*value);
  }

  // `min` to `max` digits, as many as there are.
  std::optional<int> DigitRun(size_t min, size_t max, size_t* count) {
    size_t n = 0;
    while (n < max && at_ + n < text_.size() && IsAsciiDigit(text_[at_ + n])) ++n;
    // For a year, min 2 and max 4 read "26" as 2 digits and "2026" as 4. The count lets the caller
    // tell which and refuse 3.
    if (n < min) return std::nullopt;
    *count = n;
    return Digits(n);
  }

  bool Take(char c) {
    // Peek gives '\0' at the end, so the AtEnd test keeps Take('\0') from succeeding past the
    // text.
    if (Peek() != c || AtEnd()) return false;
    ++at_;
    return true;
  }

  // The letters from here on.
  std::string_view Word() {
    const size_t start = at_;
    while (!AtEnd() && IsAsciiLetter(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  // At least one blank or tab.
  bool Blanks() {
    const size_t start = at_;
    while (!AtEnd() && IsBlankOrLineEnd(text_[at_])) ++at_;
    return at_ > start;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// The offset of "+hhmm" ("+hh:mm" when `colon`), or of "+hh" when
// `hours_alone`; the sign has been read as `sign`.
std::optional<int> NumericOffset(Reader& in, int sign, bool colon_allowed, bool hours_alone) {
  std::optional<int> hours = in.Digits(2);
  if (!hours) return std::nullopt;
  // With hours_alone, two hour digits at the text's end are the whole offset: "+01" gives 60.
  // Otherwise minutes must follow.
  if (in.AtEnd() && hours_alone) return sign * *hours * 60;
  // The colon is optional even where it is allowed, so "+01:00" and "+0100" both give 60.
  if (colon_allowed) in.Take(':');
  std::optional<int> minutes = in.Digits(2);
  if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return sign * (*hours * 60 + *minutes);
}

// hh:mm[:ss] into `date`.
bool ReadTime(Reader& in, ItemDate& date) {
  std::optional<int> hour = in.Digits(2);
  // A time needs at least hh:mm. The seconds stay 0 when absent.
  if (!hour || !in.Take(':')) return false;
  std::optional<int> minute = in.Digits(2);
  if (!minute) return false;
  date.hour = *hour;
  date.minute = *minute;
  if (in.Take(':')) {
    std::optional<int> second = in.Digits(2);
    if (!second) return false;
    date.second = *second;
  }
  return true;
}

}  // namespace

std::optional<ItemDate> ParseRfc822Date(std::string_view text) {
  static constexpr std::string_view kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  struct Zone {
    std::string_view name;
    int offset_minutes;
  };
  static constexpr Zone kZones[] = {{"ut", 0},        {"gmt", 0},       {"z", 0},
                                    {"est", -5 * 60}, {"edt", -4 * 60}, {"cst", -6 * 60},
                                    {"cdt", -5 * 60}, {"mst", -7 * 60}, {"mdt", -6 * 60},
                                    {"pst", -8 * 60}, {"pdt", -7 * 60}};
  Reader in(TrimBlanksAndLineEnds(text));
  ItemDate date;
  // A leading non-digit must be a known day name followed directly by a comma, so "Sun 13 Dec" is
  // rejected.
  if (!IsAsciiDigit(in.Peek())) {
    const std::string_view day_name = in.Word();
    bool known = false;
    for (std::string_view name : kDays) known = known || EqualsIgnoringCase(day_name, name);
    if (!known || !in.Take(',')) return std::nullopt;
    in.Blanks();
  }
  size_t digits = 0;
  std::optional<int> day = in.DigitRun(1, 2, &digits);
  if (!day || !in.Blanks()) return std::nullopt;
  date.day = *day;
  const std::string_view month_name = in.Word();
  for (size_t i = 0; i < std::size(kMonths); ++i) {
    // A month name that matches no entry leaves the month at 0, which the next check rejects.
    if (EqualsIgnoringCase(month_name, kMonths[i])) date.month = static_cast<int>(i) + 1;
  }
  if (date.month == 0 || !in.Blanks()) return std::nullopt;
  std::optional<int> year = in.DigitRun(2, 4, &digits);
  // A 3-digit year is refused. Two digits map "26" to 2026 and "99" to 1999; four digits stand as
  // written.
  if (!year || digits == 3 || !in.Blanks()) return std::nullopt;
  date.year = digits == 4 ? *year : *year + (*year < 50 ? 2000 : 1900);
  if (!ReadTime(in, date)) return std::nullopt;
  // Trailing blanks alone are fine. Anything else after the time must follow a blank and be a zone
  // that ends the text.
  const bool blank = in.Blanks();
  if (!in.AtEnd()) {
    if (!blank) return std::nullopt;
    const char sign = in.Peek();
    if (sign == '+' || sign == '-') {
      in.Take(sign);
      // RFC 822 numeric zones need four digits without a colon, so "+00" fails.
      date.offset_minutes = NumericOffset(in, sign == '-' ? -1 : 1, false, false);
      if (!date.offset_minutes) return std::nullopt;
    } else {
      const std::string_view zone = in.Word();
      for (const Zone& z : kZones) {
        // A name outside the table, such as CET, leaves the offset empty, and the date is
        // rejected.
        if (EqualsIgnoringCase(zone, z.name)) date.offset_minutes = z.offset_minutes;
      }
      if (!date.offset_minutes) return std::nullopt;
    }
    if (!in.AtEnd()) return std::nullopt;
  }
  if (!IsValid(date)) return std::nullopt;
  return date;
}

std::optional<ItemDate> ParseIsoDate(std::string_view text) {
  Reader in(TrimBlanksAndLineEnds(text));
  ItemDate date;
  std::optional<int> year = in.Digits(4);
  if (!year || !in.Take('-')) return std::nullopt;
  std::optional<int> month = in.Digits(2);
  if (!month || !in.Take('-')) return std::nullopt;
  std::optional<int> day = in.Digits(2);
  if (!day) return std::nullopt;
  date.year = *year;
  date.month = *month;
  date.day = *day;
  if (!in.AtEnd()) {
    // The date alone is a complete result. Anything more must start with one of these separators
    // before the time.
    if (!in.Take('T') && !in.Take('t') && !in.Take(' ')) return std::nullopt;
    if (!ReadTime(in, date)) return std::nullopt;
    // Fraction digits are skipped, not kept. At least one digit is required, so "08:00:00.Z"
    // fails.
    if (in.Take('.')) {
      size_t digits = 0;
      if (!in.DigitRun(1, 1, &digits)) return std::nullopt;
      while (IsAsciiDigit(in.Peek())) in.Digits(1);
    }
    // If neither a Z nor a sign follows, the offset stays empty and the day is taken as written;
    // only the end of the text may follow.
    if (in.Take('Z') || in.Take('z')) {
      date.offset_minutes = 0;
    } else if (in.Peek() == '+' || in.Peek() == '-') {
      const char sign = in.Peek();
      in.Take(sign);
      date.offset_minutes = NumericOffset(in, sign == '-' ? -1 : 1, true, true);
      if (!date.offset_minutes) return std::nullopt;
    }
    if (!in.AtEnd()) return std::nullopt;
  }
  if (!IsValid(date)) return std::nullopt;
  return date;
}

std::string YearMonthDayText(const LocalTime& t) {
  // Called for every dated item of a feed: digits by hand, not snprintf.
  if (t.year < 0 || t.year > 9999 || t.month < 0 || t.month > 99 || t.day < 0 || t.day > 99) {
    // Reached only for a negative or over-wide field. 48 bytes hold three signed ints, the dashes
    // and the terminator.
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d", t.year, t.month, t.day);
    return buffer;
  }
  // For 2026-01-02: 2026/1000 is 2, /100%10 is 0, /10%10 is 2, %10 is 6; month 1 gives '0','1' and
  // day 2 gives '0','2'.
  char text[10] = {static_cast<char>('0' + t.year / 1000),
                   static_cast<char>('0' + t.year / 100 % 10),
                   static_cast<char>('0' + t.year / 10 % 10),
                   static_cast<char>('0' + t.year % 10),
                   '-',
                   static_cast<char>('0' + t.month / 10),
                   static_cast<char>('0' + t.month % 10),
                   '-',
                   static_cast<char>('0' + t.day / 10),
                   static_cast<char>('0' + t.day % 10)};
  // The array holds exactly 10 characters and no terminator, so the length is passed explicitly.
  return std::string(text, sizeof(text));
}

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian
// calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Counting years from March puts February, and so the leap day, at the end of a year; January
  // and February count with the year before.
  year -= month <= 2;
  // Each 400-year era has 146097 days. Subtracting 399 first makes the division round down for
  // negative years.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01: the year becomes 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era
  // 135080. Then 4*146097+135080 is 719468, so the result is day 0.
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::string ItemDay(const std::optional<ItemDate>& date, const ItemDayRules& rules) {
  if (!date) return rules.run_day;
  // Without an offset the moment is unknown, so the day as written stands and no conversion is
  // done.
  if (!date->offset_minutes) {
    return YearMonthDayText(LocalTime{date->year, date->month, date->day, 0, 0, 0});
  }
  // Subtracting the offset turns the written time into UTC. 00:00 PST (-480) becomes 08:00 UTC,
  // which on a computer eight hours behind is 00:00 on the 13th.
  const int64_t utc = DaysFromCivil(date->year, date->month, date->day) * 86400 +
                      date->hour * 3600 + date->minute * 60 + date->second -
                      int64_t{*date->offset_minutes} * 60;
  std::optional<LocalTime> local = rules.local_time_of(utc);
  // If the conversion fails, or gives a year that four digits cannot hold, the run's day is used
  // instead.
  if (!local || local->year < 0 || local->year > 9999) return rules.run_day;
  return YearMonthDayText(*local);
}

}  // namespace trawlfeed
