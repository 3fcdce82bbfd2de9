#include "app/run_driver.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/scoped_dir.h"
#include "testing/scripted_env.h"

namespace trawlfeed {
namespace {

const std::string kBanner =
    "Trawlfeed\r\n"
    "Craigslist multi-city/term search tool by Quennet\r\n"
    "https://trawlfeed.example/\r\n"
    "\r\n";

FeedItem Item(std::string date, std::string link, std::string title) {
  return {std::move(title), std::move(link), std::move(date)};
}

// 25 items of which the first `known` are also in `history` (as entries).
std::vector<FeedItem> Items(int count, std::string_view tag) {
  std::vector<FeedItem> items;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    items.push_back(Item("2026-12-1" + std::to_string(i % 3),
                         "http://town.example/" + std::string(tag) + n + ".html",
                         "Listing " + std::string(tag) + n));
  }
  return items;
}

class RunDriverTest : public ::testing::Test {
 protected:
  void Lists(std::string_view cities, std::string_view searches) {
    WriteFileBytes("clcities.txt", cities);
    WriteFileBytes("clsearch.txt", searches);
  }

  ScopedWorkDir dir_;
  ScriptedEnv env_;
};

TEST_F(RunDriverTest, MissingCityListEndsTheRunAfterTheBanner) {
  WriteFileBytes("clsearch.txt", "bik, red bike\r\n");
  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_EQ(env_.output(), kBanner + "Error: Could not load clcities.txt\r\n");
  EXPECT_TRUE(env_.calls().empty());
}

TEST_F(RunDriverTest, MissingSearchListEndsTheRunAfterTheCityCount) {
  WriteFileBytes("clcities.txt", "town\r\n");
  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 1 cities to search.\r\n"
                               "Error: Could not load clsearch.txt\r\n");
  EXPECT_TRUE(env_.calls().empty());
}

TEST_F(RunDriverTest, EveryOutcomeEndsItsFeedLineAsSpecified) {
  Lists("# cities\r\n  town  \r\n\r\ncity2\r\n", "bik, red bike\r\nsss,lamp\r\n");
  env_.ScriptFeed(
      "town", "bik", "red bike",
      {FetchResult::Failed(), FetchResult::Failed(), FetchResult::Items(Items(3, "a"))});
  env_.ScriptFeed("town", "sss", "lamp", {FetchResult::Empty()});
  // city2's "red bike" feed is not scripted: five failed fetches.
  env_.ScriptFeed("city2", "sss", "lamp", {FetchResult::Items(Items(2, "a"))});

  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 2 cities to search.\r\n"
                               "Loaded 2 search terms.\r\n"
                               "Running search...\r\n"
                               "Searching city: town\r\n"
                               "   red bike (bik): . . 3 (3 new)\r\n"
                               "   lamp (sss): 0\r\n"
                               "Searching city: city2\r\n"
                               "   red bike (bik): . . . . Failed\r\n"
                               "   lamp (sss): 2 (0 new)\r\n"
                               "Found 3 new items\r\n"
                               "New file outputted [trawlfeed.html]\r\n"
                               "Done!\r\n");
  EXPECT_EQ(
      env_.CallText(),
      "sleep 500, poll, fetch town|bik|red bike, sleep 1000, poll, fetch town|bik|red bike, "
      "sleep 1000, poll, fetch town|bik|red bike, "
      "sleep 500, poll, fetch town|sss|lamp, "
      "sleep 500, poll, fetch city2|bik|red bike, sleep 1000, poll, fetch city2|bik|red bike, "
      "sleep 1000, poll, fetch city2|bik|red bike, sleep 1000, poll, fetch city2|bik|red bike, "
      "sleep 1000, poll, fetch city2|bik|red bike, "
      "sleep 500, poll, fetch city2|sss|lamp, "
      "now, now, launch");
}

TEST_F(RunDriverTest, FeedThatFailsFourTimesThenAnswers) {
  Lists("town\r\n", "bik,bike\r\n");
  std::vector<FetchResult> results(4, FetchResult::Failed());
  results.push_back(FetchResult::Items(Items(25, "b")));
  env_.ScriptFeed("town", "bik", "bike", std::move(results));
  // 22 of the 25 are in the previous report already.
  std::string report = "<h3>Trawlfeed build for 12-12-2026 at 10:00:00</h3>\r\n<ul>\r\n";
  auto items = Items(25, "b");
  for (int i = 3; i < 25; ++i) {
    report += "<li>" + items[i].date + " <a href=\"" + items[i].link + "\">" + items[i].title +
              "</a></li>\r\n";
  }
  report += "</ul>\r\n";
  WriteFileBytes("trawlfeed.html", report);

  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_NE(env_.output().find("Loaded old file with 22 lines.\r\nRunning search...\r\n"),
            std::string::npos);
  EXPECT_NE(env_.output().find("   bike (bik): . . . . 25 (3 new)\r\nFound 3 new items\r\n"),
            std::string::npos);
  int polls = 0, retry_pauses = 0;
  for (const auto& call : env_.calls()) {
    polls += call == "poll";
    retry_pauses += call == "sleep 1000";
  }
  EXPECT_EQ(polls, 5);
  EXPECT_EQ(retry_pauses, 4);
}

TEST_F(RunDriverTest, EscapeBeforeTheFirstPollFetchesNothing) {
  Lists("town\r\ncity2\r\n", "bik,bike\r\n");
  env_.ScriptKeys({"\x1b"});
  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 2 cities to search.\r\n"
                               "Loaded 1 search terms.\r\n"
                               "Running search...\r\n"
                               "Searching city: town\r\n"
                               "   bike (bik): Aborted\r\n"
                               "Found 0 new items\r\n"
                               "No changes... exiting\r\n");
  EXPECT_EQ(env_.CallText(), "sleep 500, poll");
  EXPECT_FALSE(std::filesystem::exists("trawlfeed.html"));
}

TEST_F(RunDriverTest, OtherKeysAreIgnoredAndDelayEscapeByOnePoll) {
  Lists("town\r\n", "bik,bike\r\nsss,lamp\r\n");
  // "a", Ctrl+C, an arrow key: all ignored; Escape at the fourth poll, which
  // is the second attempt of the second feed.
  env_.ScriptKeys({"a", std::string(1, '\x03'), std::string("\0H", 2), "\x1b"});
  env_.ScriptFeed("town", "bik", "bike", {FetchResult::Items(Items(2, "c"))});
  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_NE(env_.output().find("   bike (bik): 2 (2 new)\r\n   lamp (sss): . . Aborted\r\n"
                               "Found 2 new items\r\nNew file outputted [trawlfeed.html]\r\n"),
            std::string::npos);
  EXPECT_EQ(env_.calls().back(), "launch");
}

TEST_F(RunDriverTest, ListingInTwoFeedsIsNewOnceAndCountedOnce) {
  Lists("town\r\ncity2\r\n", "bik,bike\r\n");
  auto shared = Item("2026-12-13", "http://town.example/1.html", "Shared");
  auto other = Item("2026-12-13", "http://town.example/2.html", "Other");
  env_.ScriptFeed("town", "bik", "bike", {FetchResult::Items({shared, shared})});
  env_.ScriptFeed("city2", "bik", "bike", {FetchResult::Items({other, shared})});
  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_NE(env_.output().find("   bike (bik): 2 (1 new)\r\nSearching city: city2\r\n"
                               "   bike (bik): 2 (1 new)\r\nFound 2 new items\r\n"),
            std::string::npos);
}

TEST_F(RunDriverTest, CitiesWithoutSearchLinesStillGetTheirLines) {
  Lists("a\r\nb\r\n", "# nothing\r\n");
  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 2 cities to search.\r\n"
                               "Loaded 0 search terms.\r\n"
                               "Running search...\r\n"
                               "Searching city: a\r\n"
                               "Searching city: b\r\n"
                               "Found 0 new items\r\n"
                               "No changes... exiting\r\n");
  EXPECT_TRUE(env_.calls().empty());
}

TEST_F(RunDriverTest, NothingNewLeavesTheReportByteForByte) {
  Lists("town\r\n", "bik,bike\r\n");
  const std::string report =
      "<h3>Trawlfeed build for 12-12-2026 at 10:00:00</h3>\r\n<h3>December 13, 2026</h3>\r\n"
      "<ul>\r\n<li>2026-12-13 <a href=\"http://town.example/1.html\">Old</a> <b>NEW</b></li>\r\n"
      "</ul>\r\n";
  WriteFileBytes("trawlfeed.html", report);
  env_.ScriptFeed("town", "bik", "bike",
                  {FetchResult::Items({Item("2026-12-13", "http://town.example/1.html", "Old")})});
  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_NE(env_.output().find("Loaded old file with 1 lines.\r\n"), std::string::npos);
  EXPECT_NE(env_.output().find("1 (0 new)\r\nFound 0 new items\r\nNo changes... exiting\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes("trawlfeed.html"), report);
  EXPECT_EQ(env_.calls().back(), "fetch town|bik|bike");
}

TEST_F(RunDriverTest, NewEntriesAreWrittenMarkedAndTheViewerLaunchedAfterwards) {
  Lists("town\r\n", "bik,bike\r\n");
  env_.ScriptFeed("town", "bik", "bike",
                  {FetchResult::Items({Item("2026-12-05", "http://town.example/9.html", "Bike")})});
  env_.SetTime({2026, 12, 13, 9, 5, 7});
  EXPECT_EQ(RunDriver(env_), 0);
  EXPECT_EQ(ReadFileBytes("trawlfeed.html"),
            "<h3>Trawlfeed build for 12-13-2026 at 09:05:07</h3>\r\n"
            "<h3>December 5, 2026</h3>\r\n"
            "<ul>\r\n"
            "<li>2026-12-05 <a href=\"http://town.example/9.html\">Bike</a> <b>NEW</b></li>\r\n"
            "</ul>\r\n");
  EXPECT_EQ(env_.calls().back(), "launch");

  // The next run knows the listing, and the mark is gone only when a later
  // run writes the report again.
  ScriptedEnv second;
  second.ScriptFeed(
      "town", "bik", "bike",
      {FetchResult::Items({Item("2026-12-05", "http://town.example/9.html", "Bike"),
                           Item("2026-12-06", "http://town.example/10.html", "Lamp")})});
  EXPECT_EQ(RunDriver(second), 0);
  EXPECT_NE(second.output().find("Loaded old file with 1 lines.\r\n"), std::string::npos);
  EXPECT_NE(second.output().find("2 (1 new)\r\nFound 1 new items\r\n"), std::string::npos);
  std::string report = ReadFileBytes("trawlfeed.html");
  EXPECT_NE(
      report.find(
          "<li>2026-12-06 <a href=\"http://town.example/10.html\">Lamp</a> <b>NEW</b></li>\r\n"
          "</ul>\r\n<h3>December 5, 2026</h3>\r\n<ul>\r\n"
          "<li>2026-12-05 <a href=\"http://town.example/9.html\">Bike</a></li>\r\n"),
      std::string::npos);
}

TEST_F(RunDriverTest, ReportThatCannotBeSavedIsNotReportedAsSaved) {
  Lists("town\r\n", "bik,bike\r\n");
  std::filesystem::create_directory("trawlfeed.html");
  env_.ScriptFeed("town", "bik", "bike",
                  {FetchResult::Items({Item("2026-12-05", "http://town.example/9.html", "Bike")})});
  EXPECT_EQ(RunDriver(env_), 1);
  EXPECT_NE(env_.output().find("Found 1 new items\r\nError: Could not write trawlfeed.html\r\n"),
            std::string::npos);
  EXPECT_EQ(env_.output().find("Done!"), std::string::npos);
  EXPECT_NE(env_.calls().back(), "launch");
  EXPECT_TRUE(std::filesystem::is_directory("trawlfeed.html"));
}

}  // namespace
}  // namespace trawlfeed
