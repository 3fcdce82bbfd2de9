#include "feed/rss2_items.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/feed_items.h"
#include "testing/bridge_feeds.h"

namespace trawlfeed {

namespace {

std::vector<FeedItem> Read(const std::string& document) {
  return ReadBridgeFeed(ExtractRss2Items, document);
}

// Feeds as RSS-Bridge's Mrss format serves them.
TEST(Rss2ItemsTest, BridgeFeeds) {
  struct Case {
    const char* name;
    std::string document;
    std::vector<FeedItem> items;
  };
  const Case cases[] = {
      {"two items, guid not a permalink, dates in UTC",
       MrssHead() +
           MrssItem({"Red bike &amp; bell", "http://sfbay.craigslist.org/bik/1.html",
                     "Sun, 13 Dec 2026 18:04:05 +0000", "4fd3b0aa", ""}) +
           MrssItem({"Blue bike", "http://sfbay.craigslist.org/bik/2.html",
                     "Sun, 13 Dec 2026 07:00:00 +0000", "", "http://images.example/2.jpg"}) +
           MrssTail(),
       {Bridged("2026-12-13", "http://sfbay.craigslist.org/bik/1.html", "Red bike &amp; bell"),
        Bridged("2026-12-12", "http://sfbay.craigslist.org/bik/2.html", "Blue bike")}},
      {"no date: the run's day",
       MrssHead() + MrssItem({"Lamp", "http://sfbay.craigslist.org/fuo/3.html", "", "", ""}) +
           MrssTail(),
       {Bridged("2026-12-20", "http://sfbay.craigslist.org/fuo/3.html", "Lamp")}},
      {"no title, no link: empty, and a guid that is no permalink is no link",
       MrssHead() + MrssItem({"", "", "Sun, 13 Dec 2026 18:04:05 +0000", "abc", ""}) + MrssTail(),
       {Bridged("2026-12-13", "", "")}},
      {"no items", MrssHead() + MrssTail(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.document), c.items);
  }
}

// The fields of one item, by the rules of the layout.
TEST(Rss2ItemsTest, Fields) {
  struct Case {
    const char* item;
    FeedItem read;
  };
  const Case cases[] = {
      {"<item><title>\n\t <![CDATA[ Bike <b>&</b> bell ]]> \n</title></item>",
       Bridged("2026-12-20", "", "Bike & bell")},  // markup: its text
      {"<item><title><![CDATA[Bike]]> and more</title></item>", Bridged("2026-12-20", "", "Bike")},
      {"<item><title> a &lt;b&gt; </title><link>\n http://x.example/1 \n</link></item>",
       Bridged("2026-12-20", "http://x.example/1", "a &lt;b&gt;")},
      // The guid stands in for a missing or empty link only as a permalink.
      {"<item><guid>http://x.example/g</guid></item>",
       Bridged("2026-12-20", "http://x.example/g", "")},
      {"<item><link> </link><guid isPermaLink=\"true\">HTTPS://x.example/g</guid></item>",
       Bridged("2026-12-20", "HTTPS://x.example/g", "")},
      {"<item><link/><guid isPermaLink='false'>http://x.example/g</guid></item>",
       Bridged("2026-12-20", "", "")},
      {"<item><guid>urn:x:1</guid></item>", Bridged("2026-12-20", "", "")},
      {"<item><link>http://x.example/l</link><guid>http://x.example/g</guid></item>",
       Bridged("2026-12-20", "http://x.example/l", "")},
      // pubDate first, then dc:date; an unreadable pubDate is the run's day.
      {"<item><dc:date>2026-12-13T08:00:00Z</dc:date></item>", Bridged("2026-12-13", "", "")},
      {"<item><dc:date>2026-12-11</dc:date><pubDate>Sun, 13 Dec 2026 09:00:00 GMT</pubDate></item>",
       Bridged("2026-12-13", "", "")},
      {"<item><pubDate>soon</pubDate><dc:date>2026-12-11</dc:date></item>",
       Bridged("2026-12-20", "", "")},
      {"<item><pubDate> </pubDate><dc:date>2026-12-11</dc:date></item>",
       Bridged("2026-12-11", "", "")},
      // Only the item's own fields: never the channel's.
      {"<item><title>t</title></item><pubDate>Sun, 13 Dec 2026 09:00:00 GMT</pubDate>",
       Bridged("2026-12-20", "", "t")},
      // Tags inside CDATA and comments are text; other names are not fields.
      {"<item><description><![CDATA[<title>no</title><link>no</link>]]></description>"
       "<!-- <title>no</title> --><titles>no</titles><title>yes</title></item>",
       Bridged("2026-12-20", "", "yes")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Read(std::string("<rss><channel><title>Channel</title>") + c.item + "</channel></rss>"),
        std::vector<FeedItem>{c.read})
        << c.item;
  }
}

// Where items begin and end: at their end tag or the next item; an empty
// item tag is an item, one still open at the document's end none.
TEST(Rss2ItemsTest, ItemBounds) {
  struct Case {
    const char* document;
    std::vector<FeedItem> items;
  };
  const Case cases[] = {
      {"<item><title>a</title><item><title>b</title></item>",
       {Bridged("2026-12-20", "", "a"), Bridged("2026-12-20", "", "b")}},
      // An item still open at the document's end was cut short: no item.
      {"<item><title>a</title></item><title>c</title><item>", {Bridged("2026-12-20", "", "a")}},
      {"<item/><item \n><title>b", {Bridged("2026-12-20", "", "")}},
      {"<rss><item><title><![CDATA[ no end</title></item></rss>", {}},
      {"<items><title>a</title></items><itemx>", {}},
      {"<item><title>a<link>l</link></item>", {Bridged("2026-12-20", "l", "a<link>l</link>")}},
      {"<item", {}},
      {"<item title='x'", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.document), c.items) << c.document;
}

TEST(Rss2ItemsTest, FieldsAreCutAt64KiB) {
  const std::string long_title(70000, 't');
  const std::string document =
      "<item><title>" + long_title + "</title><link>http://x/" + long_title + "</link></item>";
  const std::vector<FeedItem> items = Read(document);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, long_title.substr(0, 65536));
  EXPECT_EQ(items[0].link, ("http://x/" + long_title).substr(0, 65536));
}

}  // namespace
}  // namespace trawlfeed
