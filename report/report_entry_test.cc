#include "report/report_entry.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(ComposeEntry, JoinsDateLinkAndTitle) {
  EXPECT_EQ(ComposeEntry("2009-01-02", "http://town.example/1.html", "Bike &amp; helmet"),
            "2009-01-02 <a href=\"http://town.example/1.html\">Bike &amp; helmet</a>");
}

TEST(ComposeEntry, FeedTextCannotAddMarkup) {
  struct Case {
    std::string date, link, title, entry;
  };
  const Case cases[] = {
      {"2009-01-02", "http://a.example/x", "<script>alert(1)</script>",
       "2009-01-02 <a href=\"http://a.example/x\">&lt;script&gt;alert(1)&lt;/script&gt;</a>"},
      {"<b>", "HTTPS://a.example/\"onmouseover=\"x", "t",
       "&lt;b&gt; <a href=\"HTTPS://a.example/&quot;onmouseover=&quot;x\">t</a>"},
      {"d", "javascript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "JavaScript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", " javascript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "\x01javascript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "java\tscript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "&#106;avascript:alert(1)", "t", "d <a href=\"#\">t</a>"},
      {"d", "data:text/html,<script>x</script>", "t", "d <a href=\"#\">t</a>"},
      {"d", "/relative/link.html", "t", "d <a href=\"#\">t</a>"},
      {"d", "http:/one-slash", "t", "d <a href=\"#\">t</a>"},
      {"d", "http://a.example/\r\n<li>", "two\r\nlines\x1a",
       "d <a href=\"http://a.example/&#13;&#10;&lt;li&gt;\">two&#13;&#10;lines&#26;</a>"},
      {"d", "http://a.example/?a=1&amp;b=2", "caf\xe9 &lt;ok&gt; \"q\"",
       "d <a href=\"http://a.example/?a=1&amp;b=2\">caf\xe9 &lt;ok&gt; \"q\"</a>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeEntry(c.date, c.link, c.title), c.entry) << c.link;
  }
}

// The entry without its date: what lies from its link on, for every date a
// composed entry can have.
TEST(EntryLinkAndTitle, IsWhatFollowsTheDate) {
  for (const char* date : {"2026-12-13", "", "<a href=\"", " <a href=\"x\">"}) {
    const std::string entry = ComposeEntry(date, "http://h/1", "Title <a href=\"x\">");
    const std::string rest = ComposeEntry("", "http://h/1", "Title <a href=\"x\">");
    EXPECT_EQ(EntryLinkAndTitle(entry), std::optional<std::string_view>(rest)) << date;
  }
  EXPECT_EQ(EntryLinkAndTitle("2026-12-13 <a href=\"#\">t</a>"),
            std::optional<std::string_view>(" <a href=\"#\">t</a>"));
  EXPECT_EQ(EntryLinkAndTitle("an entry edited by hand"), std::nullopt);
}

}  // namespace
}  // namespace trawlfeed
