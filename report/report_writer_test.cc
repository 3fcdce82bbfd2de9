#include "report/report_writer.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/file_replace.h"
#include "base/sys/work_folder.h"
#include "report/history_reader.h"
#include "testing/scoped_dir.h"
#include "testing/scripted_folder.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kHeading = "<h3>Trawlfeed build for 05-12-2009 at 14:03:27</h3>";
constexpr std::string_view kTitle = "Trawlfeed report, 05-12-2009 at 14:03:27, 2 new";

// A whole report around `body`: the head, the build heading, `body`, the
// tail.
std::string Report(std::string_view body) {
  return ReportHead(kTitle) + std::string(kHeading) + "\r\n" + std::string(body) +
         std::string(kReportTail);
}

// A run whose searches are not told: its report's summary says nothing of
// them, and it has no part of new listings.
const SearchTally kNoSearches;

// A whole report written by WriteReport for kNoSearches: `body` after the
// summary.
std::string Written(std::string_view body, size_t new_count, size_t total) {
  return Report(ReportSummary(kNoSearches, new_count, total) + std::string(body));
}

std::vector<std::string> Entries(const ReportHistory& history) {
  return std::vector<std::string>(history.entries().begin(), history.entries().end());
}

std::string Entry(std::string_view date, std::string_view link, std::string_view title) {
  return std::string(date) + " <a href=\"" + std::string(link) + "\">" + std::string(title) +
         "</a>";
}

std::string ReportBytes() { return ReadFileBytes(std::string(kReportFile)); }

TEST(SortEntriesTest, DescendingByUnsignedBytesWithPrefixesSmaller) {
  std::vector<std::string> list = {"ab", "a", "b", "a\xE9", "az", "", "B"};
  SortEntries(list);
  // 0xE9 is above 'z'; "a" is the beginning of "ab" and so the smaller.
  const std::vector<std::string> want = {"b", "a\xE9", "az", "ab", "a", "B", ""};
  EXPECT_EQ(list, want);
}

TEST(MonthNameTest, NamesOneToTwelveAndErrorElse) {
  EXPECT_EQ(MonthName(1), "January");
  EXPECT_EQ(MonthName(5), "May");
  EXPECT_EQ(MonthName(9), "September");
  EXPECT_EQ(MonthName(12), "December");
  for (int n : {0, 13, -1, 2147483647, -2147483647 - 1}) {
    EXPECT_EQ(MonthName(n), "Error") << n;
  }
}

TEST(BuildHeadingTest, MonthDayYearAndTimeWithLeadingZeros) {
  const LocalTime date{2009, 5, 12, 0, 0, 0};
  const LocalTime time{0, 0, 0, 4, 3, 7};
  EXPECT_EQ(MonthDayYearText(date), "05-12-2009");
  EXPECT_EQ(TimeText(time), "04:03:07");
  EXPECT_EQ(BuildHeading(date, time), "<h3>Trawlfeed build for 05-12-2009 at 04:03:07</h3>");
  EXPECT_EQ(MonthDayYearText(LocalTime{987, 12, 31, 0, 0, 0}), "12-31-0987");
  EXPECT_EQ(TimeText(LocalTime{0, 0, 0, 23, 59, 59}), "23:59:59");
}

TEST(DayHeadingTest, ReadsYearMonthAndDayFromTheDateText) {
  struct Case {
    std::string_view entry;
    std::string_view want;
  };
  const Case cases[] = {
      {"2009-05-11 <a href=\"u\">t</a>", "<h3>May 11, 2009</h3>"},
      {"2009-05-05 <a", "<h3>May 5, 2009</h3>"},  // no leading zero
      {"2009-01-31", "<h3>January 31, 2009</h3>"},
      {"2009-12-01", "<h3>December 1, 2009</h3>"},
      {"2009-13-01", "<h3>Error 1, 2009</h3>"},
      {"2009-00-01", "<h3>Error 1, 2009</h3>"},
      {"2009--1-01", "<h3>Error 1, 2009</h3>"},
      {"2009-xx-yy", "<h3>Error 0, 2009</h3>"},  // no digits give 0
      {"2009-1x-9z", "<h3>January 9, 2009</h3>"},
      // .5 rounds to the even 0, which names no month; the day is not
      // rounded at all.
      {"2009-.5-.5", "<h3>Error .5, 2009</h3>"},
      {"2009-05--5", "<h3>May -5, 2009</h3>"},
      {"2009-05-1", "<h3>May 1, 2009</h3>"},
      // An empty date text: the entry starts with its anchor.
      {" <a href=\"u\">t</a>", "<h3>Error 0,  <a </h3>"},
      {"", "<h3>Error 0, </h3>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(DayHeading(c.entry), c.want);
  }
}

TEST(ReportTextTest, GroupsByTheTenCharacterDayKey) {
  // The first two read as the same date but differ in character 5, so they
  // stand in two groups under the same heading.
  const std::vector<std::string_view> entries = {"2009/05/11 b", "2009-05-11 b", "2009-05-11 a",
                                                 "2009-05-01 c"};
  const std::vector<std::string> lines = {
      "<h3>May 11, 2009</h3>",
      "<ul>",
      "<li>2009/05/11 b</li>",
      "</ul>",
      "<h3>May 11, 2009</h3>",
      "<ul>",
      "<li>2009-05-11 b</li>",
      "<li>2009-05-11 a</li>",
      "</ul>",
      "<h3>May 1, 2009</h3>",
      "<ul>",
      "<li>2009-05-01 c</li>",
      "</ul>",
  };
  std::string body;
  for (const std::string& line : lines) body += line + "\r\n";
  EXPECT_EQ(ReportText(entries, kHeading, kTitle), Report(body));
}

// A large report is saved in pieces of whole lines, none much larger than
// ReportPieces::kPieceSize, that together are the report line for line:
// a day group, and a long entry, may span two pieces.
TEST(ReportPiecesTest, ALargeReportComesInPiecesOfWholeLines) {
  std::vector<std::string> old_entries;
  std::string body;
  const std::string long_title(ReportPieces::kPieceSize / 3, 't');
  for (int day = 28; day >= 1; --day) {
    const std::string date = "2009-05-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    body += "<h3>May " + std::to_string(day) + ", 2009</h3>\r\n<ul>\r\n";
    for (int i = 999; i >= 100; --i) {
      const std::string title = day == 14 && i == 500 ? long_title : "bike " + std::to_string(i);
      old_entries.push_back(Entry(date, "u/" + std::to_string(i), title));
      body += "<li>" + old_entries.back() + "</li>\r\n";
    }
    body += "</ul>\r\n";
  }
  ScriptedFolder folder;
  const ReportHistory history(old_entries);
  // The one new entry is the first of the oldest day.
  const std::string new_entry = Entry("2009-05-01", "u/999x", "new");
  const size_t at = body.find("<li>2009-05-01 ");
  body.insert(at, "<li>" + new_entry + std::string(kNewMark) + "</li>\r\n");
  ASSERT_TRUE(WriteReport(folder, history, {new_entry}, kNoSearches, kHeading, kTitle).ok());

  EXPECT_EQ(folder.Get(kReportFile), Written(body, 1, old_entries.size() + 1));
  EXPECT_GT(folder.last_save_pieces(), body.size() / ReportPieces::kPieceSize);
  EXPECT_LE(folder.last_save_largest_piece(), ReportPieces::kPieceSize + long_title.size() + 64);

  // Each piece ends with a line end.
  const std::vector<std::string_view> views(history.entries().begin(), history.entries().end());
  ReportPieces pieces(views, kHeading, kTitle);
  std::string joined;
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
    joined += piece;
  }
  EXPECT_EQ(pieces.Next(), "");
  EXPECT_EQ(joined, ReportText(views, kHeading, kTitle));
}

// An empty list of entries still makes a whole report: the head, one
// empty group and the tail.
TEST(ReportPiecesTest, NoEntriesGiveOnePiece) {
  const std::vector<std::string_view> none;
  ReportPieces pieces(none, kHeading, kTitle);
  EXPECT_EQ(pieces.Next(), Report(DayHeading("") + "\r\n<ul>\r\n</ul>\r\n"));
  EXPECT_EQ(pieces.Next(), "");
}

// The news first, so that a browser's narrow tab still shows it.
TEST(ReportTitleTest, StartsWithHowManyAreNewThenSaysWhen) {
  const LocalTime date{2026, 12, 3, 0, 0, 0};
  const LocalTime time{0, 0, 0, 9, 5, 7};
  EXPECT_EQ(ReportTitle(date, time, 3), "3 new listings - Trawlfeed, 12-03-2026 09:05");
  EXPECT_EQ(ReportTitle(date, time, 1), "1 new listing - Trawlfeed, 12-03-2026 09:05");
  EXPECT_EQ(ReportTitle(LocalTime{2026, 12, 14, 0, 0, 0}, LocalTime{0, 0, 0, 14, 3, 59}, 1234567),
            "1,234,567 new listings - Trawlfeed, 12-14-2026 14:03");
  // The date of one reading of the clock, the time of the other.
  EXPECT_EQ(RunTimeText(date, time), "12-03-2026 09:05");
}

// The head makes the report a whole document that opens the same from any
// folder and offline: its character set, its title, its own style, and
// nothing that runs or is fetched.
TEST(ReportHeadTest, DeclaresUtf8AndTitleAndNeedsNothingFromElsewhere) {
  const std::string head = ReportHead(kTitle);
  EXPECT_EQ(head.rfind("<!DOCTYPE html>\r\n", 0), 0u);
  EXPECT_NE(head.find("\r\n<meta charset=\"utf-8\">\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\n<title>" + std::string(kTitle) + "</title>\r\n"), std::string::npos);
  EXPECT_NE(head.find("<style>"), std::string::npos);
  EXPECT_EQ(head.substr(head.size() - 8), "<body>\r\n");
  for (std::string_view outside :
       {"<script", "src=", "href=", "url(", "@import", "<link", "<li>"}) {
    EXPECT_EQ(head.find(outside), std::string::npos) << outside;
  }
  // Every line ends in CR LF, and none gives an entry when read back.
  for (size_t start = 0; start < head.size();) {
    const size_t end = head.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    start = end + 2;
  }
  ScriptedFolder head_only;
  head_only.Put(kReportFile, head);
  ReportHistory read_back;
  EXPECT_EQ(ReadReportHistory(head_only, read_back).status, HistoryRead::kRead);
  EXPECT_TRUE(read_back.empty());
}

TEST(ReportSummaryTest, CountsTheNewAndTheSearchesAndNamesEachFailure) {
  struct Case {
    const char* name;
    SearchTally tally;
    size_t new_count;
    size_t total;
    std::vector<std::string> want;
    const char* when = "";
  };
  // The search's words and the reason are shown as text, never as markup.
  const SearchLine bike{"sss", "<li>bike"};
  const SearchLine colours{"bik", "red & blue"};
  const SearchLine lamp{"sss", "lamp"};
  const FailedSearch failed{{"sfbay", bike}, "HTTP 503"};
  const FailedSearch unreachable{{"akron", colours}, "no answer"};
  const Case cases[] = {
      {"every search read",
       {12, 12, {}, {}, false},
       3,
       1234,
       {"<p><strong>3 new listings</strong>, 1,234 in this report.</p>",
        "<p>12 searches run.</p>"}},
      {"one of each",
       {1, 1, {}, {}, false},
       1,
       1,
       {"<p><strong>1 new listing</strong>, 1 in this report.</p>", "<p>1 search run.</p>"}},
      {"failures, then stopped early",
       {12, 7, {failed, unreachable}, {}, true},
       2,
       40,
       {"<p><strong>2 new listings</strong>, 40 in this report.</p>", "<p>7 searches run.</p>",
        "<p class=\"failed\">2 of 12 searches failed.</p>",
        "<p class=\"failed\">sfbay: &lt;li&gt;bike (sss): Failed (HTTP 503)</p>",
        "<p class=\"failed\">akron: red & blue (bik): Failed (no answer)</p>",
        "<p class=\"stopped\">Stopped early: 5 of 12 searches not run.</p>"}},
      // The run's time says which run the summary tells of; a block is the
      // stopped line.
      {"blocked, with the run's time",
       {20, 8, {{{"sfbay", lamp}, "blocked by Craigslist"}}, {}, false, true},
       1,
       9,
       {"<p>This run, 12-14-2026 14:03: <strong>1 new listing</strong>, 9 in this report.</p>",
        "<p>8 searches run.</p>", "<p class=\"failed\">1 of 20 searches failed.</p>",
        "<p class=\"failed\">sfbay: lamp (sss): Failed (blocked by Craigslist)</p>",
        "<p class=\"stopped\">Stopped early: blocked by Craigslist; 12 of 20 searches not "
        "run.</p>"},
       "12-14-2026 14:03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string want = "<div class=\"summary\">\r\n";
    for (const std::string& line : c.want) want += line + "\r\n";
    want += "</div>\r\n";
    const std::string summary = ReportSummary(c.tally, c.new_count, c.total, c.when);
    EXPECT_EQ(summary, want);
    EXPECT_EQ(summary.find("<li>"), std::string::npos);
  }
}

// An entry of a run's feed: its identity and its fields.
std::string FieldsEntry(std::string_view date, std::string_view link, std::string_view title,
                        const EntryFields& fields) {
  std::string entry = Entry(date, link, title);
  AppendEntryFields(fields, entry);
  return entry;
}

// The run's new listings stand on top, grouped by the search that found
// them, in the order found, each line marked at its start and without its
// where-from (its heading gives it); every listing still stands once in its
// day, marked. Reading the report back gives each listing once, the days'
// entries alone.
TEST(ReportNewsTest, NewListingsOnTopByTheirSearchAndOnceEachWhenReadBack) {
  const SearchLine bike{"bia", "bike"};
  const SearchLine lamp{"sss", "lamp"};
  const FeedSearch bikes{"sfbay", bike};
  const FeedSearch lamps{"akron", lamp};
  const std::string old_entry = Entry("2009-05-11", "u/2", "Old");
  const std::vector<std::string> new_entries = {
      FieldsEntry("2009-05-11", "u/3", "Fixie", {"$350", "oakland", "sfbay", "bike", "bia"}),
      FieldsEntry("2009-05-10", "u/1", "Cruiser", {"", "", "sfbay", "bike", "bia"}),
      FieldsEntry("2009-05-11", "u/9", "Lamp", {"$5", "", "akron", "lamp", "sss"}),
  };
  SearchTally tally{2, 2, {}, {{bikes, 2}, {lamps, 1}}, false};
  ScriptedFolder folder;
  const ReportHistory history(std::vector<std::string>{old_entry});
  ASSERT_TRUE(WriteReport(folder, history, new_entries, tally, kHeading, kTitle).ok());

  const std::string news =
      "<div class=\"news\">\r\n"
      "<h4>sfbay: bike (bia)</h4>\r\n"
      "<p><b>NEW</b> 2009-05-11 <a href=\"u/3\">Fixie</a> <span class=\"price\">$350</span>"
      " <span class=\"place\">oakland</span></p>\r\n"
      "<p><b>NEW</b> 2009-05-10 <a href=\"u/1\">Cruiser</a></p>\r\n"
      "<h4>akron: lamp (sss)</h4>\r\n"
      "<p><b>NEW</b> 2009-05-11 <a href=\"u/9\">Lamp</a>"
      " <span class=\"price\">$5</span></p>\r\n"
      "</div>\r\n";
  const std::string days = "<h3>May 11, 2009</h3>\r\n<ul>\r\n<li>" + new_entries[2] +
                           " <b>NEW</b></li>\r\n<li>" + new_entries[0] +
                           " <b>NEW</b></li>\r\n<li>" + old_entry +
                           "</li>\r\n</ul>\r\n<h3>May 10, 2009</h3>\r\n<ul>\r\n<li>" +
                           new_entries[1] + " <b>NEW</b></li>\r\n</ul>\r\n";
  EXPECT_EQ(folder.Get(kReportFile), Report(ReportSummary(tally, 3, 4) + news + days));

  ReportHistory read_back;
  ASSERT_EQ(ReadReportHistory(folder, read_back).status, HistoryRead::kRead);
  EXPECT_EQ(Entries(read_back),
            (std::vector<std::string>{new_entries[2], new_entries[0], old_entry, new_entries[1]}));
  // The same entries as a report of the days alone.
  ScriptedFolder days_alone;
  days_alone.Put(kReportFile, Report(days));
  ReportHistory read_days;
  ASSERT_EQ(ReadReportHistory(days_alone, read_days).status, HistoryRead::kRead);
  EXPECT_EQ(Entries(read_days), Entries(read_back));
}

// Many new listings make a news part of several pieces, each of whole
// lines; the report read back still holds each listing once.
TEST(ReportNewsTest, ALargeNewsPartComesInPiecesOfWholeLines) {
  SearchTally tally;
  std::vector<std::string> new_entries;
  const SearchLine line{"sss", "q"};
  const std::string cities[] = {"city0", "city1", "city2"};
  for (int search = 0; search < 3; ++search) {
    const FeedSearch feed{cities[search], line};
    for (int i = 0; i < 2000; ++i) {
      new_entries.push_back(FieldsEntry("2009-05-11", "u/" + std::to_string(search * 10000 + i),
                                        std::string(150, 'a' + search),
                                        {"$1", "", feed.city, line.query, line.category}));
    }
    tally.found.push_back({feed, 2000});
  }
  tally.planned = tally.run = 3;
  ScriptedFolder folder;
  const ReportHistory history;
  ASSERT_TRUE(WriteReport(folder, history, new_entries, tally, kHeading, kTitle).ok());
  EXPECT_GT(folder.last_save_pieces(), 4u);

  const std::string report = *folder.Get(kReportFile);
  size_t headings = 0;
  for (size_t at = report.find("<h4>"); at != std::string::npos; at = report.find("<h4>", at + 1)) {
    ++headings;
  }
  EXPECT_EQ(headings, 3u);
  size_t news_lines = 0;
  for (size_t at = report.find("<p><b>NEW</b> 2009-05-11 <a href=\"u/"); at != std::string::npos;
       at = report.find("<p><b>NEW</b> ", at + 1)) {
    ++news_lines;
  }
  EXPECT_EQ(news_lines, new_entries.size());
  ReportHistory read_back;
  ASSERT_EQ(ReadReportHistory(folder, read_back).status, HistoryRead::kRead);
  EXPECT_EQ(read_back.size(), new_entries.size());

  // Each piece ends with a line end.
  const ReportNews news{tally, new_entries};
  ReportPieces pieces({}, kHeading, kTitle, &news);
  std::string joined;
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
    EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
    joined += piece;
  }
  EXPECT_EQ(joined, ReportText({}, kHeading, kTitle, &news));
  EXPECT_NE(joined.find("</div>\r\n" + DayHeading("") + "\r\n<ul>\r\n</ul>\r\n"),
            std::string::npos);
}

// Real files in a temporary folder.
class ReportWriterTest : public testing::Test {
 protected:
  ScopedWorkDir dir_;
  SystemWorkFolder folder_;
};

TEST_F(ReportWriterTest, OneNewEntryGivesAFiveLineReport) {
  const std::string entry = Entry("2009-05-11", "http://x/1.html", "Bike");
  const ReportHistory history;
  EXPECT_TRUE(WriteReport(folder_, history, {entry}, kNoSearches, kHeading, kTitle).ok());
  EXPECT_EQ(ReportBytes(), Written("<h3>May 11, 2009</h3>\r\n"
                                   "<ul>\r\n"
                                   "<li>2009-05-11 <a href=\"http://x/1.html\">Bike</a>"
                                   " <b>NEW</b></li>\r\n"
                                   "</ul>\r\n",
                                   1, 1));
  EXPECT_FALSE(std::filesystem::exists(TemporaryNameFor(kReportFile)));
}

TEST_F(ReportWriterTest, OldAndNewEntriesOfADayShareOneListInDescendingOrder) {
  const ReportHistory history(
      std::vector<std::string>{Entry("2009-05-11", "u/2", "b"), Entry("2009-05-10", "u/9", "z")});
  const std::vector<std::string> new_entries = {Entry("2009-05-11", "u/1", "a"),
                                                Entry("2009-05-11", "u/3", "c")};
  EXPECT_TRUE(WriteReport(folder_, history, new_entries, kNoSearches, kHeading, kTitle).ok());
  EXPECT_EQ(ReportBytes(), Written("<h3>May 11, 2009</h3>\r\n"
                                   "<ul>\r\n"
                                   "<li>2009-05-11 <a href=\"u/3\">c</a> <b>NEW</b></li>\r\n"
                                   "<li>2009-05-11 <a href=\"u/2\">b</a></li>\r\n"
                                   "<li>2009-05-11 <a href=\"u/1\">a</a> <b>NEW</b></li>\r\n"
                                   "</ul>\r\n"
                                   "<h3>May 10, 2009</h3>\r\n"
                                   "<ul>\r\n"
                                   "<li>2009-05-10 <a href=\"u/9\">z</a></li>\r\n"
                                   "</ul>\r\n",
                                   2, 4));
}

// A report edited by hand may hold its entries in any order: they are
// sorted with the new ones all the same.
TEST_F(ReportWriterTest, AnUnorderedHistoryIsSortedWithTheNewEntries) {
  const ReportHistory history(std::vector<std::string>{Entry("2009-05-10", "u/9", "z"),
                                                       Entry("2009-05-12", "u/1", "x"),
                                                       Entry("2009-05-11", "u/2", "b")});
  EXPECT_TRUE(WriteReport(folder_, history, {Entry("2009-05-11", "u/3", "c")}, kNoSearches,
                          kHeading, kTitle)
                  .ok());
  EXPECT_EQ(ReportBytes(), Written("<h3>May 12, 2009</h3>\r\n"
                                   "<ul>\r\n"
                                   "<li>2009-05-12 <a href=\"u/1\">x</a></li>\r\n"
                                   "</ul>\r\n"
                                   "<h3>May 11, 2009</h3>\r\n"
                                   "<ul>\r\n"
                                   "<li>2009-05-11 <a href=\"u/3\">c</a> <b>NEW</b></li>\r\n"
                                   "<li>2009-05-11 <a href=\"u/2\">b</a></li>\r\n"
                                   "</ul>\r\n"
                                   "<h3>May 10, 2009</h3>\r\n"
                                   "<ul>\r\n"
                                   "<li>2009-05-10 <a href=\"u/9\">z</a></li>\r\n"
                                   "</ul>\r\n",
                                   1, 4));
}

TEST_F(ReportWriterTest, WrittenEntriesReadBackWithoutTheirMarks) {
  const std::vector<std::string> old_entries = {
      Entry("2009-05-01", "http://a/1.html", "Desk & chair <cheap>"),
      Entry("2008-12-31", "http://a/2.html", "Caf\xE9 table"),
  };
  const std::vector<std::string> new_entries = {
      Entry("2009-05-11", "http://a/3.html", "Bike"),
      Entry("2009-05-01", "http://a/4.html", ""),
  };
  const ReportHistory history(old_entries);
  ASSERT_TRUE(WriteReport(folder_, history, new_entries, kNoSearches, kHeading, kTitle).ok());

  ReportHistory read_back;
  ASSERT_EQ(ReadReportHistory(folder_, read_back).status, HistoryRead::kRead);
  const std::vector<std::string> want = {
      Entry("2009-05-11", "http://a/3.html", "Bike"),
      Entry("2009-05-01", "http://a/4.html", ""),
      Entry("2009-05-01", "http://a/1.html", "Desk & chair <cheap>"),
      Entry("2008-12-31", "http://a/2.html", "Caf\xE9 table"),
  };
  EXPECT_EQ(Entries(read_back), want);
}

TEST_F(ReportWriterTest, AReadOnlyReportIsLeftAsItWas) {
  const std::string old_report = "<li>old</li>\r\n";
  WriteFileBytes(std::string(kReportFile), old_report);
  std::filesystem::permissions(kReportFile,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);

  const ReportHistory history(std::vector<std::string>{"old"});
  EXPECT_EQ(WriteReport(folder_, history, {"2009-05-11 new"}, kNoSearches, kHeading, kTitle).kind,
            FileErrorKind::kPermissionDenied);
  EXPECT_EQ(ReportBytes(), old_report);
  EXPECT_FALSE(std::filesystem::exists(TemporaryNameFor(kReportFile)));
}

TEST_F(ReportWriterTest, ADirectoryOfTheReportsNameFails) {
  std::filesystem::create_directory(kReportFile);
  const ReportHistory history;
  EXPECT_EQ(WriteReport(folder_, history, {"2009-05-11 new"}, kNoSearches, kHeading, kTitle).kind,
            FileErrorKind::kIsFolder);
  EXPECT_TRUE(std::filesystem::is_directory(kReportFile));
  EXPECT_FALSE(std::filesystem::exists(TemporaryNameFor(kReportFile)));
}

// A run killed after writing the new report aside, before putting it in
// place, leaves the old report whole; the next run reads the old report and
// its save cleans up the leftover.
TEST(ReportWriterFaults, ASaveStoppedHalfWayLeavesTheOldReportWhole) {
  ScriptedFolder folder;
  const std::string old_entry = Entry("2009-05-01", "u/1", "old");
  const ReportHistory first;
  ASSERT_TRUE(WriteReport(folder, first, {old_entry}, kNoSearches, kHeading, kTitle).ok());
  const std::optional<std::string> old_report = folder.Get(kReportFile);

  folder.StopSaveHalfWay(kReportFile);
  const ReportHistory second(std::vector<std::string>{old_entry});
  EXPECT_FALSE(WriteReport(folder, second, {Entry("2009-05-11", "u/2", "lost")}, kNoSearches,
                           kHeading, kTitle)
                   .ok());
  EXPECT_EQ(folder.Get(kReportFile), old_report);
  ASSERT_TRUE(folder.Get(TemporaryNameFor(kReportFile)).has_value());

  ScriptedFolder next;
  next.Put(kReportFile, *old_report);
  next.Put(TemporaryNameFor(kReportFile), *folder.Get(TemporaryNameFor(kReportFile)));
  ReportHistory history;
  ASSERT_EQ(ReadReportHistory(next, history).status, HistoryRead::kRead);
  EXPECT_EQ(Entries(history), std::vector<std::string>{old_entry});

  const std::string next_entry = Entry("2009-05-12", "u/3", "next");
  ASSERT_TRUE(WriteReport(next, history, {next_entry}, kNoSearches, kHeading, kTitle).ok());
  EXPECT_FALSE(next.Get(TemporaryNameFor(kReportFile)).has_value());
  ReportHistory read_back;
  ASSERT_EQ(ReadReportHistory(next, read_back).status, HistoryRead::kRead);
  EXPECT_EQ(Entries(read_back), (std::vector<std::string>{next_entry, old_entry}));
}

// A save that fails leaves the old report as it was.
TEST(ReportWriterFaults, AFailedSaveLeavesTheOldReport) {
  ScriptedFolder folder;
  folder.Put(kReportFile, "<li>old</li>\r\n");
  folder.FailSaveAfterProbe(kReportFile, FileErrorKind::kDiskFull);
  const ReportHistory history(std::vector<std::string>{"old"});
  EXPECT_EQ(WriteReport(folder, history, {"2009-05-11 new"}, kNoSearches, kHeading, kTitle).kind,
            FileErrorKind::kDiskFull);
  EXPECT_EQ(folder.files(), (std::map<std::string, std::string, std::less<>>{
                                {std::string(kReportFile), "<li>old</li>\r\n"}}));
}

}  // namespace
}  // namespace trawlfeed
