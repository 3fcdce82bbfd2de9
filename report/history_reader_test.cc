#include "report/history_reader.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/os_file.h"
#include "base/sys/text_file.h"
#include "base/sys/work_folder.h"
#include "report/report_archive.h"
#include "testing/held_file.h"
#include "testing/scoped_dir.h"
#include "testing/scripted_folder.h"

namespace trawlfeed {
namespace {

std::vector<std::string> Entries(const ReportHistory& history) {
  return std::vector<std::string>(history.entries().begin(), history.entries().end());
}

// Entries go into shared blocks: many of them, and some longer than a
// block, all read back as added.
TEST(ReportHistoryTest, KeepsEveryEntryAsAdded) {
  std::vector<std::string> want;
  ReportHistory history;
  for (int i = 0; i < 20000; ++i) {
    std::string entry = std::to_string(i) + std::string(static_cast<size_t>(i % 300), 'x');
    if (i % 5000 == 7) entry += std::string((size_t{1} << 20) + 1, 'y');
    if (i % 7000 == 3) entry.clear();
    history.Add(entry);
    want.push_back(entry);
  }
  EXPECT_EQ(Entries(history), want);
  const ReportHistory moved = std::move(history);
  EXPECT_EQ(Entries(moved), want);
}

// The entries of a report holding `report` (declared UTF-8), read through
// the folder's lines.
std::vector<std::string> EntriesOf(std::string_view report, HistoryRead want = HistoryRead::kRead) {
  ScriptedFolder folder;
  folder.Put(kReportFile, std::string(kCharsetLine) + "\r\n" + std::string(report));
  ReportHistory history;
  EXPECT_EQ(ReadReportHistory(folder, history).status, want) << report;
  return Entries(history);
}

// Lines of the report that stand around the entries: the head, the
// headings, the lists' tags. None of them gives an entry, and an entry's
// fields stay in it.
TEST(HistoryEntriesTest, PassesOverTheHeadAndKeepsFields) {
  EXPECT_EQ(EntriesOf("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n"
                      "<title>Trawlfeed report, 12-13-2026 at 14:03:27, 1 new</title>\r\n<style>\r\n"
                      "li { margin: 0.3em 0; }\r\n</style>\r\n</head>\r\n<body>\r\n</body>\r\n"
                      "</html>\r\n"),
            std::vector<std::string>{});
  EXPECT_EQ(EntriesOf("<li>d <a href=\"u\">t</a> <span class=\"from\">c: q (s)</span>"
                      " <b>NEW</b></li>"),
            std::vector<std::string>{"d <a href=\"u\">t</a> <span class=\"from\">c: q (s)</span>"});
}

// Every list item is an entry, wherever it stands and however an editor
// spelt or laid out its tags; its mark is removed once.
TEST(HistoryEntriesTest, ReadsEveryItemWhereverItStands) {
  using Want = std::vector<std::string>;
  struct Case {
    std::string_view report;
    Want want;
  };
  const Case cases[] = {
      {"<li>2009-05-11 <a href=\"u\">t</a></li>", {"2009-05-11 <a href=\"u\">t</a>"}},
      {"<li>entry <b>NEW</b></li>", {"entry"}},
      {"<li></li>", {""}},  // empty, but still an entry
      {"before <li>x</li> after", {"x"}},
      {"<li>first</li><li>second</li> <li>third</li>", {"first", "second", "third"}},
      {"<ul><li>a <b>NEW</b></li><li>b</li></ul><h3>d</h3><ul><li>c</li></ul>", {"a", "b", "c"}},
      {"</li><li>x</li>", {"x"}},  // a close before the open does not count
      {"<li> <b>NEW</b></li>", {""}},             // the mark alone
      {"<li>x<b>NEW</b></li>", {"x<b>NEW</b>"}},  // no blank: not the mark
      {"<li>x <b>NEW</b> <b>NEW</b></li>", {"x <b>NEW</b>"}},  // removed once
      {"<li>x <B>new</B></li>", {"x"}},                        // in any case
      {"<li>a < b & c > d</li>", {"a < b & c > d"}},
      {"\t<li>x</li>\t", {"x"}},
      {"<LI>x</LI>", {"x"}},
      {"<Li>x</lI >", {"x"}},
      {"<li class=\"e\">x</li>", {"x"}},
      {"<link rel=x><lid>x</lid>", {}},  // other tags that start alike
      // An editor's layout: the tags on lines of their own, the entry
      // indented between them.
      {"<ul>\r\n  <li>\r\n    2026-12-01 <a href=\"u\">t</a> <b>NEW</b>\r\n  </li>\r\n</ul>",
       {"2026-12-01 <a href=\"u\">t</a>"}},
      {"<li>2026-12-01 <a href=\"u\">a long\r\n   title</a>\r\n</li>",
       {"2026-12-01 <a href=\"u\">a long title</a>"}},
      // Items left open end where browsers end them: at the next item or
      // the list's end.
      {"<ul>\r\n<li>a   \r\n<li>b\r\n</ul>", {"a", "b"}},
      {"<ul><li>a<li>b</UL>", {"a", "b"}},
      {"<li>a</body>", {"a"}},
      // The writer's own tags spelt in another case keep the identity.
      {"<LI>2026-12-01 <A HREF=\"http://x/A\">T</A> <SPAN CLASS=\"from\">c</SPAN></LI>",
       {"2026-12-01 <a href=\"http://x/A\">T</a> <span class=\"from\">c</span>"}},
      {"<h3>May 11, 2009</h3>", {}},
      {"", {}},
      {"    ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(EntriesOf(c.report), c.want) << c.report;
}

// The summary and news blocks of the run that wrote the report are no
// memory, whatever an edit put in them: only the days' lists give entries.
TEST(HistoryEntriesTest, ItemsOfTheSummaryAndNewsBlocksAreNoEntries) {
  using Want = std::vector<std::string>;
  struct Case {
    std::string_view report;
    Want want;
  };
  const Case cases[] = {
      // As written, with items an editor added to each block.
      {"<h3>Trawlfeed build for 12-14-2026 at 14:03:27</h3>\r\n"
       "<div class=\"summary\">\r\n<p><strong>1 new listing</strong></p>\r\n"
       "<ul><li>2026-12-14 <a href=\"u\">in the summary</a></li></ul>\r\n</div>\r\n"
       "<div class=\"news\">\r\n<h4>sfbay</h4>\r\n<p><b>NEW</b> x</p>\r\n"
       "<li>2026-12-14 <a href=\"v\">in the news</a></li>\r\n</div>\r\n"
       "<h3>December 14, 2026</h3>\r\n<ul>\r\n<li>2026-12-14 day</li>\r\n</ul>\r\n",
       {"2026-12-14 day"}},
      // Re-saved by an editor: other spellings, other classes beside, a
      // block of its own inside, and a block on the line of entries.
      {"<DIV CLASS=summary><div><li>a</li></div><li>b</li></DIV ><li>day</li>", {"day"}},
      {"<div id=\"s\" class='wide news'>\r\n<li>a\r\n</div>\r\n<li>day</li>", {"day"}},
      {"<li>one</li><div class=\"news\"><li>a</li></div><li>two</li>", {"one", "two"}},
      // Other blocks hold entries, as before.
      {"<div class=\"newsy\"><li>a</li></div><div><li>b</li></div>", {"a", "b"}},
      {"<li>x <div class=\"news\">y</div> z</li>", {"x <div class=\"news\">y</div> z"}},
      // A block whose end an edit lost ends at the next heading: the days
      // after it are never passed over.
      {"<div class=\"summary\"><li>a</li>\r\n<h3>December 14, 2026</h3>\r\n<ul><li>day</li></ul>",
       {"day"}},
  };
  for (const Case& c : cases) EXPECT_EQ(EntriesOf(c.report), c.want) << c.report;
}

// A report cut short inside an entry cannot be read whole: the line where
// that entry opened is named.
TEST(HistoryEntriesTest, AnEntryWithoutEndIsRefused) {
  ScriptedFolder folder;
  folder.Put(kReportFile, "<ul>\r\n<li>a</li>\r\n<li>2026-12-01 <a href=\"u\">cut");
  ReportHistory history;
  const HistoryResult result = ReadReportHistory(folder, history);
  EXPECT_EQ(result.status, HistoryRead::kEntryWithoutEnd);
  EXPECT_EQ(HistoryFailureText(result), "the entry of line 3 has no end");
}

// A report saved by an editor in UTF-16 (Notepad's "Unicode") is read as
// its text; one in UTF-16 without its mark is no text to read.
TEST(HistoryEntriesTest, ReadsAReportInUtf16) {
  const auto utf16 = [](std::string_view ascii, bool big_end_first) {
    std::string bytes = big_end_first ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
      // The entry holds U+011A, whose unit holds a byte 26, and a unit of
      // a CR and an LF: no line or data end.
      if (c == '@') {
        bytes += big_end_first ? std::string("\x01\x1a", 2) : std::string("\x1a\x01", 2);
      } else if (c == '~') {
        bytes += std::string("\x0d\x0a", 2);
      } else {
        bytes += big_end_first ? std::string{'\0', c} : std::string{c, '\0'};
      }
    }
    return bytes;
  };
  const std::string text = std::string(kCharsetLine) +
                           "\r\n<ul>\r\n<li>2026-12-01 <a href=\"u\">@~</a> <b>NEW</b></li>\r\n"
                           "<LI>b</LI>\r\n</ul>\r\n";
  for (bool big_end_first : {false, true}) {
    ScriptedFolder folder;
    folder.Put(kReportFile, utf16(text, big_end_first));
    ReportHistory history;
    EXPECT_EQ(ReadReportHistory(folder, history).status, HistoryRead::kRead);
    // U+011A, then U+0D0A (big end first) or U+0A0D.
    const std::string odd = big_end_first ? "\xC4\x9A\xE0\xB4\x8A" : "\xC4\x9A\xE0\xA8\x8D";
    EXPECT_EQ(Entries(history),
              (std::vector<std::string>{"2026-12-01 <a href=\"u\">" + odd + "</a>", "b"}));
  }
  ScriptedFolder folder;
  folder.Put(kReportFile, utf16(std::string(kCharsetLine) + "\r\n<li>b</li>\r\n", false).substr(2));
  ReportHistory history;
  const HistoryResult result = ReadReportHistory(folder, history);
  EXPECT_EQ(result.status, HistoryRead::kNulBytes);
  EXPECT_EQ(HistoryFailureText(result), "it holds NUL bytes");
  EXPECT_TRUE(history.empty());
}

// A report that cannot be read whole is no history: not when it cannot be
// opened, and not when its read fails part-way, after some entries.
TEST(ReadReportHistoryFaults, AReportNotReadWholeIsUnreadable) {
  const std::string report = "<ul>\r\n<li>a</li>\r\n<li>b</li>\r\n</ul>\r\n";
  ScriptedFolder folder;
  folder.Put(kReportFile, report);
  folder.FailReadAfter(kReportFile, 20, FileErrorKind::kOther);
  ReportHistory history;
  HistoryResult result = ReadReportHistory(folder, history);
  EXPECT_EQ(result.status, HistoryRead::kUnreadable);
  EXPECT_EQ(result.error.kind, FileErrorKind::kOther);
  // The cause comes along for the user.
  folder.FailOpen(kReportFile, FileErrorKind::kInUse);
  result = ReadReportHistory(folder, history);
  EXPECT_EQ(result.status, HistoryRead::kUnreadable);
  EXPECT_EQ(result.error.kind, FileErrorKind::kInUse);
  EXPECT_EQ(folder.Get(kReportFile), report);
}

// An earlier version's report holds its feeds' bytes as they came, with no
// declared character set: entries that are not UTF-8 are read as browsers
// showed them, Windows-1252, and kept in UTF-8. A report that declares
// UTF-8 is read byte for byte, whatever an entry holds.
TEST(ReadReportHistoryFaults, AnEarlierReportIsReadAsWindows1252WhereItIsNotUtf8) {
  ScriptedFolder folder;
  folder.Put(kReportFile,
             "<h3>Trawlfeed build for 12-01-2026 at 10:00:00</h3>\r\n<ul>\r\n"
             "<li>2026-12-01 <a href=\"http://x/1\">Caf\xE9 racer \x96 Z\xFCrich</a></li>\r\n"
             "<li>2026-12-01 <a href=\"http://x/2\">Caf\xC3\xA9 cr\xC3\xA8me</a></li>\r\n"
             "<li>2026-12-01 <a href=\"http://x/3\">plain</a> <b>NEW</b></li>\r\n</ul>\r\n");
  ReportHistory history;
  EXPECT_EQ(ReadReportHistory(folder, history).status, HistoryRead::kRead);
  EXPECT_EQ(
      Entries(history),
      (std::vector<std::string>{
          "2026-12-01 <a href=\"http://x/1\">Caf\xC3\xA9 racer \xE2\x80\x93 Z\xC3\xBCrich</a>",
          "2026-12-01 <a href=\"http://x/2\">Caf\xC3\xA9 cr\xC3\xA8me</a>",
          "2026-12-01 <a href=\"http://x/3\">plain</a>"}));

  folder.Put(kReportFile, std::string("<!DOCTYPE html>\r\n<head>\r\n") + std::string(kCharsetLine) +
                              "\r\n</head>\r\n<ul>\r\n<li>2026-12-01 <a href=\"http://x/4\">"
                              "\x83\x4E</a></li>\r\n</ul>\r\n");
  ReportHistory declared;
  EXPECT_EQ(ReadReportHistory(folder, declared).status, HistoryRead::kRead);
  EXPECT_EQ(Entries(declared),
            std::vector<std::string>{"2026-12-01 <a href=\"http://x/4\">\x83\x4E</a>"});
}

// Real files in a temporary folder: the line rules of text files and those
// of the report together.
class ReadReportHistoryTest : public testing::Test {
 protected:
  std::vector<std::string> Read(HistoryRead want) {
    ReportHistory history;
    EXPECT_EQ(ReadReportHistory(folder_, history).status, want);
    return Entries(history);
  }

  ScopedWorkDir dir_;
  SystemWorkFolder folder_;
};

TEST_F(ReadReportHistoryTest, ReadsTheEntriesOfAWrittenReportInFileOrder) {
  WriteFileBytes(std::string(kReportFile),
                 "<h3>Trawlfeed build for 05-12-2009 at 14:03:27</h3>\r\n"
                 "<h3>May 11, 2009</h3>\r\n"
                 "<ul>\r\n"
                 "<li>2009-05-11 <a href=\"b\">new one</a> <b>NEW</b></li>\r\n"
                 "<li>2009-05-11 <a href=\"a\">old one</a></li>\r\n"
                 "</ul>\r\n"
                 "<h3>May 1, 2009</h3>\r\n"
                 "<ul>\r\n"
                 "<li></li>\r\n"
                 "<li>2009-05-01 <a href=\"c\">older</a></li>\r\n"
                 "</ul>\r\n");
  const std::vector<std::string> want = {
      "2009-05-11 <a href=\"b\">new one</a>",
      "2009-05-11 <a href=\"a\">old one</a>",
      "",
      "2009-05-01 <a href=\"c\">older</a>",
  };
  EXPECT_EQ(Read(HistoryRead::kRead), want);
}

TEST_F(ReadReportHistoryTest, AppendsToWhatTheHistoryHolds) {
  WriteFileBytes(std::string(kReportFile), "<li>b</li>\r\n");
  ReportHistory history(std::vector<std::string>{"a"});
  EXPECT_EQ(ReadReportHistory(folder_, history).status, HistoryRead::kRead);
  EXPECT_EQ(Entries(history), (std::vector<std::string>{"a", "b"}));
}

// A report whose line ends were changed by an editor or a checkout keeps
// every entry.
TEST_F(ReadReportHistoryTest, EveryLineEndGivesEveryEntry) {
  for (const char* bytes :
       {"<ul>\r\n<li>a</li>\r\n<li>b</li>\r\n</ul>\r\n", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n",
        "<ul>\r<li>a</li>\r<li>b</li>\r</ul>\r", "<ul>\n<li>a</li>\r<li>b</li>\r\n</ul>"}) {
    WriteFileBytes(std::string(kReportFile), bytes);
    EXPECT_EQ(Read(HistoryRead::kRead), (std::vector<std::string>{"a", "b"})) << bytes;
  }
}

// Entries behind a byte 26 could never be read, and the next report would
// drop them: such a report is refused, unless nothing follows the byte 26.
TEST_F(ReadReportHistoryTest, AReportWithDataBehindAByte26IsRefused) {
  struct Case {
    std::string bytes;
    HistoryRead want;
  };
  const std::string edge(TextFile::kBlockSize - 1, 'x');
  const Case cases[] = {
      {"<li>a</li>\r\n\x1a<li>b</li>\r\n", HistoryRead::kDataAfterEndMark},
      {"<li>a</li>\r\n\x1a\x1a", HistoryRead::kDataAfterEndMark},
      {"<li>a</li>\r\n\x1a", HistoryRead::kRead},
      // The byte 26 is the last byte of a read block, and the rest waits in
      // the next block, or there is no rest.
      {edge + "\x1a<li>b</li>\r\n", HistoryRead::kDataAfterEndMark},
      {edge + "\x1a", HistoryRead::kRead},
  };
  for (const Case& c : cases) {
    WriteFileBytes(std::string(kReportFile), c.bytes);
    ReportHistory history;
    EXPECT_EQ(ReadReportHistory(folder_, history).status, c.want) << c.bytes.size();
  }
}

// A report or archive holding a byte 0 anywhere is no text: it is refused,
// and read no further than that byte, whether it stands first, after
// entries, or at a block's edge.
TEST_F(ReadReportHistoryTest, AReportOrArchiveWithANulByteIsRefused) {
  const std::string edge(TextFile::kBlockSize - 1, 'x');
  const std::string cases[] = {
      std::string(1, '\0') + "<li>a</li>\r\n",
      std::string(70000, '\0'),
      "<li>a</li>\r\n<li>b" + std::string(1, '\0') + "</li>\r\n",
      "<li>a</li>\r\n<li>b</li>\r\n" + std::string(3, '\0'),
      edge + std::string(1, '\0') + "<li>b</li>\r\n",
      edge + "\r" + std::string(1, '\0'),
  };
  for (const std::string& file : {std::string(kReportFile), ArchiveName("2026-11")}) {
    for (const std::string& bytes : cases) {
      WriteFileBytes(file, bytes);
      ReportHistory history;
      const HistoryResult result = ReadReportHistory(folder_, history, file);
      EXPECT_EQ(result.status, HistoryRead::kNulBytes) << file << " " << bytes.size();
      EXPECT_EQ(HistoryFailureText(result), "it holds NUL bytes");
    }
  }
  // A byte 0 behind the byte 26 that ends the data is data behind it.
  WriteFileBytes(std::string(kReportFile), "<li>a</li>\r\n\x1a" + std::string(1, '\0'));
  EXPECT_EQ(Read(HistoryRead::kDataAfterEndMark), std::vector<std::string>{"a"});
}

TEST_F(ReadReportHistoryTest, AnEmptyReportGivesNoEntries) {
  WriteFileBytes(std::string(kReportFile), "");
  EXPECT_TRUE(Read(HistoryRead::kRead).empty());
}

TEST_F(ReadReportHistoryTest, AMissingReportIsNoHistory) {
  EXPECT_TRUE(Read(HistoryRead::kMissing).empty());
}

TEST_F(ReadReportHistoryTest, ADirectoryOfTheReportsNameCountsAsMissing) {
  std::filesystem::create_directory(kReportFile);
  EXPECT_TRUE(Read(HistoryRead::kMissing).empty());
}

// A save killed halfway leaves its temporary file; it is never history.
TEST_F(ReadReportHistoryTest, ALeftoverTemporaryFileIsNeverRead) {
  const std::string temporary = std::string(kReportFile) + ".new";
  WriteFileBytes(temporary, "<li>half written</li>\r\n");
  EXPECT_TRUE(Read(HistoryRead::kMissing).empty());

  WriteFileBytes(std::string(kReportFile), "<li>old</li>\r\n");
  EXPECT_EQ(Read(HistoryRead::kRead), std::vector<std::string>{"old"});
}

TEST_F(ReadReportHistoryTest, AReportThatCannotBeOpenedIsUnreadable) {
  WriteFileBytes(std::string(kReportFile), "<li>old</li>\r\n");
#ifdef _WIN32
  // Another program holds the report without sharing it: no open of the
  // report succeeds.
  const HeldWithoutSharing holder{std::string(kReportFile)};
  ASSERT_TRUE(holder.is_open());
#else
  std::filesystem::permissions(kReportFile, std::filesystem::perms::none);
  if (std::ifstream(std::string(kReportFile)).is_open()) {
    GTEST_SKIP() << "reading is not refused here (running as root)";
  }
#endif
  ReportHistory history;
  const HistoryResult result = ReadReportHistory(folder_, history);
  EXPECT_EQ(result.status, HistoryRead::kUnreadable);
  EXPECT_TRUE(history.empty());
#ifdef _WIN32
  EXPECT_EQ(result.error.Text(), "in use by another program");
#else
  EXPECT_EQ(result.error.Text(), "permission denied");
#endif
}

}  // namespace
}  // namespace trawlfeed
