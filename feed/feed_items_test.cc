#include "feed/feed_items.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/bridge_feeds.h"
#include "testing/fake_feed_service.h"

namespace trawlfeed {

void PrintTo(const FeedItem& item, std::ostream* os);

namespace {

const ItemDayRules kRules{"2026-12-20", &UtcMinus8};

FeedItem Bridged(std::string title, std::string link, std::string date) {
  return {std::move(title), std::move(link), std::move(date), ItemIdentity::kLinkAndTitle};
}

// The service's own layout is read first and as always; the others only
// when it finds no item.
TEST(ExtractFeedItemsTest, TheServicesLayoutComesFirst) {
  const std::string rss1 = FakeRssDocument(
      "bike", {{"Red bike", "http://sfbay.example/1.html", "2026-12-13T10:04:05-08:00"}});
  const std::string rss2 = MrssHead() +
                           MrssItem({"Blue bike", "http://sfbay.example/2.html",
                                     "Sun, 13 Dec 2026 18:04:05 +0000", "", ""}) +
                           MrssTail();
  const std::string atom = AtomHead() +
                           AtomEntry({"Green bike", "http://sfbay.example/3.html",
                                      "2026-12-13T18:04:05+00:00", "", ""}) +
                           AtomTail();
  struct Case {
    const char* name;
    std::string document;
    bool received;
    std::vector<FeedItem> items;
  };
  const Case cases[] = {
      {"RSS 1.0", rss1, true, {{"Red bike", "http://sfbay.example/1.html", "2026-12-13"}}},
      {"RSS 2.0", rss2, true, {Bridged("Blue bike", "http://sfbay.example/2.html", "2026-12-13")}},
      {"Atom", atom, true, {Bridged("Green bike", "http://sfbay.example/3.html", "2026-12-13")}},
      // A title after the channel's end makes it the service's layout.
      {"RSS 2.0 with a title after its channel",
       rss2 + "<title>After</title>",
       true,
       {{"After", "", ""}}},
      {"no items", "<rss><channel></channel></rss>", true, {}},
      {"empty", "", false, {}},
  };
  std::vector<FeedItem> items;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Items of the feed before, of every layout, leave nothing behind.
    items = {Bridged("earlier", "e", "e"), {"earlier", "e", "e"}};
    EXPECT_EQ(ExtractFeedItems(c.document, kRules, items), c.received);
    EXPECT_EQ(items, c.items);
  }
}

TEST(ExtractFeedItemsTest, ABridgeErrorNotice) {
  // RSS-Bridge's failure notice: one item, stamped with the request's time.
  const std::string notice =
      MrssHead() +
      MrssItem({"Bridge returned error 404! (20800)",
                "/?action=display&amp;bridge=Filter&amp;url=x&amp;_error_time=20800",
                "Sun, 20 Dec 2026 18:04:05 +0000", "", ""}) +
      MrssTail();
  std::vector<FeedItem> items;
  ASSERT_TRUE(ExtractFeedItems(notice, kRules, items));
  EXPECT_TRUE(HoldsBridgeError(items));
  EXPECT_TRUE(
      HoldsBridgeError({Bridged("a", "l", "d"), Bridged("Bridge returned error 0! (1)", "", "")}));
  EXPECT_FALSE(HoldsBridgeError({Bridged("Bridge returned error", "", "")}));
  EXPECT_FALSE(HoldsBridgeError({Bridged(" Bridge returned error 403! (1)", "", "")}));
  // A listing of the service's own feed may say anything.
  EXPECT_FALSE(HoldsBridgeError({{"Bridge returned error 403! (1)", "", ""}}));
}

}  // namespace
}  // namespace trawlfeed
