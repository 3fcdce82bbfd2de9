#include "report/report_archive.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/file_replace.h"
#include "report/history_reader.h"
#include "report/report_writer.h"
#include "testing/scripted_folder.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kHeading = "<h3>Trawlfeed build for 12-14-2026 at 14:03:27</h3>";
constexpr std::string_view kTitle = "1 new listing - Trawlfeed, 12-14-2026 14:03";

std::string Entry(std::string_view date, std::string_view n) {
  return std::string(date) + " <a href=\"http://x/" + std::string(n) + ".html\">Bike " +
         std::string(n) + "</a>";
}

TEST(EntryMonthTest, OnlyAYearAndAMonthMakeAnArchiveName) {
  const struct {
    std::string_view entry;
    std::optional<std::string_view> month;
  } cases[] = {
      {"2026-05-01 <a", "2026-05"},
      {"2026-12-31", "2026-12"},
      {"2026-13-01 <a", std::nullopt},
      {"2026-00-01 <a", std::nullopt},
      {"2026/05/01 <a", std::nullopt},
      {"&lt;b&gt;2026-05", std::nullopt},
      {"../../x-01", std::nullopt},
      {"2026-5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryMonth(c.entry), c.month) << c.entry;
  }
  EXPECT_EQ(ArchiveName("2026-05"), "trawlfeed-2026-05.html");
}

TEST(FirstDayKeptTest, CountsBackOverMonthsYearsAndLeapDays) {
  const struct {
    LocalTime today;
    int days;
    std::string_view want;
  } cases[] = {
      {{2026, 12, 14, 9, 0, 0}, 0, "2026-12-14"},
      {{2026, 12, 14, 9, 0, 0}, 30, "2026-11-14"},
      {{2026, 1, 5, 9, 0, 0}, 10, "2025-12-26"},
      {{2028, 3, 1, 9, 0, 0}, 1, "2028-02-29"},
      {{2027, 3, 1, 9, 0, 0}, 1, "2027-02-28"},
      {{2026, 12, 14, 9, 0, 0}, 36500, "1927-01-08"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstDayKept(c.today, c.days), c.want) << c.days;
  }
}

TEST(ArchiveLinkTest, TheFootLineGivesItsMonthBackAndNothingElseDoes) {
  EXPECT_EQ(ArchiveLinkLine("2026-05"),
            "<p class=\"archive\"><a href=\"trawlfeed-2026-05.html\">May 2026</a></p>");
  EXPECT_EQ(ArchiveMonthOfLine(ArchiveLinkLine("2026-05")), "2026-05");
  EXPECT_EQ(ArchiveMonthOfLine("  " + ArchiveLinkLine("1999-12") + "  "), "1999-12");
  for (std::string_view line :
       {"<p class=\"archive\"><a href=\"trawlfeed-2026-13.html\">x</a></p>",
        "<p class=\"archive\"><a href=\"trawlfeed-../../etc.html\">x</a></p>",
        "<p class=\"archive\"><a href=\"trawlfeed-2026-05.htm\">x</a></p>",
        "<p class=\"archive\"><a href=\"other-2026-05.html\">x</a></p>",
        "<li>2026-05-01 <a href=\"trawlfeed-2026-05.html\">x</a></li>", ""}) {
    EXPECT_EQ(ArchiveMonthOfLine(line), std::nullopt) << line;
  }
  // The foot holds no list item: it is never read as an entry.
  EXPECT_EQ(ReportFoot({"2026-05"}).find("<li>"), std::string::npos);
  EXPECT_EQ(ReportFoot({}), "");
}

// Every entry of the report and of each archive in `folder`, by file; a
// file that does not read back whole is reported as a failure.
std::map<std::string, std::vector<std::string>> EntriesByFile(ScriptedFolder& folder) {
  std::map<std::string, std::vector<std::string>> by_file;
  for (const auto& [name, bytes] : folder.files()) {
    if (name != kReportFile && !(name.rfind("trawlfeed-", 0) == 0 &&
                                 name.size() == ArchiveName("2026-05").size())) {
      continue;
    }
    EXPECT_EQ(bytes.substr(bytes.size() - kReportTail.size()), kReportTail) << name;
    ReportHistory history;
    EXPECT_EQ(ReadReportHistory(folder, history, name).status, HistoryRead::kRead) << name;
    by_file[name].assign(history.entries().begin(), history.entries().end());
  }
  return by_file;
}

// A run over `folder` as the driver makes it: reads the report and every
// archive its foot links, then writes `new_entries` keeping the days from
// `first_day_kept` on (empty: all).
FileError WriteRun(ScriptedFolder& folder, std::vector<std::string> new_entries,
                   std::string_view first_day_kept, size_t* loaded = nullptr) {
  ReportHistory history;
  ReportArchives archives;
  std::vector<std::string> months;
  EXPECT_NE(ReadReportHistory(folder, history, kReportFile, &months).status,
            HistoryRead::kUnreadable);
  archives.report_size = history.size();
  std::string failed;
  EXPECT_EQ(ReadArchives(folder, months, history, archives, &failed).status, HistoryRead::kRead);
  if (loaded) *loaded = history.size();
  archives.first_day_kept = first_day_kept;
  return WriteReport(folder, history, std::move(new_entries), SearchTally(), kHeading, kTitle,
                     &archives);
}

// The report keeps its last days and the run's new entries, whatever
// their date; older days go to the archives of their months, linked from
// the report's foot newest first, each linking back. Entries whose date is
// no date stay.
TEST(ReportArchiveTest, OldDaysMoveToTheArchivesOfTheirMonths) {
  ScriptedFolder folder;
  const std::vector<std::string> old_entries = {
      Entry("2026-12-13", "1"), Entry("2026-11-20", "2"), Entry("2026-11-02", "3"),
      Entry("2026-10-31", "4"), Entry("2026-05-01", "5"), Entry("2026-13-01", "6"),
      "&lt;b&gt;2026-1 <a href=\"#\">Odd</a>"};
  ASSERT_TRUE(WriteReport(folder, ReportHistory(), old_entries, SearchTally(), kHeading, kTitle)
                  .ok());
  const std::string late_find = Entry("2026-01-05", "7");
  ASSERT_TRUE(WriteRun(folder, {late_find}, "2026-11-14").ok());

  const std::map<std::string, std::vector<std::string>> want = {
      {"trawlfeed.html",
       {old_entries[5], old_entries[0], old_entries[1], late_find, old_entries[6]}},
      {"trawlfeed-2026-11.html", {old_entries[2]}},
      {"trawlfeed-2026-10.html", {old_entries[3]}},
      {"trawlfeed-2026-05.html", {old_entries[4]}},
  };
  EXPECT_EQ(EntriesByFile(folder), want);
  const std::string report = *folder.Get(kReportFile);
  EXPECT_NE(report.find("</ul>\r\n" + ReportFoot({"2026-11", "2026-10", "2026-05"}) +
                        std::string(kReportTail)),
            std::string::npos)
      << report;
  const std::string archive = *folder.Get("trawlfeed-2026-10.html");
  EXPECT_NE(archive.find("<title>October 2026 - Trawlfeed archive</title>"), std::string::npos);
  EXPECT_NE(archive.find("<a href=\"trawlfeed.html\">Back to the report</a>"), std::string::npos);
  EXPECT_EQ(archive.find("class=\"archive\""), std::string::npos);

  // A later run moves more into an archive that exists: both stand there.
  size_t loaded = 0;
  ASSERT_TRUE(WriteRun(folder, {Entry("2026-12-20", "8")}, "2026-11-25", &loaded).ok());
  EXPECT_EQ(loaded, old_entries.size() + 1);
  EXPECT_EQ(EntriesByFile(folder)["trawlfeed-2026-11.html"],
            (std::vector<std::string>{old_entries[1], old_entries[2]}));
}

// Only a day of the calendar moves: an entry whose date is no day stays in
// the report, and no archive is made for its month.
TEST(ReportArchiveTest, OnlyDaysOfTheCalendarMove) {
  const struct {
    std::string_view date;
    std::optional<std::string_view> month;
  } cases[] = {
      {"2026-10-31", "2026-10"}, {"2026-02-28", "2026-02"}, {"2028-02-29", "2028-02"},
      {"2000-02-29", "2000-02"}, {"2026-02-29", std::nullopt}, {"2026-02-30", std::nullopt},
      {"2026-04-31", std::nullopt}, {"1900-02-29", std::nullopt}, {"2026-13-01", std::nullopt},
      {"2026-00-10", std::nullopt}, {"2026-05-00", std::nullopt}, {"2026-05-32", std::nullopt},
      {"2026-05-1x", std::nullopt}, {"2026-05-", std::nullopt},
  };
  std::vector<std::string> entries;
  std::map<std::string, std::vector<std::string>> want;
  for (size_t i = 0; i < std::size(cases); ++i) {
    entries.push_back(Entry(cases[i].date, std::to_string(i)));
    EXPECT_EQ(EntryHasCalendarDay(entries.back()), cases[i].month.has_value()) << cases[i].date;
    const std::string file =
        cases[i].month ? ArchiveName(*cases[i].month) : std::string(kReportFile);
    want[file].push_back(entries.back());
  }
  for (auto& [file, in_file] : want) {
    std::sort(in_file.begin(), in_file.end(), std::greater<>());
  }
  ScriptedFolder folder;
  ASSERT_TRUE(
      WriteReport(folder, ReportHistory(), entries, SearchTally(), kHeading, kTitle).ok());

  ReportHistory history;
  ASSERT_EQ(ReadReportHistory(folder, history, kReportFile).status, HistoryRead::kRead);
  ReportArchives archives;
  archives.report_size = history.size();
  archives.first_day_kept = "2030-01-01";
  EXPECT_EQ(MonthsToMove(history, archives),
            (std::vector<std::string>{"2028-02", "2026-10", "2026-02", "2000-02"}));
  archives.first_day_kept.clear();
  EXPECT_EQ(MonthsToMove(history, archives), std::vector<std::string>{});

  ASSERT_TRUE(WriteRun(folder, {}, "2030-01-01").ok());
  std::map<std::string, std::vector<std::string>> got = EntriesByFile(folder);
  for (auto& [file, in_file] : got) {
    std::sort(in_file.begin(), in_file.end(), std::greater<>());
  }
  EXPECT_EQ(got, want);
}

// A run killed at any moment of the move leaves every file whole and each
// entry in one file at least; the next run that writes leaves each in
// exactly one. The saves come archive by archive, newest month first, then
// the report; a kill during a save leaves that file as it was.
TEST(ReportArchiveTest, AKillAtAnyMomentOfTheMoveLosesNothing) {
  const std::vector<std::string> old_entries = {
      Entry("2026-12-13", "1"), Entry("2026-11-20", "2"), Entry("2026-11-02", "3"),
      Entry("2026-10-31", "4"), Entry("2026-10-02", "5")};
  const std::string found = Entry("2026-12-14", "6");
  const std::string found_next = Entry("2026-12-15", "7");
  struct Moment {
    const char* name;
    std::optional<std::string_view> stopped_save;
  };
  const Moment moments[] = {
      {"during the first archive's save", "trawlfeed-2026-11.html"},
      {"after the first archive, during the second's", "trawlfeed-2026-10.html"},
      {"after both archives, during the report's", kReportFile},
      {"after every save", std::nullopt},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    // October has an archive already, linked from the report.
    ScriptedFolder folder;
    ASSERT_TRUE(WriteReport(folder, ReportHistory(), {old_entries[4]}, SearchTally(), kHeading,
                            kTitle)
                    .ok());
    ASSERT_TRUE(WriteRun(folder, {}, "2026-10-10").ok());
    ASSERT_TRUE(WriteRun(folder, {old_entries[0], old_entries[1], old_entries[2], old_entries[3]},
                         "2026-10-10")
                    .ok());
    const auto before = EntriesByFile(folder);
    ASSERT_EQ(before.at("trawlfeed-2026-10.html"), std::vector<std::string>{old_entries[4]});

    if (moment.stopped_save) folder.StopSaveHalfWay(*moment.stopped_save);
    EXPECT_EQ(WriteRun(folder, {found}, "2026-11-14").ok(), !moment.stopped_save);
    std::multiset<std::string> everywhere;
    for (const auto& [name, entries] : EntriesByFile(folder)) {
      // Each file either as it was or whole in its new state.
      everywhere.insert(entries.begin(), entries.end());
    }
    for (const std::string& entry : old_entries) {
      EXPECT_GE(everywhere.count(entry), 1u) << entry;
    }

    ScriptedFolder next;
    for (const auto& [name, bytes] : folder.files()) next.Put(name, bytes);
    ASSERT_TRUE(WriteRun(next, {found_next}, "2026-11-15").ok());
    everywhere.clear();
    for (const auto& [name, entries] : EntriesByFile(next)) {
      everywhere.insert(entries.begin(), entries.end());
    }
    for (const std::string& entry : old_entries) {
      EXPECT_EQ(everywhere.count(entry), 1u) << entry;
    }
    EXPECT_EQ(everywhere.count(found), moment.stopped_save ? 0u : 1u);
    EXPECT_EQ(everywhere.count(found_next), 1u);
    EXPECT_EQ(EntriesByFile(next).at("trawlfeed-2026-10.html"),
              (std::vector<std::string>{old_entries[3], old_entries[4]}));
  }
}

// An archive that a killed run saved before the report could link it is
// read before it is saved again: nothing in it is lost.
TEST(ReportArchiveTest, AnArchiveTheReportDoesNotLinkIsKeptWhole) {
  ScriptedFolder folder;
  const std::string orphan = Entry("2026-09-03", "1");
  const std::string moving = Entry("2026-09-20", "2");
  ASSERT_TRUE(WriteReport(folder, ReportHistory(), {orphan}, SearchTally(), kHeading, kTitle).ok());
  folder.Put("trawlfeed-2026-09.html", *folder.Get(kReportFile));
  ASSERT_TRUE(WriteReport(folder, ReportHistory(), {moving}, SearchTally(), kHeading, kTitle).ok());
  ASSERT_TRUE(WriteRun(folder, {}, "2026-11-01").ok());
  EXPECT_EQ(EntriesByFile(folder).at("trawlfeed-2026-09.html"),
            (std::vector<std::string>{moving, orphan}));
}

}  // namespace
}  // namespace trawlfeed
