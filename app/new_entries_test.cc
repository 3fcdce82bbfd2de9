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

FeedItem Bridged(std::string date, std::string link, std::string title) {
  return {std::move(title), std::move(link), std::move(date), ItemIdentity::kLinkAndTitle};
}

// An item of an RSS 2.0 or Atom feed is known by link and title, whatever
// the date of the entry that holds them; the service's own items keep the
// whole entry as their key.
TEST(NewEntryDetector, BridgeItemsAreKnownByLinkAndTitle) {
  std::vector<std::string> history = {
      "2026-12-01 <a href=\"http://h/1\">Undated lamp</a>",
      "2026-12-02 <a href=\"http://h/2\">Chair</a>",
      "no link at all",
  };
  NewEntryDetector detector(history);
  const std::vector<FeedItem> items = {
      Bridged("2026-12-20", "http://h/1", "Undated lamp"),  // known: an older day
      Bridged("2026-12-20", "http://h/2", "Chair "),        // new: the title differs
      Bridged("2026-12-20", "http://h/3", "Chair"),         // new: the link differs
      {"Chair", "http://h/2", "2026-12-20"},                // service's item: new
      Bridged("2026-12-21", "http://h/3", "Chair"),         // known from this run
      {"Chair", "http://h/3", "2026-12-22"},                // service's item: new
      Bridged("2026-12-23", "http://h/3", "Chair"),         // known
      {"Chair", "http://h/3", "2026-12-22"},                // known: the same entry
  };
  EXPECT_EQ(detector.CollectNewEntries(items), 4);
  EXPECT_EQ(detector.TakeNewEntries(),
            (std::vector<std::string>{
                "2026-12-20 <a href=\"http://h/2\">Chair </a> <b>NEW</b>",
                "2026-12-20 <a href=\"http://h/3\">Chair</a> <b>NEW</b>",
                "2026-12-20 <a href=\"http://h/2\">Chair</a> <b>NEW</b>",
                "2026-12-22 <a href=\"http://h/3\">Chair</a> <b>NEW</b>",
            }));
}

// Entries found before the first item known by link and title count for it
// as well as the history does.
TEST(NewEntryDetector, EntriesFoundBeforeTheFirstBridgeItemCount) {
  std::vector<std::string> history = {"2026-12-01 <a href=\"http://h/1\">Lamp</a>"};
  NewEntryDetector detector(history);
  const std::vector<FeedItem> service = {{"Chair", "http://h/2", "2026-12-02"}};
  EXPECT_EQ(detector.CollectNewEntries(service), 0);
  const std::vector<FeedItem> bridge = {Bridged("2026-12-20", "http://h/2", "Chair"),
                                        Bridged("2026-12-20", "http://h/1", "Lamp"),
                                        Bridged("2026-12-20", "http://h/3", "Desk")};
  EXPECT_EQ(detector.CollectNewEntries(bridge), 2);
  EXPECT_EQ(detector.CollectNewEntries(std::vector<FeedItem>{Bridged("x", "http://h/3", "Desk")}),
            1);
  EXPECT_EQ(detector.TakeNewEntries().size(), 2u);
}

// The key is taken after the escaping: a title or link that escaping
// changes is matched in its escaped form, and a link that is no web link
// ("#") still tells listings apart by title.
TEST(NewEntryDetector, LinkAndTitleAsTheReportHoldsThem) {
  std::vector<std::string> history = {
      "2026-12-01 <a href=\"http://h/?a=&quot;1&quot;\">&lt;b&gt;Bold&lt;/b&gt;</a>",
      "2026-12-01 <a href=\"#\">No link</a>",
  };
  NewEntryDetector detector(history);
  const std::vector<FeedItem> items = {
      Bridged("2026-12-20", "http://h/?a=\"1\"", "<b>Bold</b>"),
      Bridged("", "javascript:x", "No link"),
      Bridged("<2026>", "/relative", "No link"),
      Bridged("2026-12-20", "#", "Other"),
  };
  EXPECT_EQ(detector.CollectNewEntries(items), 3);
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
