#include "feed/item_dates.h"

#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/bridge_feeds.h"

namespace trawlfeed {
namespace {

std::optional<LocalTime> NoLocalTime(int64_t) { return std::nullopt; }

// The report's day of an RSS 2.0 date and of an ISO date, on a computer
// eight hours behind UTC that runs on 2026-12-20.
TEST(ItemDatesTest, Rfc822Dates) {
  struct Case {
    const char* text;
    const char* day;
  };
  const Case cases[] = {
      // Each zone form: the local day of the moment.
      {"Sun, 13 Dec 2026 07:59:59 +0000", "2026-12-12"},
      {"Sun, 13 Dec 2026 08:00:00 +0000", "2026-12-13"},
      {"Sun, 13 Dec 2026 08:00:00 GMT", "2026-12-13"},
      {"Sun, 13 Dec 2026 07:00:00 UT", "2026-12-12"},
      {"Sun, 13 Dec 2026 07:00:00 Z", "2026-12-12"},
      {"Sun, 13 Dec 2026 02:30:00 EST", "2026-12-12"},
      {"Sun, 13 Dec 2026 03:30:00 EST", "2026-12-13"},
      {"Sun, 13 Dec 2026 02:30:00 EDT", "2026-12-12"},
      {"Sun, 13 Dec 2026 04:30:00 EDT", "2026-12-13"},
      {"Sun, 13 Dec 2026 01:30:00 CST", "2026-12-12"},
      {"Sun, 13 Dec 2026 02:30:00 CDT", "2026-12-12"},
      {"Sun, 13 Dec 2026 00:30:00 MST", "2026-12-12"},
      {"Sun, 13 Dec 2026 01:30:00 MDT", "2026-12-12"},
      {"Sun, 13 Dec 2026 00:00:00 PST", "2026-12-13"},
      {"Sat, 12 Dec 2026 23:30:00 PDT", "2026-12-12"},
      {"Sun, 13 Dec 2026 00:30:00 pdt", "2026-12-12"},
      {"Sun, 13 Dec 2026 09:15:00 +0100", "2026-12-13"},
      {"Sun, 13 Dec 2026 08:59:00 +0100", "2026-12-12"},
      {"Sat, 12 Dec 2026 23:00:00 -0930", "2026-12-13"},
      // The day name is optional; a 2-digit year; no seconds; one-digit day.
      {"13 Dec 2026 08:00:00 +0000", "2026-12-13"},
      {"Sun, 13 Dec 26 08:00 +0000", "2026-12-13"},
      {"Sat, 1 Jan 00 12:00:00 GMT", "2000-01-01"},
      {"Fri, 31 Dec 99 12:00:00 GMT", "1999-12-31"},
      {"  Sun,  13\tDEC 2026  08:00:00   +0000 ", "2026-12-13"},
      // A leap day, across a year's end.
      {"Mon, 29 Feb 2027 12:00:00 +0000", "2026-12-20"},
      {"Tue, 29 Feb 2028 12:00:00 +0000", "2028-02-29"},
      {"Fri, 01 Jan 2027 07:00:00 +0000", "2026-12-31"},
      // No zone: the day as written.
      {"Sun, 13 Dec 2026 02:00:00", "2026-12-13"},
      // Unreadable: the run's day.
      {"", "2026-12-20"},
      {"garbage", "2026-12-20"},
      {"Sun, 13 Dec 2026", "2026-12-20"},
      {"2026-12-13T08:00:00Z", "2026-12-20"},
      {"Sun, 13 Dec 2026 08:00:00 CET", "2026-12-20"},
      {"Sun, 13 Dec 2026 08:00:00 +00", "2026-12-20"},
      {"Sun, 13 Dec 2026 08:00:00 +0000 extra", "2026-12-20"},
      {"Sun 13 Dec 2026 08:00:00 +0000", "2026-12-20"},
      {"Xyz, 13 Dec 2026 08:00:00 +0000", "2026-12-20"},
      {"Sun, 32 Dec 2026 08:00:00 +0000", "2026-12-20"},
      {"Sun, 13 Dez 2026 08:00:00 +0000", "2026-12-20"},
      {"Sun, 13 Dec 202 08:00:00 +0000", "2026-12-20"},
      {"Sun, 13 Dec 2026 24:00:00 +0000", "2026-12-20"},
      {"Sun, 13 Dec 2026 08:60:00 +0000", "2026-12-20"},
      {"Sun, 13 Dec 2026 08:00:00 +2400", "2026-12-20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemDay(ParseRfc822Date(c.text), kBridgeDays), c.day) << c.text;
  }
}

TEST(ItemDatesTest, IsoDates) {
  struct Case {
    const char* text;
    const char* day;
  };
  const Case cases[] = {
      {"2026-12-13T08:00:00+00:00", "2026-12-13"},
      {"2026-12-13T07:59:59+00:00", "2026-12-12"},
      {"2026-12-13T07:59:59Z", "2026-12-12"},
      {"2026-12-13t07:59:59z", "2026-12-12"},
      {"2026-12-13T07:59:59.123456Z", "2026-12-12"},
      {"2026-12-13T00:04:05-08:00", "2026-12-13"},
      {"2026-12-13T23:30:00-09:30", "2026-12-14"},
      {"2026-12-13T09:00:00+0100", "2026-12-13"},
      {"2026-12-13T08:00:00+01", "2026-12-12"},
      {"2026-12-13 08:00:00Z", "2026-12-13"},
      {"2026-12-13T08:00Z", "2026-12-13"},
      // No zone, or the date alone: as written.
      {"2026-12-13T02:00:00", "2026-12-13"},
      {"2026-12-13", "2026-12-13"},
      {" 2026-12-13 ", "2026-12-13"},
      // Unreadable: the run's day.
      {"", "2026-12-20"},
      {"yesterday", "2026-12-20"},
      {"2026-13-01", "2026-12-20"},
      {"2026-02-30", "2026-12-20"},
      {"2026-12-13T", "2026-12-20"},
      {"2026-12-13T08", "2026-12-20"},
      {"2026-12-13T08:00:00+", "2026-12-20"},
      {"2026-12-13T08:00:00.Z", "2026-12-20"},
      {"2026-12-13T08:00:00 PST", "2026-12-20"},
      {"26-12-13", "2026-12-20"},
      {"2026/12/13", "2026-12-20"},
      {"Sun, 13 Dec 2026 08:00:00 +0000", "2026-12-20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemDay(ParseIsoDate(c.text), kBridgeDays), c.day) << c.text;
  }
}

// A moment the system cannot convert, or far beyond year 9999, gives the
// run's day; a date without zone needs no conversion.
TEST(ItemDatesTest, MomentsWithoutALocalDayGiveTheRunsDay) {
  const ItemDayRules rules{"2026-12-20", &NoLocalTime};
  EXPECT_EQ(ItemDay(ParseIsoDate("2026-12-13T08:00:00Z"), rules), "2026-12-20");
  EXPECT_EQ(ItemDay(ParseIsoDate("2026-12-13T08:00:00"), rules), "2026-12-13");
  EXPECT_EQ(ItemDay(ParseIsoDate("9999-12-31T23:00:00-09:00"), kBridgeDays), "2026-12-20");
  EXPECT_EQ(ItemDay(std::nullopt, rules), "2026-12-20");
}

TEST(ItemDatesTest, YearMonthDayText) {
  EXPECT_EQ(YearMonthDayText(LocalTime{2026, 1, 2, 3, 4, 5}), "2026-01-02");
  EXPECT_EQ(YearMonthDayText(LocalTime{987, 12, 31, 0, 0, 0}), "0987-12-31");
}

}  // namespace
}  // namespace trawlfeed
