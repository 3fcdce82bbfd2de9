#include "app/new_entries.h"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

FeedItem Item(std::string date, std::string link, std::string title) {
  return {std::move(title), std::move(link), std::move(date)};
}

TEST(ComposeEntry, JoinsDateLinkAndTitle) {
  EXPECT_EQ(ComposeEntry(Item("2009-01-02", "http://town.example/1.html", "Bike &amp; helmet")),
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
    EXPECT_EQ(ComposeEntry(Item(c.date, c.link, c.title)), c.entry) << c.link;
  }
}

TEST(NewEntryDetector, KnownFromHistoryOrEarlierInTheRun) {
  std::vector<std::string> history = {"2009-01-01 <a href=\"http://h/1\">Old</a>"};
  NewEntryDetector detector(history);
  const std::vector<FeedItem> first = {
      Item("2009-01-01", "http://h/1", "Old"), Item("2009-01-02", "http://h/2", "New"),
      Item("2009-01-02", "http://h/2", "New"), Item("2009-01-02", "http://h/2", "new"),
      Item("2009-01-01", "http://h/1", "Old ")};
  EXPECT_EQ(detector.CollectNewEntries(first), 2);
  const std::vector<FeedItem> second = {Item("2009-01-02", "http://h/2", "New"),
                                        Item("2009-01-03", "http://h/3", "X")};
  EXPECT_EQ(detector.CollectNewEntries(second), 1);
  EXPECT_EQ(detector.TakeNewEntries(),
            (std::vector<std::string>{"2009-01-02 <a href=\"http://h/2\">New</a> <b>NEW</b>",
                                      "2009-01-02 <a href=\"http://h/2\">new</a> <b>NEW</b>",
                                      "2009-01-01 <a href=\"http://h/1\">Old </a> <b>NEW</b>",
                                      "2009-01-03 <a href=\"http://h/3\">X</a> <b>NEW</b>"}));
}

TEST(NewEntryDetector, OnlyTheItemsHandedOverCount) {
  std::vector<std::string> history;
  NewEntryDetector detector(history);
  const std::vector<FeedItem> items = {Item("d", "http://h/1", "a"),
                                       Item("d", "http://h/2", "left from an earlier feed")};
  EXPECT_EQ(detector.CollectNewEntries(std::span(items).first(1)), 0);
  EXPECT_EQ(detector.TakeNewEntries(),
            std::vector<std::string>{"d <a href=\"http://h/1\">a</a> <b>NEW</b>"});
}

TEST(NewEntryDetector, ManyEntriesStayFoundAsTheListGrows) {
  std::vector<std::string> history;
  NewEntryDetector detector(history);
  std::vector<FeedItem> items;
  for (int i = 0; i < 3000; ++i) items.push_back(Item("d", "http://h/" + std::to_string(i), "t"));
  EXPECT_EQ(detector.CollectNewEntries(items), 0);
  EXPECT_EQ(detector.CollectNewEntries(items), 3000);
}

}  // namespace
}  // namespace trawlfeed
