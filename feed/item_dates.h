// The dates of RSS 2.0 and Atom items as the report shows them: the day
// "YYYY-MM-DD" of the item's moment in the computer's local time zone when
// the date names its offset or zone, the day as written when it names none,
// and the day of the run when it is missing or cannot be read.
#ifndef TRAWLFEED_FEED_ITEM_DATES_H_
#define TRAWLFEED_FEED_ITEM_DATES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/sys/clock.h"

namespace trawlfeed {

// A date as an item writes it. `offset_minutes` is the offset from UTC of
// the zone it names (-480 for PST), nothing when it names none.
struct ItemDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::optional<int> offset_minutes;

  friend bool operator==(const ItemDate&, const ItemDate&) = default;
};

// An RFC 822 (RFC 1123) date, as RSS 2.0's <pubDate> writes it:
// ["Mon" ","] day month-name year hh:mm[:ss] [zone], with a day of 1 or 2
// digits, the English month's first three letters, a year of 4 digits or
// of 2 (00-49 for 2000-2049, 50-99 for 1950-1999), and as zone "+hhmm" or
// "-hhmm", UT, GMT, Z, EST, EDT, CST, CDT, MST, MDT, PST or PDT (names in
// any letter case). Blanks and tabs separate the parts. Nothing for any
// other text, another zone name, or a date or time that does not exist.
std::optional<ItemDate> ParseRfc822Date(std::string_view text);

// An ISO 8601 date as <dc:date> and Atom's RFC 3339 dates write it:
// "YYYY-MM-DD", optionally followed by "T" (or "t" or a blank), "hh:mm",
// optionally ":ss" and a fraction ".d...", then optionally "Z" (or "z"),
// "+hh:mm", "+hhmm" or "+hh" (or with "-"). Nothing for any other text or a
// date or time that does not exist.
std::optional<ItemDate> ParseIsoDate(std::string_view text);

// What turns a date into the report's day.
struct ItemDayRules {
  // The day of the run, "YYYY-MM-DD".
  std::string run_day;
  // The local time of a moment (seconds since 1970 UTC); the system's
  // time zone unless a test sets another.
  std::optional<LocalTime> (*local_time_of)(int64_t utc_seconds) = &LocalTimeOfUtc;
};

// "YYYY-MM-DD" of `t`.
std::string YearMonthDayText(const LocalTime& t);

// The report's day of `date`: with an offset, the local day of its moment;
// without, its own year, month and day; the run's day when there is no
// date or its local day cannot be had (or has a year past 9999).
std::string ItemDay(const std::optional<ItemDate>& date, const ItemDayRules& rules);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_ITEM_DATES_H_
