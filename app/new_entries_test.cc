#include "app/new_entries.h"

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/bridge_feeds.h"

namespace trawlfeed {
namespace {

const SearchLine kBikes{"sss", "bike"};
const FeedSearch kSearch{"sfbay", kBikes};

// `identity` as a new entry found by the feed of kSearch: its fields
// follow it, and no mark (the report adds that).
std::string Found(std::string identity) {
  return identity + " <span class=\"from\">sfbay: bike (sss)</span>";
}

FeedItem Item(std::string date, std::string link, std::string title) {
  FeedItem item;
  item.title = std::move(title);
  item.link = std::move(link);
  item.date = std::move(date);
  return item;
}

TEST(NewEntryDetector, KnownFromHistoryOrEarlierInTheRun) {
  const ReportHistory history(std::vector<std::string>{"2009-01-01 <a href=\"http://h/1\">Old</a>"});
  NewEntryDetector detector(history);
  const std::vector<FeedItem> first = {
      Item("2009-01-01", "http://h/1", "Old"), Item("2009-01-02", "http://h/2", "New"),
      Item("2009-01-02", "http://h/2", "New"), Item("2009-01-02", "http://h/2", "new"),
      Item("2009-01-01", "http://h/1", "Old ")};
  EXPECT_EQ(detector.CollectNewEntries(first, kSearch), 3);
  const std::vector<FeedItem> second = {Item("2009-01-02", "http://h/2", "New"),
                                        Item("2009-01-03", "http://h/3", "X")};
  EXPECT_EQ(detector.CollectNewEntries(second, kSearch), 1);
  EXPECT_EQ(detector.TakeNewEntries(),
            (std::vector<std::string>{Found("2009-01-02 <a href=\"http://h/2\">New</a>"),
                                      Found("2009-01-02 <a href=\"http://h/2\">new</a>"),
                                      Found("2009-01-01 <a href=\"http://h/1\">Old </a>"),
                                      Found("2009-01-03 <a href=\"http://h/3\">X</a>")}));
}

TEST(NewEntryDetector, OnlyTheItemsHandedOverCount) {
  const ReportHistory history;
  NewEntryDetector detector(history);
  const std::vector<FeedItem> items = {Item("d", "http://h/1", "a"),
                                       Item("d", "http://h/2", "left from an earlier feed")};
  EXPECT_EQ(detector.CollectNewEntries(std::span(items).first(1), kSearch), 1);
  EXPECT_EQ(detector.TakeNewEntries(),
            std::vector<std::string>{Found("d <a href=\"http://h/1\">a</a>")});
}

// An item of an RSS 2.0 or Atom feed is known by link and title, whatever
// the date of the entry that holds them; the service's own items keep the
// whole entry as their key.
TEST(NewEntryDetector, BridgeItemsAreKnownByLinkAndTitle) {
  const ReportHistory history(std::vector<std::string>{
      "2026-12-01 <a href=\"http://h/1\">Undated lamp</a>",
      "2026-12-02 <a href=\"http://h/2\">Chair</a>",
      "no link at all",
  });
  NewEntryDetector detector(history);
  const std::vector<FeedItem> items = {
      Bridged("2026-12-20", "http://h/1", "Undated lamp"),  // known: an older day
      Bridged("2026-12-20", "http://h/2", "Chair "),        // new: the title differs
      Bridged("2026-12-20", "http://h/3", "Chair"),         // new: the link differs
      Item("2026-12-20", "http://h/2", "Chair"),                // service's item: new
      Bridged("2026-12-21", "http://h/3", "Chair"),         // known from this run
      Item("2026-12-22", "http://h/3", "Chair"),                // service's item: new
      Bridged("2026-12-23", "http://h/3", "Chair"),         // known
      Item("2026-12-22", "http://h/3", "Chair"),                // known: the same entry
  };
  EXPECT_EQ(detector.CollectNewEntries(items, kSearch), 4);
  EXPECT_EQ(detector.TakeNewEntries(),
            (std::vector<std::string>{
                Found("2026-12-20 <a href=\"http://h/2\">Chair </a>"),
                Found("2026-12-20 <a href=\"http://h/3\">Chair</a>"),
                Found("2026-12-20 <a href=\"http://h/2\">Chair</a>"),
                Found("2026-12-22 <a href=\"http://h/3\">Chair</a>"),
            }));
}

// Entries found before the first item known by link and title count for it
// as well as the history does.
TEST(NewEntryDetector, EntriesFoundBeforeTheFirstBridgeItemCount) {
  const ReportHistory history(std::vector<std::string>{"2026-12-01 <a href=\"http://h/1\">Lamp</a>"});
  NewEntryDetector detector(history);
  const std::vector<FeedItem> service = {Item("2026-12-02", "http://h/2", "Chair")};
  EXPECT_EQ(detector.CollectNewEntries(service, kSearch), 1);
  const std::vector<FeedItem> bridge = {Bridged("2026-12-20", "http://h/2", "Chair"),
                                        Bridged("2026-12-20", "http://h/1", "Lamp"),
                                        Bridged("2026-12-20", "http://h/3", "Desk")};
  EXPECT_EQ(detector.CollectNewEntries(bridge, kSearch), 1);
  EXPECT_EQ(detector.CollectNewEntries(std::vector<FeedItem>{Bridged("x", "http://h/3", "Desk")}, kSearch),
            0);
  EXPECT_EQ(detector.TakeNewEntries().size(), 2u);
}

// The key is taken after the escaping: a title or link that escaping
// changes is matched in its escaped form, and a link that is no web link
// ("#") still tells listings apart by title.
TEST(NewEntryDetector, LinkAndTitleAsTheReportHoldsThem) {
  const ReportHistory history(std::vector<std::string>{
      "2026-12-01 <a href=\"http://h/?a=&quot;1&quot;\">&lt;b&gt;Bold&lt;/b&gt;</a>",
      "2026-12-01 <a href=\"#\">No link</a>",
  });
  NewEntryDetector detector(history);
  const std::vector<FeedItem> items = {
      Bridged("2026-12-20", "http://h/?a=\"1\"", "<b>Bold</b>"),
      Bridged("", "javascript:x", "No link"),
      Bridged("<2026>", "/relative", "No link"),
      Bridged("2026-12-20", "#", "Other"),
  };
  EXPECT_EQ(detector.CollectNewEntries(items, kSearch), 1);
}

// A new entry shows the item's price and place and the feed's city and
// search; a listing is known by its identity alone, so entries written with
// other fields, or by an earlier version without any, keep it known.
TEST(NewEntryDetector, FieldsFollowTheIdentityAndNeverDecideWhatIsKnown) {
  const ReportHistory history(std::vector<std::string>{
      // Written by an earlier version: no fields.
      "2026-12-01 <a href=\"http://h/1\">Lamp</a>",
      // Found by another city's feed, with a price then.
      "2026-12-02 <a href=\"http://h/2\">Chair</a> <span class=\"price\">$5</span>"
      " <span class=\"from\">oakland: chair (fua)</span>",
      // A bridge's listing, under an older day.
      "2026-12-03 <a href=\"http://h/3\">Desk</a> <span class=\"from\">x: desk (fua)</span>",
  });
  NewEntryDetector detector(history);
  FeedItem priced = Item("2026-12-02", "http://h/2", "Chair");
  priced.price = "$7";
  priced.place = "berkeley";
  FeedItem fresh = Item("2026-12-04", "http://h/4", "Sofa & <cushions>");
  fresh.price = "$1,200";
  fresh.place = "SF <downtown>";
  const std::vector<FeedItem> items = {
      Item("2026-12-01", "http://h/1", "Lamp"),
      priced,
      Bridged("2026-12-20", "http://h/3", "Desk"),
      fresh,
      Item("2026-12-05", "http://h/5", "Rug"),
  };
  const SearchLine sofas{"fua", "sofa & rug"};
  const FeedSearch search{"sf<bay", sofas};
  EXPECT_EQ(detector.CollectNewEntries(items, search), 2);
  EXPECT_EQ(detector.TakeNewEntries(),
            (std::vector<std::string>{
                "2026-12-04 <a href=\"http://h/4\">Sofa & &lt;cushions&gt;</a>"
                " <span class=\"price\">$1,200</span> <span class=\"place\">SF &lt;downtown&gt;</span>"
                " <span class=\"from\">sf&lt;bay: sofa & rug (fua)</span>",
                "2026-12-05 <a href=\"http://h/5\">Rug</a>"
                " <span class=\"from\">sf&lt;bay: sofa & rug (fua)</span>",
            }));
}

// A listing found new by one feed is known to every later feed of the run,
// whatever city and search those have.
// The listings for the notifications carry what the report shows in a
// browser, while the entry keeps the feed's text.
TEST(NewEntryDetector, ListingsCarryTheTextThePersonReads) {
  const ReportHistory history;
  NewEntryDetector detector(history);
  const std::vector<FeedItem> items = {
      FeedItem("Fixie &amp; lock <3 &#x263A;", "https://h/x?a=1&amp;b=2", "2026-12-13",
               ItemIdentity::kWholeEntry, "&#36;350 &amp; up", "O&apos;Neill &quot;Park&quot;"),
      Item("2026-12-13", "javascript:alert(1)", "Caf&eacute;"),
  };
  std::vector<Listing> listings;
  EXPECT_EQ(detector.CollectNewEntries(items, kSearch, &listings), 2);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].title, "Fixie & lock <3 \xE2\x98\xBA");
  EXPECT_EQ(listings[0].link, "https://h/x?a=1&b=2");
  EXPECT_EQ(listings[0].price, "$350 & up");
  EXPECT_EQ(listings[0].place, "O'Neill \"Park\"");
  EXPECT_EQ(listings[0].date, "2026-12-13");
  EXPECT_EQ(listings[1].title, "Caf\xC3\xA9");
  // The entry leads nowhere, and so does the listing.
  EXPECT_EQ(listings[1].link, "");
  // Each refers to the search that found it, whose texts are not copied.
  for (const Listing& listing : listings) {
    EXPECT_EQ(listing.search.city.data(), kSearch.city.data());
    EXPECT_EQ(listing.search.line, &kBikes);
  }
  EXPECT_EQ(detector.TakeNewEntries()[0],
            "2026-12-13 <a href=\"https://h/x?a=1&amp;b=2\">Fixie &amp; lock &lt;3 &#x263A;</a> "
            "<span class=\"price\">&#36;350 &amp; up</span> "
            "<span class=\"place\">O&apos;Neill &quot;Park&quot;</span> "
            "<span class=\"from\">sfbay: bike (sss)</span>");
}

TEST(NewEntryDetector, KnownInALaterFeedWithOtherFields) {
  const ReportHistory history;
  NewEntryDetector detector(history);
  const std::vector<FeedItem> items = {Item("2026-12-05", "http://h/5", "Rug"),
                                       Bridged("2026-12-05", "http://h/6", "Mat")};
  EXPECT_EQ(detector.CollectNewEntries(items, kSearch), 2);
  const SearchLine rugs{"fua", "rug"};
  EXPECT_EQ(detector.CollectNewEntries(items, FeedSearch{"oakland", rugs}), 0);
  EXPECT_EQ(detector.TakeNewEntries(),
            (std::vector<std::string>{Found("2026-12-05 <a href=\"http://h/5\">Rug</a>"),
                                      Found("2026-12-05 <a href=\"http://h/6\">Mat</a>")}));
}

TEST(NewEntryDetector, ManyEntriesStayFoundAsTheListGrows) {
  const ReportHistory history;
  NewEntryDetector detector(history);
  std::vector<FeedItem> items;
  for (int i = 0; i < 3000; ++i) items.push_back(Item("d", "http://h/" + std::to_string(i), "t"));
  EXPECT_EQ(detector.CollectNewEntries(items, kSearch), 3000);
  EXPECT_EQ(detector.CollectNewEntries(items, kSearch), 0);
}

}  // namespace
}  // namespace trawlfeed
