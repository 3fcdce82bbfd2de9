#include "app/run_driver.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/file_replace.h"
#include "base/keys.h"
#include "report/history_reader.h"
#include "report/report_archive.h"
#include "report/report_writer.h"
#include "testing/bridge_feeds.h"
#include "testing/scripted_env.h"
#include "testing/scripted_folder.h"

namespace trawlfeed {
namespace {

// What a poll of the console gives for the Escape key.
const std::string kEscape(kEscapeKey);

const std::string kBanner =
    "Trawlfeed\r\n"
    "Craigslist multi-city/term search tool by Quennet\r\n"
    "https://trawlfeed.example/\r\n"
    "\r\n";

FeedItem Item(std::string date, std::string link, std::string title) {
  return {std::move(title), std::move(link), std::move(date)};
}

// `count` items whose links and titles carry `tag`, dated over three days.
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

using Files = std::map<std::string, std::string, std::less<>>;

// The folder calls of every run that gets as far as the search pass: the
// lists, the lock, the previous report and the save's probe.
const std::string kReads =
    "read clcities.txt, read clsearch.txt, lock trawlfeed.lock, read trawlfeed.html, "
    "probe trawlfeed.html";

// The calls of one feed of `city` that took `fetches` attempts, each failed
// attempt followed by its 1000 ms pause.
std::string FeedCalls(std::string_view city, int fetches) {
  const std::string fetch = "poll, fetch " + std::string(city) + "|bik|bike";
  std::string calls = "sleep 500, " + fetch;
  for (int i = 1; i < fetches; ++i) calls += ", sleep 1000, " + fetch;
  return calls;
}

const std::string kOldReport =
    "<h3>Trawlfeed build for 12-12-2026 at 10:00:00</h3>\r\n<h3>December 13, 2026</h3>\r\n"
    "<ul>\r\n<li>2026-12-13 <a href=\"http://town.example/1.html\">Old</a> <b>NEW</b></li>\r\n"
    "</ul>\r\n";

// A whole report, made at the scripted environment's clock unless `when`
// says otherwise, holding the lines `body` after its build heading.
std::string Report(std::string_view body, int new_count = 1,
                   const LocalTime& when = LocalTime{2026, 12, 13, 14, 3, 27}) {
  return ReportHead(ReportTitle(when, when, new_count)) + BuildHeading(when, when) + "\r\n" +
         std::string(body) + std::string(kReportTail);
}

// The summary of a run at the scripted environment's clock, unless `when`
// says otherwise, that found one new listing, with the report's `total`,
// then `searches`: the lines that count its searches.
std::string Summary(int total, std::string_view searches = "<p>1 search run.</p>\r\n",
                    const LocalTime& when = LocalTime{2026, 12, 13, 14, 3, 27}) {
  return "<div class=\"summary\">\r\n<p>This run, " + RunTimeText(when, when) +
         ": <strong>1 new listing</strong>, " + std::to_string(total) + " in this report.</p>\r\n" +
         std::string(searches) + "</div>\r\n";
}

// The part of new listings of a run whose feed of `search` found
// `listing` alone.
std::string News(std::string_view search, std::string_view listing) {
  return "<div class=\"news\">\r\n<h4>" + std::string(search) + "</h4>\r\n<p><b>NEW</b> " +
         std::string(listing) + "</p>\r\n</div>\r\n";
}

// The report of a run over kOldReport (an earlier version's: no head, no
// fields) that found the listing Bike: its summary (the searches as
// `searches` says), Bike on top, and the old entry kept as it was.
std::string NewReport(std::string_view searches = "<p>1 search run.</p>\r\n") {
  return Report(
      Summary(2, searches) +
      News("town: bike (bik)", "2026-12-13 <a href=\"http://town.example/2.html\">Bike</a>") +
      "<h3>December 13, 2026</h3>\r\n"
      "<ul>\r\n<li>2026-12-13 <a href=\"http://town.example/2.html\">Bike</a>"
      " <span class=\"from\">town: bike (bik)</span> <b>NEW</b></li>\r\n"
      "<li>2026-12-13 <a href=\"http://town.example/1.html\">Old</a></li>\r\n</ul>\r\n");
}
const std::string kNewReport = NewReport();

Files With(Files files, std::string_view name, std::string_view bytes) {
  files.insert_or_assign(std::string(name), std::string(bytes));
  return files;
}

Files Without(Files files, std::string_view name) {
  files.erase(std::string(name));
  return files;
}

// The lines at the end of `output`, as many as `want` holds, each with its
// CR LF; all of `output` when it holds fewer.
std::string LastLinesLike(const std::string& output, const std::string& want) {
  size_t lines = 0;
  for (size_t at = want.find("\r\n"); at != std::string::npos; at = want.find("\r\n", at + 2)) {
    ++lines;
  }
  size_t start = output.size();
  for (size_t i = 0; i < lines && start > 0; ++i) {
    // The line before `start` ends with the CR LF at start - 2; the one
    // before it ends at the CR LF found from start - 3 back.
    const size_t before = start >= 3 ? output.rfind("\r\n", start - 3) : std::string::npos;
    start = before == std::string::npos ? 0 : before + 2;
  }
  return output.substr(start);
}

// Every way a run ends, with its exit status, the end of its console
// output, every step it took (file reads, the lock, saves among them) and
// the files it leaves; the lock is given up whenever it was taken. The
// feed of town's "bike" gives `feed`; any other feed fails.
TEST(RunDriverEndTest, EveryWayARunEnds) {
  const std::string kSave = ", now, now, save " + std::string(kReportFile);
  const std::string kSaved = kReads + ", " + FeedCalls("town", 1) + kSave;
  const std::vector<FeedItem> kOld = {Item("2026-12-13", "http://town.example/1.html", "Old")};
  const std::vector<FeedItem> kOldAndNew = {
      Item("2026-12-13", "http://town.example/1.html", "Old"),
      Item("2026-12-13", "http://town.example/2.html", "Bike")};
  const Files kBefore = {{"clcities.txt", "town\r\n"},
                         {"clsearch.txt", "bik,bike\r\n"},
                         {std::string(kReportFile), kOldReport}};
  // town's feed, then city2's, which fails.
  const Files kTwoCities = With(kBefore, "clcities.txt", "town\r\ncity2\r\n");
  const std::string kReadError = "Loaded 1 search terms.\r\nError: Could not read trawlfeed.html";
  const std::string kFailedFeed = "   bike (bik): . . . . Failed (no answer)\r\n";
  const std::string kOneFailed = "1 of 1 searches failed.\r\n";
  const std::string kOneOfTwoFailed = "1 of 2 searches failed.\r\n";
  const std::string kUnlock = ", unlock";
  struct Case {
    const char* name;
    Files files;
    std::function<void(ScriptedFolder&)> fault;
    std::vector<FetchResult> feed;
    int status;
    std::string last_lines;
    std::string calls;
    Files files_after;
    std::vector<std::string> keys = {};
    RunOptions options = {};
  };
  const Case cases[] = {
      {"missing cities", Without(kBefore, "clcities.txt"), nullptr, {FetchResult::Items(kOld)},
       kRunFailed,
       kBanner + "Error: Could not load clcities.txt\r\nLooked in: /home/user/lists\r\n",
       "read clcities.txt", Without(kBefore, "clcities.txt")},
      {"missing searches", Without(kBefore, "clsearch.txt"), nullptr, {FetchResult::Items(kOld)},
       kRunFailed,
       kBanner +
           "Loaded 1 cities to search.\r\nError: Could not load clsearch.txt\r\n"
           "Looked in: /home/user/lists\r\n",
       "read clcities.txt, read clsearch.txt", Without(kBefore, "clsearch.txt")},
      // Neither the report nor any feed is read.
      {"another run in the folder", kBefore,
       [](ScriptedFolder& f) { f.SetLockResult(LockResult::kHeldElsewhere); },
       {FetchResult::Items(kOldAndNew)}, kRunFailed,
       kBanner +
           "Loaded 1 cities to search.\r\nLoaded 1 search terms.\r\n"
           "Error: another run is using this folder\r\n",
       "read clcities.txt, read clsearch.txt, lock trawlfeed.lock", kBefore},
      // A folder that takes no lock file takes no report either.
      {"a folder that takes no lock file", kBefore,
       [](ScriptedFolder& f) {
         f.SetLockResult(LockResult::kFailed);
         f.FailSave(kReportFile);
       },
       {FetchResult::Items(kOldAndNew)}, kRunFailed,
       "Loaded 1 search terms.\r\nError: Could not write trawlfeed.html (permission denied)\r\n",
       "read clcities.txt, read clsearch.txt, lock trawlfeed.lock, probe trawlfeed.html", kBefore},
      // The lock's own name is unusable: it is the one named.
      {"a folder named as the lock file", kBefore,
       [](ScriptedFolder& f) { f.SetLockResult(LockResult::kFailed, FileErrorKind::kIsFolder); },
       {FetchResult::Items(kOldAndNew)}, kRunFailed,
       "Loaded 1 search terms.\r\nError: Could not write trawlfeed.lock (is a folder)\r\n",
       "read clcities.txt, read clsearch.txt, lock trawlfeed.lock, probe trawlfeed.html", kBefore},
      {"unreadable report", kBefore,
       [](ScriptedFolder& f) { f.FailOpen(kReportFile, FileErrorKind::kInUse); },
       {FetchResult::Items(kOld)}, kRunFailed, kReadError + " (in use by another program)\r\n",
       "read clcities.txt, read clsearch.txt, lock trawlfeed.lock, read trawlfeed.html, unlock",
       kBefore},
      // The read fails in the middle of the list item.
      {"report read failing part-way", kBefore,
       [](ScriptedFolder& f) { f.FailReadAfter(kReportFile, 150, FileErrorKind::kOther); },
       {FetchResult::Items(kOld)}, kRunFailed, kReadError + " (unknown cause)\r\n",
       "read clcities.txt, read clsearch.txt, lock trawlfeed.lock, read trawlfeed.html, unlock",
       kBefore},
      // Found before any feed is fetched, not after the pass.
      {"report that cannot be saved", kBefore,
       [](ScriptedFolder& f) { f.FailSave(kReportFile, FileErrorKind::kIsFolder); },
       {FetchResult::Items(kOldAndNew)}, kRunFailed,
       "Loaded old file with 1 lines.\r\nError: Could not write trawlfeed.html (is a folder)\r\n",
       kReads + kUnlock, kBefore},
      {"read-only report", kBefore,
       [](ScriptedFolder& f) { f.FailSave(kReportFile, FileErrorKind::kPermissionDenied); },
       {FetchResult::Items(kOldAndNew)}, kRunFailed,
       "Loaded old file with 1 lines.\r\n"
       "Error: Could not write trawlfeed.html (permission denied)\r\n",
       kReads + kUnlock, kBefore},
      // Bytes behind a Ctrl-Z could never be read back.
      {"report with data behind a byte 26", With(kBefore, kReportFile, kOldReport + "\x1a<li>x"),
       nullptr, {FetchResult::Items(kOld)}, kRunFailed,
       kReadError + " (data behind a Ctrl-Z byte)\r\n",
       "read clcities.txt, read clsearch.txt, lock trawlfeed.lock, read trawlfeed.html, unlock",
       With(kBefore, kReportFile, kOldReport + "\x1a<li>x")},
      {"save failing at the end", kBefore,
       [](ScriptedFolder& f) { f.FailSaveAfterProbe(kReportFile); },
       {FetchResult::Items(kOldAndNew)}, kRunFailed,
       "   bike (bik): 2 (1 new)\r\nFound 1 new items\r\n"
       "Error: Could not write trawlfeed.html (disk full)\r\n",
       kSaved + kUnlock, kBefore},
      // What a kill in the middle of the save leaves: the old report whole.
      {"save stopped half-way", kBefore, [](ScriptedFolder& f) { f.StopSaveHalfWay(kReportFile); },
       {FetchResult::Items(kOldAndNew)}, kRunFailed,
       "Found 1 new items\r\nError: Could not write trawlfeed.html (unknown cause)\r\n",
       kSaved + kUnlock,
       With(kBefore, TemporaryNameFor(kReportFile), kNewReport)},
      {"nothing new", kBefore, nullptr, {FetchResult::Items(kOld)}, kRunEnded,
       "   bike (bik): 1 (0 new)\r\nFound 0 new items\r\nNo changes... exiting\r\n",
       kReads + ", " + FeedCalls("town", 1) + kUnlock, kBefore},
      {"new entries", kBefore, nullptr, {FetchResult::Items(kOldAndNew)}, kRunEnded,
       "Found 1 new items\r\nNew file outputted [trawlfeed.html]\r\nDone!\r\n",
       kSaved + ", launch" + kUnlock, With(kBefore, kReportFile, kNewReport)},
      {"new entries, the report not opened", kBefore, nullptr, {FetchResult::Items(kOldAndNew)},
       kRunEnded, "Found 1 new items\r\nNew file outputted [trawlfeed.html]\r\nDone!\r\n",
       kSaved + kUnlock, With(kBefore, kReportFile, kNewReport), {}, RunOptions{false, std::nullopt}},
      {"a feed failed, nothing new", kBefore, nullptr, {}, kRunEndedWithFailedFeeds,
       kFailedFeed + kOneFailed + "Found 0 new items\r\nNo changes... exiting\r\n",
       kReads + ", " + FeedCalls("town", 5) + kUnlock, kBefore},
      // A refusal fails the feed at once.
      {"a feed refused", kBefore, nullptr, {FetchResult::Http(404)}, kRunEndedWithFailedFeeds,
       "   bike (bik): Failed (HTTP 404)\r\n" + kOneFailed +
           "Found 0 new items\r\nNo changes... exiting\r\n",
       kReads + ", " + FeedCalls("town", 1) + kUnlock, kBefore},
      // The report is saved and opened as usual.
      {"a feed failed, new entries in another", kTwoCities, nullptr,
       {FetchResult::Items(kOldAndNew)}, kRunEndedWithFailedFeeds,
       kFailedFeed + kOneOfTwoFailed +
           "Found 1 new items\r\nNew file outputted [trawlfeed.html]\r\nDone!\r\n",
       kReads + ", " + FeedCalls("town", 1) + ", " + FeedCalls("city2", 5) + kSave + ", launch" +
           kUnlock,
       With(kTwoCities, kReportFile,
            NewReport("<p>2 searches run.</p>\r\n"
                      "<p class=\"failed\">1 of 2 searches failed.</p>\r\n"
                      "<p class=\"failed\">city2: bike (bik): Failed (no answer)</p>\r\n"))},
      {"a feed failed, the save failing at the end", kTwoCities,
       [](ScriptedFolder& f) { f.FailSaveAfterProbe(kReportFile); },
       {FetchResult::Items(kOldAndNew)}, kRunFailed,
       kFailedFeed + kOneOfTwoFailed +
           "Found 1 new items\r\nError: Could not write trawlfeed.html (disk full)\r\n",
       kReads + ", " + FeedCalls("town", 1) + ", " + FeedCalls("city2", 5) + kSave + kUnlock,
       kTwoCities},
      // Escape is no failure: the feed it cut short was not read to its end.
      {"Escape after new entries", kTwoCities, nullptr, {FetchResult::Items(kOldAndNew)},
       kRunEnded,
       "   bike (bik): Aborted\r\nStopped early: 1 of 2 searches not run.\r\n"
       "Found 1 new items\r\nNew file outputted [trawlfeed.html]\r\nDone!\r\n",
       kReads + ", " + FeedCalls("town", 1) + ", sleep 500, poll" + kSave + ", launch" + kUnlock,
       With(kTwoCities, kReportFile,
            NewReport("<p>1 search run.</p>\r\n"
                      "<p class=\"stopped\">Stopped early: 1 of 2 searches not run.</p>\r\n")),
       {"", kEscape}},
      {"Escape during a failing feed", kBefore, nullptr, {}, kRunEnded,
       "   bike (bik): . . Aborted\r\nStopped early: 1 of 1 searches not run.\r\n"
       "Found 0 new items\r\nNo changes... exiting\r\n",
       kReads + ", " + FeedCalls("town", 2) + ", sleep 1000, poll" + kUnlock, kBefore,
       {"", "", kEscape}},
      {"Escape after a failed feed", With(kBefore, "clcities.txt", "city2\r\ntown\r\n"),
       nullptr, {FetchResult::Items(kOldAndNew)}, kRunEndedWithFailedFeeds,
       kFailedFeed + "Searching city: town\r\n   bike (bik): Aborted\r\n" + kOneOfTwoFailed +
           "Stopped early: 1 of 2 searches not run.\r\n"
           "Found 0 new items\r\nNo changes... exiting\r\n",
       kReads + ", " + FeedCalls("city2", 5) + ", sleep 500, poll" + kUnlock,
       With(kBefore, "clcities.txt", "city2\r\ntown\r\n"), {"", "", "", "", "", kEscape}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    for (const auto& [name, bytes] : c.files) env.folder().Put(name, bytes);
    if (c.fault) c.fault(env.folder());
    env.ScriptFeed({"town", "bik", "bike"}, c.feed);
    env.ScriptKeys(c.keys);

    EXPECT_EQ(RunDriver(env, env.folder(), c.options), c.status);
    EXPECT_EQ(LastLinesLike(env.output(), c.last_lines), c.last_lines);
    // The lines of an error, which end the run, and no others go to
    // standard error.
    const size_t error_start = env.output().find("\r\nError: ");
    EXPECT_EQ(env.error_output(),
              error_start == std::string::npos ? "" : env.output().substr(error_start + 2));
    EXPECT_EQ(env.CallText(), c.calls);
    EXPECT_EQ(env.folder().files(), c.files_after);
    EXPECT_FALSE(env.folder().locked());
  }
}

class RunDriverTest : public ::testing::Test {
 protected:
  void Lists(std::string_view cities, std::string_view searches) {
    env_.folder().Put("clcities.txt", cities);
    env_.folder().Put("clsearch.txt", searches);
  }

  int Run() { return RunDriver(env_, env_.folder()); }

  ScriptedEnv env_;
};

TEST_F(RunDriverTest, FeedLinesShowRetriesCountsAndFailures) {
  Lists("# cities\r\n  town  \r\n\r\ncity2\r\n", "bik, red bike\r\nsss,lamp\r\n");
  env_.ScriptFeed({"town", "bik", "red bike"}, {FetchResult::Failed(), FetchResult::Failed(),
                                                FetchResult::Items(Items(3, "a"))});
  env_.ScriptFeed({"town", "sss", "lamp"}, {FetchResult::Empty()});
  // city2's "red bike" feed is not scripted: five failed fetches.
  env_.ScriptFeed({"city2", "sss", "lamp"}, {FetchResult::Items(Items(2, "a"))});

  EXPECT_EQ(Run(), kRunEndedWithFailedFeeds);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 2 cities to search.\r\n"
                               "Loaded 2 search terms.\r\n"
                               "Running search...\r\n"
                               "Searching city: town\r\n"
                               "   red bike (bik): . . 3 (3 new)\r\n"
                               "   lamp (sss): 0\r\n"
                               "Searching city: city2\r\n"
                               "   red bike (bik): . . . . Failed (no answer)\r\n"
                               "   lamp (sss): 2 (0 new)\r\n"
                               "1 of 4 searches failed.\r\n"
                               "Found 3 new items\r\n"
                               "New file outputted [trawlfeed.html]\r\n"
                               "Done!\r\n");
  EXPECT_EQ(
      env_.CallText(),
      kReads +
          ", sleep 500, poll, fetch town|bik|red bike, sleep 1000, poll, fetch town|bik|red bike, "
          "sleep 1000, poll, fetch town|bik|red bike, "
          "sleep 500, poll, fetch town|sss|lamp, "
          "sleep 500, poll, fetch city2|bik|red bike, sleep 1000, poll, fetch city2|bik|red bike, "
          "sleep 1000, poll, fetch city2|bik|red bike, sleep 1000, poll, fetch city2|bik|red bike, "
          "sleep 1000, poll, fetch city2|bik|red bike, "
          "sleep 500, poll, fetch city2|sss|lamp, "
          "now, now, save trawlfeed.html, launch, unlock");
}

// Once a feed could not reach its server, the later feeds on that server
// get one attempt each, until one of them gets an answer; other servers
// are tried as usual.
TEST_F(RunDriverTest, AnUnreachableServerCostsLaterFeedsOneAttemptEach) {
  using F = FailureKind;
  Lists("a\r\nb\r\nc\r\nd\r\n", "s, one\r\ns, two\r\n");
  for (const char* city : {"a", "b", "d"}) env_.SetHost(city, "bridge:3000");
  const std::vector<FetchResult> kDead(5, FetchResult::Failed(F::kCouldNotConnect));
  env_.ScriptFeed({"a", "s", "one"}, kDead);
  env_.ScriptFeed({"a", "s", "two"}, {FetchResult::Failed(F::kUnknownHost)});
  // Its own server: tried five times all the same.
  env_.ScriptFeed({"c", "s", "one"}, kDead);
  env_.ScriptFeed({"c", "s", "two"}, {FetchResult::Empty()});
  // The bridge answers again: its feeds are read as usual, retries too.
  env_.ScriptFeed({"d", "s", "one"},
                  {FetchResult::Http(503), FetchResult::Items(Items(1, "d"))});
  env_.ScriptFeed({"d", "s", "two"}, {FetchResult::Failed(), FetchResult::Empty()});
  // b's feeds are not scripted: no answer.

  EXPECT_EQ(Run(), kRunEndedWithFailedFeeds);
  EXPECT_NE(env_.output().find("Searching city: a\r\n"
                               "   one (s): . . . . Failed (could not connect)\r\n"
                               "   two (s): Failed (unknown host)\r\n"
                               "Searching city: b\r\n"
                               "   one (s): Failed (no answer)\r\n"
                               "   two (s): Failed (no answer)\r\n"
                               "Searching city: c\r\n"
                               "   one (s): . . . . Failed (could not connect)\r\n"
                               "   two (s): 0\r\n"
                               "Searching city: d\r\n"
                               "   one (s): . 1 (1 new)\r\n"
                               "   two (s): . 0\r\n"),
            std::string::npos)
      << env_.output();
  int fetches = 0;
  for (const std::string& call : env_.calls()) fetches += call.rfind("fetch ", 0) == 0;
  EXPECT_EQ(fetches, 5 + 1 + 2 + 5 + 1 + 2 + 2);
}

// A server that answers, whatever it answers, is not unreachable: a feed
// that ended with an HTTP error leaves the next feed its five attempts.
TEST_F(RunDriverTest, AServerThatAnswersKeepsItsAttempts) {
  Lists("a\r\nb\r\n", "s, one\r\n");
  env_.SetHost("a", "bridge:3000");
  env_.SetHost("b", "bridge:3000");
  env_.ScriptFeed({"a", "s", "one"}, std::vector<FetchResult>(5, FetchResult::Http(503)));
  EXPECT_EQ(Run(), kRunEndedWithFailedFeeds);
  EXPECT_NE(env_.output().find("   one (s): . . . . Failed (HTTP 503)\r\n"
                               "Searching city: b\r\n"
                               "   one (s): . . . . Failed (no answer)\r\n"),
            std::string::npos)
      << env_.output();
}

// The line of one feed for every way its attempts can go: the reason of the
// last failure in brackets, no further attempt after a refusal of the
// request itself, and the fetches made.
TEST_F(RunDriverTest, EachFailureEndsItsLineWithItsReason) {
  using F = FailureKind;
  struct Case {
    std::vector<FetchResult> results;
    std::string line;
    int fetches;
  };
  // Every case but the last ends in "Failed" (exit status 2) or is read in
  // the end (0).
  const std::vector<FetchResult> kFeed = {FetchResult::Items(Items(1, "z"))};
  auto times = [](int count, FetchResult result) {
    return std::vector<FetchResult>(count, result);
  };
  auto then = [](std::vector<FetchResult> first, const std::vector<FetchResult>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const Case cases[] = {
      {{FetchResult::Http(403)}, "Failed (HTTP 403)", 1},
      {{FetchResult::Http(404)}, "Failed (HTTP 404)", 1},
      {{FetchResult::Http(410)}, "Failed (HTTP 410)", 1},
      {{FetchResult::Http(451)}, "Failed (HTTP 451)", 1},
      {{FetchResult::Http(503), FetchResult::Http(403)}, ". Failed (HTTP 403)", 2},
      {times(5, FetchResult::Http(503)), ". . . . Failed (HTTP 503)", 5},
      {times(5, FetchResult::Http(429)), ". . . . Failed (HTTP 429)", 5},
      {times(5, FetchResult::Http(408)), ". . . . Failed (HTTP 408)", 5},
      {times(5, FetchResult::Http(304)), ". . . . Failed (HTTP 304)", 5},
      {then(times(2, FetchResult::Http(500)), kFeed), ". . 1 (1 new)", 3},
      {then(times(4, FetchResult::Http(502)), kFeed), ". . . . 1 (1 new)", 5},
      {times(5, FetchResult::Failed(FailureKind::kNotAFeed)), ". . . . Failed (not a feed)", 5},
      // The service's own 404: the search is not there.
      {{FetchResult::Failed(FailureKind::kNoSuchSearch)},
       "Failed (HTTP 404: no such search; check the category)",
       1},
      {{FetchResult::Failed(F::kNoAnswer), FetchResult::Failed(F::kNoAnswer),
        FetchResult::Failed(F::kCutShort), FetchResult::Failed(F::kNoAnswer),
        FetchResult::Failed(F::kCertificateExpired)},
       ". . . . Failed (certificate expired)",
       5},
      {times(5, FetchResult::Failed(F::kUnknownHost)), ". . . . Failed (unknown host)", 5},
      {times(5, FetchResult::Failed(F::kCouldNotConnect)), ". . . . Failed (could not connect)", 5},
      {times(5, FetchResult::Failed(F::kTooLarge)), ". . . . Failed (too large)", 5},
      {times(5, FetchResult::Failed(F::kTooManyRedirects)), ". . . . Failed (too many redirects)",
       5},
      {times(5, FetchResult::Failed(F::kBadRedirect)), ". . . . Failed (bad redirect)", 5},
      {times(5, FetchResult::Failed(F::kTlsFailed)), ". . . . Failed (TLS failed)", 5},
      {times(5, FetchResult::Failed(F::kCertificateNotTrusted)),
       ". . . . Failed (certificate not trusted)", 5},
      {times(5, FetchResult::Failed(F::kCertificateForAnotherHost)),
       ". . . . Failed (certificate for another host)", 5},
      // A feed without items is read: "0", not a failure.
      {{FetchResult::Empty()}, "0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptedEnv env;
    env.folder().Put("clcities.txt", "town\r\n");
    env.folder().Put("clsearch.txt", "bik,bike\r\nsss,lamp\r\n");
    env.ScriptFeed({"town", "bik", "bike"}, c.results);
    env.ScriptFeed({"town", "sss", "lamp"}, {FetchResult::Empty()});
    const bool failed = c.line.find("Failed") != std::string::npos;
    EXPECT_EQ(RunDriver(env, env.folder()), failed ? kRunEndedWithFailedFeeds : kRunEnded);
    // The next feed is read as usual.
    EXPECT_NE(env.output().find("   bike (bik): " + c.line + "\r\n   lamp (sss): 0\r\n"),
              std::string::npos)
        << env.output();
    int fetches = 0;
    for (const auto& call : env.calls()) fetches += call == "fetch town|bik|bike";
    EXPECT_EQ(fetches, c.fetches);
  }
}

// "Retry-After: N" asks for a pause of N seconds, at most 60, in place of the
// 1000 ms; the keyboard is polled after every second of it but the last.
TEST_F(RunDriverTest, RetryAfterSetsThePauseAndTheKeyboardIsPolledEverySecond) {
  struct Case {
    std::optional<long long> retry_after;
    int seconds;  // the length of the pause; 0 for a plain 1000 ms pause
  };
  for (const Case& c : {Case{3, 3}, Case{600, 60}, Case{1, 1}, Case{std::nullopt, 0}}) {
    SCOPED_TRACE(c.seconds);
    ScriptedEnv env;
    env.folder().Put("clcities.txt", "town\r\n");
    env.folder().Put("clsearch.txt", "bik,bike\r\n");
    env.ScriptFeed({"town", "bik", "bike"},
                   {FetchResult::Http(503, c.retry_after), FetchResult::Items(Items(1, "r"))});
    RunDriver(env, env.folder());
    EXPECT_NE(env.output().find("   bike (bik): . 1 (1 new)\r\n"), std::string::npos);
    std::string pause = "sleep 1000";
    for (int second = 2; second <= c.seconds; ++second) pause = "sleep 1000, poll, " + pause;
    EXPECT_NE(env.CallText().find("fetch town|bik|bike, " + pause + ", poll, fetch town|bik|bike"),
              std::string::npos)
        << env.CallText();
  }
  // "Retry-After: 0": the usual pause all the same.
  ScriptedEnv env;
  env.folder().Put("clcities.txt", "town\r\n");
  env.folder().Put("clsearch.txt", "bik,bike\r\n");
  env.ScriptFeed({"town", "bik", "bike"},
                 {FetchResult::Http(429, 0), FetchResult::Items(Items(1, "r"))});
  RunDriver(env, env.folder());
  EXPECT_NE(env.CallText().find("fetch town|bik|bike, sleep 1000, poll, fetch town|bik|bike"),
            std::string::npos)
      << env.CallText();
}

TEST_F(RunDriverTest, EscapeDuringARetryAfterPauseEndsThePassWithinASecond) {
  Lists("town\r\ncity2\r\n", "bik,bike\r\n");
  env_.ScriptFeed({"town", "bik", "bike"}, {FetchResult::Http(503, 30)});
  // The first poll comes before the fetch; Escape at the third second's poll.
  env_.ScriptKeys({"", "", "a", kEscape});
  EXPECT_EQ(Run(), kRunEnded);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 2 cities to search.\r\n"
                               "Loaded 1 search terms.\r\n"
                               "Running search...\r\n"
                               "Searching city: town\r\n"
                               "   bike (bik): . Aborted\r\n"
                               "Stopped early: 2 of 2 searches not run.\r\n"
                               "Found 0 new items\r\n"
                               "No changes... exiting\r\n");
  EXPECT_EQ(env_.CallText(), kReads +
                                 ", sleep 500, poll, fetch town|bik|bike, sleep 1000, poll, "
                                 "sleep 1000, poll, sleep 1000, poll, unlock");
}

TEST_F(RunDriverTest, EscapeDuringAFetchEndsThePassAndNothingOfItIsUsed) {
  Lists("town\r\ncity2\r\n", "bik,bike\r\n");
  env_.ScriptFeed({"town", "bik", "bike"},
                  {FetchResult::Failed(), FetchResult::Failed(FailureKind::kInterrupted),
                   FetchResult::Items(Items(2, "e"))});
  EXPECT_EQ(Run(), kRunEnded);
  EXPECT_NE(env_.output().find("   bike (bik): . Aborted\r\n"
                               "Stopped early: 2 of 2 searches not run.\r\nFound 0 new items\r\n"),
            std::string::npos)
      << env_.output();
  EXPECT_EQ(env_.CallText(), kReads +
                                 ", sleep 500, poll, fetch town|bik|bike, sleep 1000, poll, "
                                 "fetch town|bik|bike, unlock");
}

// Once the service has blocked the run, it is asked nothing more: its
// later searches are not run, and their cities not shown; a search of the
// user's own address is still run, and the block stands in the console's
// last lines, the report's summary and the exit status.
TEST_F(RunDriverTest, ABlockStopsTheSearchesOfTheServiceAlone) {
  Lists("sfbay\r\nakron\r\nbridge\r\nboston\r\n", "bik,bike\r\nsss,lamp\r\n");
  env_.SetOwnAddress("bridge");
  env_.ScriptFeed({"sfbay", "bik", "bike"}, {FetchResult::Items(Items(1, "s"))});
  // A busy answer first, then the block: no attempt after it.
  env_.ScriptFeed({"sfbay", "sss", "lamp"},
                  {FetchResult::Http(503), FetchResult::Failed(FailureKind::kBlocked),
                   FetchResult::Items(Items(1, "again"))});
  env_.ScriptFeed({"bridge", "bik", "bike"}, {FetchResult::Items(Items(1, "b"))});
  env_.ScriptFeed({"bridge", "sss", "lamp"}, {FetchResult::Empty()});

  EXPECT_EQ(Run(), kRunEndedWithFailedFeeds);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 4 cities to search.\r\n"
                               "Loaded 2 search terms.\r\n"
                               "Running search...\r\n"
                               "Searching city: sfbay\r\n"
                               "   bike (bik): 1 (1 new)\r\n"
                               "   lamp (sss): . Failed (blocked by Craigslist)\r\n"
                               "Searching city: bridge\r\n"
                               "   bike (bik): 1 (1 new)\r\n"
                               "   lamp (sss): 0\r\n"
                               "1 of 8 searches failed.\r\n"
                               "Stopped early: blocked by Craigslist; 4 of 8 searches not run.\r\n"
                               "Found 2 new items\r\n"
                               "New file outputted [trawlfeed.html]\r\n"
                               "Done!\r\n");
  EXPECT_EQ(env_.CallText(),
            kReads +
                ", sleep 500, poll, fetch sfbay|bik|bike, "
                "sleep 500, poll, fetch sfbay|sss|lamp, sleep 1000, poll, fetch sfbay|sss|lamp, "
                "sleep 500, poll, fetch bridge|bik|bike, sleep 500, poll, fetch bridge|sss|lamp, "
                "now, now, save trawlfeed.html, launch, unlock");
  const std::string report = env_.folder().Get(kReportFile).value_or("");
  EXPECT_NE(report.find("<p>4 searches run.</p>\r\n"
                        "<p class=\"failed\">1 of 8 searches failed.</p>\r\n"
                        "<p class=\"failed\">sfbay: lamp (sss): Failed (blocked by Craigslist)"
                        "</p>\r\n<p class=\"stopped\">Stopped early: blocked by Craigslist; 4 of 8 "
                        "searches not run.</p>\r\n</div>\r\n"),
            std::string::npos)
      << report;
}

// The line before the count of new items takes the place of the usual
// "Stopped early" line, Escape or not; a run blocked at its last search
// says so all the same.
TEST_F(RunDriverTest, ABlockIsTheLastLineBeforeTheCount) {
  struct Case {
    const char* name;
    std::string cities;
    ScriptedEnv::FeedKey blocked;
    std::vector<std::string> keys;
    std::string lines;
  };
  const Case cases[] = {
      {"blocked at the eighth of twenty",
       "a\r\nb\r\nc\r\nd\r\n",
       {"b", "sss", "s3"},
       {},
       "   s3 (sss): Failed (blocked by Craigslist)\r\n"
       "1 of 20 searches failed.\r\n"
       "Stopped early: blocked by Craigslist; 12 of 20 searches not run.\r\n"},
      {"Escape after the block, at the user's own feed",
       "a\r\nb\r\nown\r\nd\r\n",
       {"b", "sss", "s3"},
       {"", "", "", "", "", "", "", "", kEscape},
       "   s3 (sss): Failed (blocked by Craigslist)\r\n"
       "Searching city: own\r\n"
       "   s1 (sss): Aborted\r\n"
       "1 of 20 searches failed.\r\n"
       "Stopped early: blocked by Craigslist; 12 of 20 searches not run.\r\n"},
      {"blocked at the last search",
       "a\r\n",
       {"a", "sss", "s5"},
       {},
       "   s5 (sss): Failed (blocked by Craigslist)\r\n"
       "1 of 5 searches failed.\r\n"
       "Stopped early: blocked by Craigslist; 0 of 5 searches not run.\r\n"},
  };
  const std::string kEnd = "Found 0 new items\r\nNo changes... exiting\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    env.folder().Put("clcities.txt", c.cities);
    env.folder().Put("clsearch.txt", "sss,s1\r\nsss,s2\r\nsss,s3\r\nsss,s4\r\nsss,s5\r\n");
    for (const char* city : {"a", "b", "c", "d", "own"}) {
      for (const char* query : {"s1", "s2", "s3", "s4", "s5"}) {
        const ScriptedEnv::FeedKey feed{city, "sss", query};
        env.ScriptFeed(feed, {feed == c.blocked ? FetchResult::Failed(FailureKind::kBlocked)
                                                : FetchResult::Empty()});
      }
    }
    env.SetOwnAddress("own");
    env.ScriptKeys(c.keys);
    EXPECT_EQ(RunDriver(env, env.folder()), kRunEndedWithFailedFeeds);
    EXPECT_EQ(LastLinesLike(env.output(), c.lines + kEnd), c.lines + kEnd);
  }
}

// Ctrl+C, or a stop signal during a fetch, ends the pass as Escape does:
// what was found is saved and the lock given up; but the report is not
// opened, and the status is 130.
TEST_F(RunDriverTest, AStopRequestEndsThePassSavesWhatWasFoundAndGives130) {
  struct Case {
    const char* name;
    std::vector<FetchResult> second_feed;
    std::vector<std::string> keys;
    std::string line;
    std::string calls;
  };
  const Case cases[] = {
      {"Ctrl+C typed at the second feed's first poll", {FetchResult::Items(Items(1, "x"))},
       {"", "\x03"}, "   lamp (sss): Aborted\r\nStopped early: 2 of 3 searches not run.\r\n",
       "sleep 500, poll"},
      {"a signal during a fetch", {FetchResult::Failed(), FetchResult::StopSignal()}, {},
       "   lamp (sss): . Aborted\r\nStopped early: 2 of 3 searches not run.\r\n",
       "sleep 500, poll, fetch town|sss|lamp, sleep 1000, poll, fetch town|sss|lamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    env.folder().Put("clcities.txt", "town\r\n");
    env.folder().Put("clsearch.txt", "bik,bike\r\nsss,lamp\r\nsss,desk\r\n");
    env.ScriptFeed({"town", "bik", "bike"}, {FetchResult::Items(Items(2, "s"))});
    env.ScriptFeed({"town", "sss", "lamp"}, c.second_feed);
    env.ScriptKeys(c.keys);
    EXPECT_EQ(RunDriver(env, env.folder()), kRunInterrupted);
    EXPECT_NE(env.output().find("   bike (bik): 2 (2 new)\r\n" + c.line +
                                "Found 2 new items\r\nNew file outputted [trawlfeed.html]\r\n"
                                "Done!\r\n"),
              std::string::npos)
        << env.output();
    EXPECT_NE(env.CallText().find(c.calls + ", now, now, save trawlfeed.html, unlock"),
              std::string::npos)
        << env.CallText();
    EXPECT_FALSE(env.folder().locked());
  }
}

TEST_F(RunDriverTest, AStopBeforeThePassFetchesNothingAndGives130) {
  Lists("town\r\n", "bik,bike\r\n");
  env_.RequestStop();
  EXPECT_EQ(Run(), kRunInterrupted);
  EXPECT_NE(env_.output().find("   bike (bik): Aborted\r\n"
                               "Stopped early: 1 of 1 searches not run.\r\n"
                               "Found 0 new items\r\nNo changes... exiting\r\n"),
            std::string::npos);
  EXPECT_EQ(env_.CallText(), kReads + ", sleep 500, poll, unlock");
}

// A run that could not be done says so, stop or not.
TEST_F(RunDriverTest, AStopKeepsTheStatusOfARunThatCouldNotBeDone) {
  Lists("town\r\n", "bik,bike\r\n");
  env_.folder().FailSave(kReportFile);
  env_.RequestStop();
  EXPECT_EQ(Run(), kRunFailed);
}

TEST_F(RunDriverTest, FeedThatFailsFourTimesThenAnswers) {
  Lists("town\r\n", "bik,bike\r\n");
  std::vector<FetchResult> results(4, FetchResult::Failed());
  results.push_back(FetchResult::Items(Items(25, "b")));
  env_.ScriptFeed({"town", "bik", "bike"}, std::move(results));
  // 22 of the 25 are in the previous report already.
  std::string report = "<h3>Trawlfeed build for 12-12-2026 at 10:00:00</h3>\r\n<ul>\r\n";
  auto items = Items(25, "b");
  for (int i = 3; i < 25; ++i) {
    report += "<li>" + items[i].date + " <a href=\"" + items[i].link + "\">" + items[i].title +
              "</a></li>\r\n";
  }
  report += "</ul>\r\n";
  env_.folder().Put(kReportFile, report);

  EXPECT_EQ(Run(), 0);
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
  env_.ScriptKeys({kEscape});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 2 cities to search.\r\n"
                               "Loaded 1 search terms.\r\n"
                               "Running search...\r\n"
                               "Searching city: town\r\n"
                               "   bike (bik): Aborted\r\n"
                               "Stopped early: 2 of 2 searches not run.\r\n"
                               "Found 0 new items\r\n"
                               "No changes... exiting\r\n");
  EXPECT_EQ(env_.CallText(), kReads + ", sleep 500, poll, unlock");
  EXPECT_FALSE(env_.folder().Get(kReportFile).has_value());
}

TEST_F(RunDriverTest, OtherKeysAreIgnoredAndDelayEscapeByOnePoll) {
  Lists("town\r\n", "bik,bike\r\nsss,lamp\r\n");
  // "a", Ctrl+Z, an arrow key: all ignored (Ctrl+C is a request to stop);
  // Escape at the fourth poll, which is the second attempt of the second
  // feed.
  env_.ScriptKeys({"a", std::string(1, '\x1a'), std::string("\0H", 2), kEscape});
  env_.ScriptFeed({"town", "bik", "bike"}, {FetchResult::Items(Items(2, "c"))});
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(env_.output().find("   bike (bik): 2 (2 new)\r\n   lamp (sss): . . Aborted\r\n"
                               "Stopped early: 1 of 2 searches not run.\r\n"
                               "Found 2 new items\r\nNew file outputted [trawlfeed.html]\r\n"),
            std::string::npos);
  EXPECT_NE(env_.CallText().find("save trawlfeed.html, launch, unlock"), std::string::npos);
}

TEST_F(RunDriverTest, ListingInTwoFeedsIsNewOnceAndCountedOnce) {
  Lists("town\r\ncity2\r\n", "bik,bike\r\n");
  auto shared = Item("2026-12-13", "http://town.example/1.html", "Shared");
  auto other = Item("2026-12-13", "http://town.example/2.html", "Other");
  env_.ScriptFeed({"town", "bik", "bike"}, {FetchResult::Items({shared, shared})});
  env_.ScriptFeed({"city2", "bik", "bike"}, {FetchResult::Items({other, shared})});
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(env_.output().find("   bike (bik): 2 (1 new)\r\nSearching city: city2\r\n"
                               "   bike (bik): 2 (1 new)\r\nFound 2 new items\r\n"),
            std::string::npos);
}

// A list that gives no city or no search is no run: nothing is locked,
// read or fetched after it, and the status says the run could not be done.
TEST_F(RunDriverTest, ListsWithoutUsableLinesEndTheRunBeforeAnyFeed) {
  struct Case {
    const char* name;
    std::string cities;
    std::string searches;
    std::string output;
    std::string calls;
  };
  const Case cases[] = {
      {"no search", "a\r\nb\r\n", "# nothing\r\n",
       "Loaded 2 cities to search.\r\nError: clsearch.txt holds no search\r\n",
       "read clcities.txt, read clsearch.txt"},
      {"no city", "# none\r\n\r\n", "bik,bike\r\n", "Error: clcities.txt names no city\r\n",
       "read clcities.txt"},
      {"UTF-16 without its mark", std::string("a\0\r\0\n\0", 6), "bik,bike\r\n",
       "Error: clcities.txt is not a text file (it holds NUL bytes)\r\n", "read clcities.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    env.folder().Put("clcities.txt", c.cities);
    env.folder().Put("clsearch.txt", c.searches);
    EXPECT_EQ(RunDriver(env, env.folder()), kRunFailed);
    EXPECT_EQ(env.output(), kBanner + c.output);
    EXPECT_EQ(env.CallText(), c.calls);
  }
}

TEST_F(RunDriverTest, AnUnreadableListSaysWhy) {
  Lists("town\r\n", "bik,bike\r\n");
  env_.folder().FailOpen("clsearch.txt", FileErrorKind::kInUse);
  EXPECT_EQ(Run(), kRunFailed);
  EXPECT_EQ(env_.output(), kBanner +
                               "Loaded 1 cities to search.\r\n"
                               "Error: Could not load clsearch.txt\r\n"
                               "Reason: in use by another program\r\n");
}

TEST_F(RunDriverTest, NewEntriesAreWrittenMarkedAndTheViewerLaunchedAfterwards) {
  Lists("town\r\n", "bik,bike\r\n");
  env_.ScriptFeed({"town", "bik", "bike"},
                  {FetchResult::Items({Item("2026-12-05", "http://town.example/9.html", "Bike")})});
  env_.SetTime({2026, 12, 13, 9, 5, 7});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(env_.folder().Get(kReportFile),
            Report(Summary(1, "<p>1 search run.</p>\r\n", LocalTime{2026, 12, 13, 9, 5, 7}) +
                       News("town: bike (bik)",
                            "2026-12-05 <a href=\"http://town.example/9.html\">Bike</a>") +
                       "<h3>December 5, 2026</h3>\r\n"
                       "<ul>\r\n"
                       "<li>2026-12-05 <a href=\"http://town.example/9.html\">Bike</a>"
                       " <span class=\"from\">town: bike (bik)</span> <b>NEW</b></li>\r\n"
                       "</ul>\r\n",
                   1, LocalTime{2026, 12, 13, 9, 5, 7}));
  EXPECT_NE(env_.CallText().find("save trawlfeed.html, launch, unlock"), std::string::npos);

  // The next run knows the listing, and the mark is gone only when a later
  // run writes the report again.
  ScriptedEnv second;
  for (const auto& [name, bytes] : env_.folder().files()) second.folder().Put(name, bytes);
  second.ScriptFeed(
      {"town", "bik", "bike"},
      {FetchResult::Items({Item("2026-12-05", "http://town.example/9.html", "Bike"),
                           Item("2026-12-06", "http://town.example/10.html", "Lamp")})});
  EXPECT_EQ(RunDriver(second, second.folder()), 0);
  EXPECT_NE(second.output().find("Loaded old file with 1 lines.\r\n"), std::string::npos);
  EXPECT_NE(second.output().find("2 (1 new)\r\nFound 1 new items\r\n"), std::string::npos);
  const std::string report = second.folder().Get(kReportFile).value_or("");
  EXPECT_NE(
      report.find(
          "<li>2026-12-06 <a href=\"http://town.example/10.html\">Lamp</a>"
          " <span class=\"from\">town: bike (bik)</span> <b>NEW</b></li>\r\n"
          "</ul>\r\n<h3>December 5, 2026</h3>\r\n<ul>\r\n"
          "<li>2026-12-05 <a href=\"http://town.example/9.html\">Bike</a>"
          " <span class=\"from\">town: bike (bik)</span></li>\r\n"),
      std::string::npos);
}

// A viewer that cannot be started is one line after "Done!"; a desktop
// without an opener is passed over in silence. Neither changes the status.
TEST_F(RunDriverTest, AViewerThatCannotBeStartedIsOneLineAndKeepsTheStatus) {
  const struct {
    ViewerStart start;
    const char* tail;
  } kCases[] = {
      {{ViewerResult::kStarted, ""}, "Done!\r\n"},
      {{ViewerResult::kNoOpener, ""}, "Done!\r\n"},
      {{ViewerResult::kFailed, "no program is set to open this kind of file"},
       "Done!\r\nCould not open trawlfeed.html (no program is set to open this kind of "
       "file)\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tail);
    ScriptedEnv env;
    env.folder().Put("clcities.txt", "town\r\n");
    env.folder().Put("clsearch.txt", "bik,bike\r\n");
    env.ScriptFeed({"town", "bik", "bike"},
                   {FetchResult::Items({Item("2026-12-05", "http://town.example/9.html", "Bike")})});
    env.SetViewerStart(c.start);
    EXPECT_EQ(RunDriver(env, env.folder()), 0);
    const std::string& out = env.output();
    const std::string tail = c.tail;
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find("Could not open") != std::string::npos,
              c.start.result == ViewerResult::kFailed);
  }
}

// A bridge's listings whose dates move from run to run (stamped with each
// request's time, or undated and so dated the day they are seen): each is
// new once, under the day it was first seen, and a second run finds nothing
// new and leaves the report untouched.
TEST_F(RunDriverTest, BridgeListingsAreNewOnceWhateverTheirDates) {
  Lists("sfbay\r\n", "bik,bike\r\n");
  // Already in the report under an older day.
  env_.folder().Put(kReportFile,
                    "<h3>Trawlfeed build for 12-01-2026 at 10:00:00</h3>\r\n"
                    "<h3>December 1, 2026</h3>\r\n<ul>\r\n"
                    "<li>2026-12-01 <a href=\"http://sfbay.example/1.html\">Lamp</a></li>\r\n"
                    "</ul>\r\n");
  env_.ScriptFeed(
      {"sfbay", "bik", "bike"},
      {FetchResult::Items({Bridged("2026-12-13", "http://sfbay.example/1.html", "Lamp"),
                           Bridged("2026-12-13", "http://sfbay.example/2.html", "Bike")})});
  EXPECT_EQ(Run(), kRunEnded);
  EXPECT_NE(env_.output().find("   bike (bik): 2 (1 new)\r\nFound 1 new items\r\n"),
            std::string::npos)
      << env_.output();
  const std::string report = Report(
      Summary(2) +
      News("sfbay: bike (bik)", "2026-12-13 <a href=\"http://sfbay.example/2.html\">Bike</a>") +
      "<h3>December 13, 2026</h3>\r\n<ul>\r\n"
      "<li>2026-12-13 <a href=\"http://sfbay.example/2.html\">Bike</a>"
      " <span class=\"from\">sfbay: bike (bik)</span> <b>NEW</b></li>\r\n"
      "</ul>\r\n<h3>December 1, 2026</h3>\r\n<ul>\r\n"
      "<li>2026-12-01 <a href=\"http://sfbay.example/1.html\">Lamp</a></li>\r\n</ul>\r\n");
  EXPECT_EQ(env_.folder().Get(kReportFile), report);

  // The next day the same listings come with that day's date.
  ScriptedEnv second;
  for (const auto& [name, bytes] : env_.folder().files()) second.folder().Put(name, bytes);
  second.SetTime({2026, 12, 14, 9, 0, 0});
  second.ScriptFeed(
      {"sfbay", "bik", "bike"},
      {FetchResult::Items({Bridged("2026-12-14", "http://sfbay.example/2.html", "Bike"),
                           Bridged("2026-12-14", "http://sfbay.example/1.html", "Lamp")})});
  EXPECT_EQ(RunDriver(second, second.folder()), kRunEnded);
  EXPECT_NE(second.output().find("   bike (bik): 2 (0 new)\r\nFound 0 new items\r\n"
                                 "No changes... exiting\r\n"),
            std::string::npos)
      << second.output();
  EXPECT_EQ(second.folder().Get(kReportFile), report);
  EXPECT_EQ(second.CallText().find("save"), std::string::npos);
}

// With report_days the old days move to their monthly archives; the next
// run reads them back as memory, so a listing there is not new again.
TEST_F(RunDriverTest, ReportDaysMovesOldDaysToArchivesThatStayKnown) {
  Lists("town\r\n", "bik,bike\r\n");
  const std::string rack = "<li>2026-10-02 <a href=\"http://town.example/5.html\">Rack</a></li>";
  env_.folder().Put(kReportFile, kOldReport + "<h3>October 2, 2026</h3>\r\n<ul>\r\n" + rack +
                                     "\r\n</ul>\r\n");
  const FeedItem october = Item("2026-10-02", "http://town.example/5.html", "Rack");
  const FeedItem bell = Item("2026-10-01", "http://town.example/6.html", "Bell");
  env_.ScriptFeed({"town", "bik", "bike"}, {FetchResult::Items({bell})});
  RunOptions options;
  options.report_days = 30;
  EXPECT_EQ(RunDriver(env_, env_.folder(), options), kRunEnded);
  EXPECT_NE(env_.output().find("Loaded old file with 2 lines.\r\n"), std::string::npos);
  const std::optional<std::string> archive = env_.folder().Get("trawlfeed-2026-10.html");
  ASSERT_TRUE(archive.has_value());
  EXPECT_NE(archive->find(rack), std::string::npos);
  // Bell is new in this run: the report keeps it, whatever its date, until
  // a later run moves it; Rack is in its archive alone.
  const std::string report = env_.folder().Get(kReportFile).value_or("");
  EXPECT_NE(report.find("Bell</a> <span class=\"from\">town: bike (bik)</span> <b>NEW</b>"),
            std::string::npos);
  EXPECT_EQ(report.find("Rack"), std::string::npos);
  EXPECT_NE(report.find(ArchiveLinkLine("2026-10")), std::string::npos);

  ScriptedEnv second;
  for (const auto& [name, bytes] : env_.folder().files()) second.folder().Put(name, bytes);
  second.ScriptFeed({"town", "bik", "bike"}, {FetchResult::Items({october, bell})});
  EXPECT_EQ(RunDriver(second, second.folder(), options), kRunEnded);
  EXPECT_NE(second.output().find("Loaded old file with 2 lines.\r\n"
                                 "Loaded 1 lines from 1 archive.\r\n"),
            std::string::npos)
      << second.output();
  EXPECT_NE(second.output().find("   bike (bik): 2 (0 new)\r\nFound 0 new items\r\n"),
            std::string::npos)
      << second.output();
}

// With report_days every archive that the report's old days would move to
// is tried before the first feed, the one the report links and only adds
// to as well as a new one; the line names it and the folder is left as it
// was. An archive that takes nothing is not tried, nor is the month of a
// date that is no day of the calendar, which stays in the report. A save
// that fails only after the pass names its archive too.
TEST_F(RunDriverTest, AnArchiveThatCannotBeSavedIsFoundBeforeTheFirstFeed) {
  constexpr LocalTime kOctober{2026, 10, 20, 9, 0, 0};
  auto li = [](std::string_view date, std::string_view n) {
    return std::string(date) + " <a href=\"http://town.example/" + std::string(n) +
           ".html\">Listing " + std::string(n) + "</a>";
  };
  const std::string november = li("2026-11-05", "2");
  const std::string september = li("2026-09-10", "5");
  const std::string report =
      "<h3>Trawlfeed build for 12-12-2026 at 10:00:00</h3>\r\n<ul>\r\n<li>" +
      li("2026-12-13", "1") + "</li>\r\n<li>" + november + "</li>\r\n<li>" +
      li("2026-10-02", "3") + "</li>\r\n<li>" + li("2026-02-30", "4") + "</li>\r\n</ul>\r\n" +
      ReportFoot({"2026-11", "2026-09"});
  const Files before = {
      {"clcities.txt", "town\r\n"},
      {"clsearch.txt", "bik,bike\r\n"},
      {std::string(kReportFile), report},
      {"trawlfeed-2026-11.html",
       ReportText(std::vector<std::string_view>{november}, BuildHeading(kOctober, kOctober),
                  "November 2026 - Trawlfeed archive")},
      {"trawlfeed-2026-09.html",
       ReportText(std::vector<std::string_view>{september}, BuildHeading(kOctober, kOctober),
                  "September 2026 - Trawlfeed archive")},
  };
  const std::string kFound = "Found 1 new items\r\n";
  const struct {
    const char* name;
    std::function<void(ScriptedFolder&)> fault;
    int status;
    std::string end;  // of the output
  } cases[] = {
      {"read-only archive of a month not yet archived",
       [](ScriptedFolder& f) { f.FailSave("trawlfeed-2026-10.html"); }, kRunFailed,
       "Loaded 2 lines from 2 archives.\r\n"
       "Error: Could not write trawlfeed-2026-10.html (permission denied)\r\n"},
      {"a folder in place of a linked archive that the run adds to",
       [](ScriptedFolder& f) { f.FailSave("trawlfeed-2026-11.html", FileErrorKind::kIsFolder); },
       kRunFailed,
       "Loaded 2 lines from 2 archives.\r\n"
       "Error: Could not write trawlfeed-2026-11.html (is a folder)\r\n"},
      {"read-only archive that takes nothing",
       [](ScriptedFolder& f) { f.FailSave("trawlfeed-2026-09.html"); }, kRunEnded,
       kFound + "New file outputted [trawlfeed.html]\r\nDone!\r\n"},
      {"read-only archive of a date that is no day",
       [](ScriptedFolder& f) { f.FailSave("trawlfeed-2026-02.html"); }, kRunEnded,
       kFound + "New file outputted [trawlfeed.html]\r\nDone!\r\n"},
      {"archive save failing after the pass",
       [](ScriptedFolder& f) { f.FailSaveAfterProbe("trawlfeed-2026-10.html"); }, kRunFailed,
       kFound + "Error: Could not write trawlfeed-2026-10.html (disk full)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    for (const auto& [name, bytes] : before) env.folder().Put(name, bytes);
    c.fault(env.folder());
    const FeedItem bike = Item("2026-12-13", "http://town.example/9.html", "Bike");
    env.ScriptFeed({"town", "bik", "bike"}, {FetchResult::Items({bike})});
    RunOptions options;
    options.report_days = 30;
    options.open_report = false;
    EXPECT_EQ(RunDriver(env, env.folder(), options), c.status);
    EXPECT_EQ(LastLinesLike(env.output(), c.end), c.end);
    // Found before the pass: no feed was asked for and nothing changed.
    const bool before_feed = c.end.find("Found") == std::string::npos;
    EXPECT_EQ(env.CallText().find("fetch") == std::string::npos, before_feed) << env.CallText();
    if (before_feed) {
      EXPECT_EQ(env.folder().files(), before);
    }
    if (c.status == kRunFailed) {
      EXPECT_EQ(env.folder().Get(kReportFile), report);
      EXPECT_FALSE(env.folder().locked());
    } else {
      const std::string saved = env.folder().Get(kReportFile).value_or("");
      EXPECT_NE(saved.find(li("2026-02-30", "4")), std::string::npos);
      EXPECT_EQ(saved.find(li("2026-10-02", "3")), std::string::npos);
      EXPECT_EQ(env.folder().Get("trawlfeed-2026-02.html"), std::nullopt);
    }
  }
}

// The service's own listings keep the exact rule: a date that moved makes
// the listing new again.
TEST_F(RunDriverTest, TheServicesListingsAreKnownByTheirWholeEntry) {
  Lists("sfbay\r\n", "bik,bike\r\n");
  env_.folder().Put(kReportFile,
                    "<h3>Trawlfeed build for 12-01-2026 at 10:00:00</h3>\r\n"
                    "<h3>December 1, 2026</h3>\r\n<ul>\r\n"
                    "<li>2026-12-01 <a href=\"http://sfbay.example/1.html\">Lamp</a></li>\r\n"
                    "</ul>\r\n");
  env_.ScriptFeed(
      {"sfbay", "bik", "bike"},
      {FetchResult::Items({Item("2026-12-13", "http://sfbay.example/1.html", "Lamp")})});
  EXPECT_EQ(Run(), kRunEnded);
  EXPECT_NE(env_.output().find("   bike (bik): 1 (1 new)\r\n"), std::string::npos);
}

// An earlier version's report (no head, entries without fields) is read
// and rewritten: its entries are kept byte for byte and none is new again
// when the same feed serves it; new entries show their price, place, city
// and search; and however many runs follow, the head stands once.
TEST_F(RunDriverTest, AnEarlierReportIsKeptAndTheHeadWrittenOnce) {
  Lists("sfbay\r\n", "bia,fixie\r\n");
  const std::string old_items =
      "<li>2026-12-01 <a href=\"http://sfbay.example/1.html\">Lamp &amp; shade</a></li>\r\n"
      "<li>2026-12-01 <a href=\"http://sfbay.example/0.html\">Desk</a> <b>NEW</b></li>\r\n";
  env_.folder().Put(kReportFile, "<h3>Trawlfeed build for 12-01-2026 at 10:00:00</h3>\r\n"
                                 "<h3>December 1, 2026</h3>\r\n<ul>\r\n" +
                                     old_items + "</ul>\r\n");
  FeedItem fixie = Item("2026-12-13", "http://sfbay.example/2.html", "Fixie");
  fixie.price = "$350";
  fixie.place = "oakland";
  env_.ScriptFeed({"sfbay", "bia", "fixie"},
                  {FetchResult::Items({Item("2026-12-01", "http://sfbay.example/1.html",
                                            "Lamp &amp; shade"),
                                       fixie, Item("2026-12-01", "http://sfbay.example/0.html",
                                                   "Desk")})});
  EXPECT_EQ(Run(), kRunEnded);
  EXPECT_NE(env_.output().find("   fixie (bia): 3 (1 new)\r\n"), std::string::npos);
  const std::string fixie_entry =
      "2026-12-13 <a href=\"http://sfbay.example/2.html\">Fixie</a>"
      " <span class=\"price\">$350</span> <span class=\"place\">oakland</span>"
      " <span class=\"from\">sfbay: fixie (bia)</span>";
  const std::string old_unmarked =
      "<li>2026-12-01 <a href=\"http://sfbay.example/1.html\">Lamp &amp; shade</a></li>\r\n"
      "<li>2026-12-01 <a href=\"http://sfbay.example/0.html\">Desk</a></li>\r\n";
  EXPECT_EQ(env_.folder().Get(kReportFile),
            Report(Summary(3) +
                       News("sfbay: fixie (bia)",
                            "2026-12-13 <a href=\"http://sfbay.example/2.html\">Fixie</a>"
                            " <span class=\"price\">$350</span>"
                            " <span class=\"place\">oakland</span>") +
                       "<h3>December 13, 2026</h3>\r\n<ul>\r\n<li>" + fixie_entry +
                   " <b>NEW</b></li>\r\n</ul>\r\n<h3>December 1, 2026</h3>\r\n<ul>\r\n" +
                   old_unmarked + "</ul>\r\n"));

  // Two more runs over the written report: the same listings again, now
  // from another city's feed, and one new listing each time.
  for (int run = 1; run <= 2; ++run) {
    ScriptedEnv next;
    for (const auto& [name, bytes] : env_.folder().files()) next.folder().Put(name, bytes);
    next.folder().Put("clcities.txt", "oakland\r\n");
    FeedItem other_fixie = fixie;
    other_fixie.price = "$300";
    next.ScriptFeed({"oakland", "bia", "fixie"},
                    {FetchResult::Items(
                        {other_fixie,
                         Item("2026-12-01", "http://sfbay.example/0.html", "Desk"),
                         Item("2026-12-1" + std::to_string(run + 3),
                              "http://sfbay.example/" + std::to_string(run + 2) + ".html",
                              "Bell")})});
    EXPECT_EQ(RunDriver(next, next.folder()), kRunEnded);
    EXPECT_NE(next.output().find("   fixie (bia): 3 (1 new)\r\n"), std::string::npos)
        << next.output();
    const std::string report = next.folder().Get(kReportFile).value_or("");
    size_t heads = 0;
    for (size_t at = report.find("<!DOCTYPE html>"); at != std::string::npos;
         at = report.find("<!DOCTYPE html>", at + 1)) {
      ++heads;
    }
    EXPECT_EQ(heads, 1u);
    EXPECT_EQ(report.find("<!DOCTYPE html>"), 0u);
    EXPECT_NE(report.find("<li>" + fixie_entry + "</li>\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find(old_unmarked), std::string::npos);
    EXPECT_NE(report.find("Bell</a> <span class=\"from\">oakland: fixie (bia)</span> <b>NEW</b>"),
              std::string::npos);
    EXPECT_EQ(report.substr(report.size() - kReportTail.size()), kReportTail);
    env_.folder().Put(kReportFile, report);
  }
}

// Notifications go out once the report is saved (after the viewer's
// launch), carry every new listing with its fields, and a failure is its
// line at the end and exit status 2; nothing is sent without new listings
// (unless failed searches are asked about), or after a stop request.
TEST(RunDriverNotifyTest, WhenARunNotifiesAndWhatItSends) {
  const std::vector<FeedItem> kTwo = {
      FeedItem("Bike", "http://town.example/2.html", "2026-12-13", ItemIdentity::kWholeEntry,
               "$350", "oakland"),
      FeedItem("Lamp", "http://town.example/3.html", "2026-12-12")};
  const struct {
    const char* name;
    NotifyWhen when;
    // city2's feed fails, but for the failed address's case, which has
    // town alone: its status 2 is the notification's.
    std::vector<FetchResult> town;
    bool stop;
    std::vector<std::string> failures;
    int status;
    int notices;
    const char* tail;
  } kCases[] = {
      {"new listings", NotifyWhen::kNewListings, {FetchResult::Items(kTwo)}, false, {}, 2, 1,
       "Done!\r\n"},
      {"not asked", NotifyWhen::kNever, {FetchResult::Items(kTwo)}, false, {}, 2, 0,
       "Done!\r\n"},
      {"nothing new", NotifyWhen::kNewListings, {FetchResult::Empty()}, false, {}, 2, 0,
       "No changes... exiting\r\n"},
      {"failures asked", NotifyWhen::kNewOrFailed, {FetchResult::Empty()}, false, {}, 2, 1,
       "No changes... exiting\r\n"},
      {"a stop", NotifyWhen::kNewListings, {FetchResult::Items(kTwo)}, true, {}, 130, 0,
       "Done!\r\n"},
      {"a failed address", NotifyWhen::kNewListings, {FetchResult::Items(kTwo)}, false,
       {"Could not notify ntfys://u:***@h/t (could not connect)"}, 2, 1,
       "Done!\r\nCould not notify ntfys://u:***@h/t (could not connect)\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv env;
    env.folder().Put("clcities.txt", c.failures.empty() ? "town\r\ncity2\r\n" : "town\r\n");
    env.folder().Put("clsearch.txt", "bik,bike\r\n");
    env.ScriptFeed({"town", "bik", "bike"}, c.town);
    env.SetNotify(c.when, c.failures);
    // Ctrl+C during the second city's feed, after town's listings.
    if (c.stop) env.ScriptFeed({"city2", "bik", "bike"}, {FetchResult::StopSignal()});
    EXPECT_EQ(RunDriver(env, env.folder()), c.status);
    const std::string& out = env.output();
    ASSERT_GE(out.size(), std::string(c.tail).size());
    EXPECT_EQ(out.substr(out.size() - std::string(c.tail).size()), c.tail);
    ASSERT_EQ(env.notices().size(), static_cast<size_t>(c.notices));
    if (c.notices == 0) continue;
    const Notice& notice = env.notices()[0];
    if (c.when == NotifyWhen::kNewOrFailed) {
      EXPECT_TRUE(notice.listings.empty());
      EXPECT_EQ(notice.failed_searches, 1);
      EXPECT_EQ(notice.failures, std::vector<std::string>{"city2: bike (bik): Failed (no answer)"});
      // The folder held no report, and a run that found nothing wrote none.
      EXPECT_EQ(notice.report, "");
      continue;
    }
    EXPECT_EQ(notice.report, "trawlfeed.html");
    EXPECT_TRUE(notice.failures.empty());
    EXPECT_EQ(notice.failed_searches, 0);
    ASSERT_EQ(notice.listings.size(), 2u);
    const Listing& bike = notice.listings[0];
    EXPECT_EQ(bike.title, "Bike");
    EXPECT_EQ(bike.link, "http://town.example/2.html");
    EXPECT_EQ(bike.date, "2026-12-13");
    EXPECT_EQ(bike.price, "$350");
    EXPECT_EQ(bike.place, "oakland");
    EXPECT_EQ(bike.search.city, "town");
    EXPECT_EQ(bike.search.line->query, "bike");
    EXPECT_EQ(bike.search.line->category, "bik");
    EXPECT_NE(env.CallText().find("save trawlfeed.html, launch, notify 2, unlock"),
              std::string::npos)
        << env.CallText();
  }
}

// Escape ends the pass, not the notifications: what was found is sent.
TEST(RunDriverNotifyTest, AfterEscapeTheListingsFoundAreSent) {
  ScriptedEnv env;
  env.folder().Put("clcities.txt", "town\r\ncity2\r\n");
  env.folder().Put("clsearch.txt", "bik,bike\r\n");
  env.ScriptFeed({"town", "bik", "bike"},
                 {FetchResult::Items(
                     {FeedItem("Bike", "http://town.example/2.html", "2026-12-13")})});
  // town's poll, then Escape at city2's.
  env.ScriptKeys({"", kEscape});
  env.SetNotify(NotifyWhen::kNewListings);
  EXPECT_EQ(RunDriver(env, env.folder()), 0);
  EXPECT_NE(env.output().find("   bike (bik): Aborted\r\n"), std::string::npos);
  ASSERT_EQ(env.notices().size(), 1u);
  EXPECT_EQ(env.notices()[0].listings.size(), 1u);
}

// A notice of failures names each failed search as the report would, and
// the block; it names the report only when there is one, for a run that
// found nothing writes none.
TEST(RunDriverNotifyTest, AFailuresNoticeNamesEachFailureTheBlockAndAReportThatExists) {
  for (const bool report_before : {true, false}) {
    SCOPED_TRACE(report_before ? "a report before" : "no report");
    ScriptedEnv env;
    std::string cities;
    for (int i = 1; i <= 14; ++i) cities += "c" + std::to_string(i) + "\r\n";
    env.folder().Put("clcities.txt", cities);
    env.folder().Put("clsearch.txt", "bik,bike\r\n");
    if (report_before) env.folder().Put(kReportFile, kOldReport);
    for (int i = 1; i <= 12; ++i) {
      env.ScriptFeed({"c" + std::to_string(i), "bik", "bike"}, {FetchResult::Http(403)});
    }
    env.ScriptFeed({"c13", "bik", "bike"}, {FetchResult::Failed(FailureKind::kBlocked)});
    env.ScriptFeed({"c14", "bik", "bike"}, {FetchResult::Empty()});
    env.SetNotify(NotifyWhen::kNewOrFailed);
    EXPECT_EQ(RunDriver(env, env.folder()), kRunEndedWithFailedFeeds);
    EXPECT_EQ(env.CallText().find("fetch c14"), std::string::npos);
    ASSERT_EQ(env.notices().size(), 1u);
    const Notice& notice = env.notices()[0];
    EXPECT_EQ(notice.failed_searches, 13);
    ASSERT_EQ(notice.failures.size(), 13u);
    EXPECT_EQ(notice.failures[0], "c1: bike (bik): Failed (HTTP 403)");
    EXPECT_EQ(notice.failures[12], "c13: bike (bik): Failed (blocked by Craigslist)");
    EXPECT_EQ(notice.stopped, "Stopped early: blocked by Craigslist; 1 of 14 searches not run.");
    EXPECT_EQ(notice.report, report_before ? "trawlfeed.html" : "");
    const std::string message = NoticeMessage(notice);
    EXPECT_NE(message.find("c10: bike (bik): Failed (HTTP 403)\nand 3 more\n"
                           "Stopped early: blocked by Craigslist; 1 of 14 searches not run."),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("trawlfeed.html") != std::string::npos, report_before) << message;
  }
}

}  // namespace
}  // namespace trawlfeed
