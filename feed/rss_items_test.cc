#include "feed/rss_items.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "feed/feed_batch.h"
#include "gtest/gtest.h"
#include "testing/rss_reference.h"

namespace trawlfeed {
namespace {

struct Item {
  std::string title;
  std::string link;
  std::string date;
};

std::vector<Item> ItemsOf(const FeedBatch& batch, int n) {
  std::vector<Item> items;
  for (int i = 0; i < n; ++i) {
    items.push_back({batch.titles[i], batch.links[i], batch.dates[i]});
  }
  return items;
}

bool operator==(const Item& a, const Item& b) {
  return a.title == b.title && a.link == b.link && a.date == b.date;
}

void PrintTo(const Item& item, std::ostream* os) {
  *os << "{title \"" << item.title << "\", link \"" << item.link << "\", date \"" << item.date
      << "\"}";
}

// Checks ExtractItems on `document` against the reference, item by item and
// in the sizes of the lists. The document is handed over in a buffer of its
// exact size, so that a sanitizer build catches any read past its end.
void ExpectSameAsReference(const std::string& document) {
  std::unique_ptr<char[]> exact(new char[document.size()]);
  std::copy(document.begin(), document.end(), exact.get());
  FeedBatch fast;
  FeedBatch slow;
  int fast_n = ExtractItems(std::string_view(exact.get(), document.size()), fast);
  int slow_n = ReferenceExtract(document, slow);
  ASSERT_EQ(fast_n, slow_n) << "document: " << document;
  EXPECT_EQ(fast.titles, slow.titles) << "document: " << document;
  EXPECT_EQ(fast.links, slow.links) << "document: " << document;
  EXPECT_EQ(fast.dates, slow.dates) << "document: " << document;
}

const char kHeader[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n"
    "Connection: close\r\n\r\n";
const char kChannel[] =
    "<rdf:RDF><channel><title>Channel title</title>"
    "<link>http://channel/</link><dc:date>1999-09-09T09:09</dc:date>"
    "</channel>\n";

std::string FullItem(const std::string& title, const std::string& link, const std::string& date) {
  return "<item rdf:about=\"" + link + "\"><title>" + title + "</title>\n<link>" + link +
         "</link>\n<dc:date>" + date + "</dc:date>\n</item>\n";
}

TEST(ExtractItemsTest, Cases) {
  struct Case {
    const char* name;
    std::string document;
    int result;
    std::vector<Item> items;
  };
  const std::string head = std::string(kHeader) + kChannel;
  const Case cases[] = {
      {"two complete items, header and channel title skipped",
       head + FullItem("A", "http://a", "2009-01-02T03:04:05-08:00") +
           FullItem("B", "http://b", "2010-11-12T13:14:15-08:00") + "</rdf:RDF>",
       2,
       {{"A", "http://a", "2009-01-02"}, {"B", "http://b", "2010-11-12"}}},
      {"CDATA unwrapped, entity kept",
       head + FullItem("<![CDATA[Bike & helmet]]>", "l1", "d1") +
           FullItem("Bike &amp; helmet", "l2", "d2"),
       2,
       {{"Bike & helmet", "l1", "d1"}, {"Bike &amp; helmet", "l2", "d2"}}},
      {"CDATA without its end",
       head + FullItem("<![CDATA[Bike", "l", "d"),
       1,
       {{"Bike", "l", "d"}}},
      {"CDATA end after the title's end does not count",
       head + FullItem("<![CDATA[Bike", "l", "d") + "<x>]]></x>",
       1,
       {{"Bike", "l", "d"}}},
      {"CDATA marker alone", head + FullItem("<![CDATA[", "l", "d"), 1, {{"", "l", "d"}}},
      {"blank before CDATA",
       head + FullItem(" <![CDATA[Bike]]>", "l", "d"),
       1,
       {{" <![CDATA[Bike]]>", "l", "d"}}},
      {"short and empty dates",
       head + FullItem("A", "l1", "2009") + FullItem("B", "l2", ""),
       2,
       {{"A", "l1", "2009"}, {"B", "l2", ""}}},
      {"missing date and link taken from the next item, then empty",
       head + "<item><title>A</title></item>" + FullItem("B", "l2", "2002-02-02T") +
           "<item><title>C</title></item>",
       3,
       {{"A", "l2", "2002-02-02"}, {"B", "l2", "2002-02-02"}, {"C", "", ""}}},
      {"title without its end runs to the end",
       head + "<item><title>A<link>l</link></item>",
       1,
       {{"A<link>l</link></item>", "l", ""}}},
      {"item without title reads the next title, last item unread",
       head + "<item><link>l1</link><dc:date>d1</dc:date></item>" + FullItem("T2", "l2", "d2") +
           FullItem("T3", "l3", "d3"),
       2,
       {{"T2", "l1", "d1"}, {"T2", "l2", "d2"}}},
      {"every title after the channel counts",
       head + "<image><title>Logo</title></image>" + FullItem("A", "l", "d"),
       2,
       {{"Logo", "l", "d"}, {"", "", ""}}},
      {"no item end: six bytes per item",
       "</channel>ab<link>L</link><title>t</title><title>u</title><title>v",
       3,
       {{"t", "L", ""}, {"t", "L", ""}, {"t", "L", ""}}},
      {"markers ending the document", "</channel><title>", 1, {{"", "", ""}}},
      {"closing marker before the opening one",
       "</channel></link><title>t</title><link>x",
       1,
       {{"t", "x", ""}}},
      {"no title after the channel", head + "<item><link>l</link></item>", 0, {}},
      {"titles only before the channel", head, 0, {}},
      {"no channel end", std::string(kHeader) + FullItem("A", "l", "d"), 0, {}},
      {"empty document", "", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FeedBatch batch;
    int n = ExtractItems(c.document, batch);
    ASSERT_EQ(n, c.result);
    EXPECT_EQ(ItemsOf(batch, n > 0 ? n : 0), c.items);
    ExpectSameAsReference(c.document);
  }
}

// A result of 0 or -1 leaves what an earlier feed put in the batch.
TEST(ExtractItemsTest, NoItemsLeavesBatch) {
  FeedBatch batch;
  std::string feed = std::string(kChannel) + FullItem("A", "l", "d");
  ASSERT_EQ(ExtractItems(feed, batch), 1);
  for (const std::string document : {"", "</channel>no items"}) {
    EXPECT_LE(ExtractItems(document, batch), 0);
    EXPECT_EQ(ItemsOf(batch, 1), (std::vector<Item>{{"A", "l", "d"}}));
    EXPECT_EQ(batch.titles.size(), 1u);
  }
}

TEST(ExtractItemsTest, AllOfALargeFeed) {
  std::string document = std::string(kHeader) + kChannel;
  const int kItems = 300;
  for (int i = 0; i < kItems; ++i) {
    std::string number = std::to_string(i);
    document += FullItem("T" + number, "L" + number, "2026-12-13T" + number);
  }
  FeedBatch batch;
  ASSERT_EQ(ExtractItems(document, batch), kItems);
  ASSERT_EQ(batch.titles.size(), static_cast<size_t>(kItems));
  EXPECT_EQ(batch.titles[kItems - 1], "T299");
  EXPECT_EQ(batch.links[kItems - 1], "L299");
  EXPECT_EQ(batch.dates[kItems - 1], "2026-12-13");

  // A smaller feed after it: the lists hold exactly its items.
  ASSERT_EQ(ExtractItems(std::string(kChannel) + FullItem("A", "l", "d"), batch), 1);
  EXPECT_EQ(ItemsOf(batch, 1), (std::vector<Item>{{"A", "l", "d"}}));
}

// The bounds on stored fields: 64 KiB per title and per link, and for all
// titles of one response together, and again for all its links, its size
// or 1 MiB, whichever is more. Dates are never longer than 10 bytes and do
// not count.
constexpr size_t kMaxField = size_t{64} << 10;

size_t StoredFieldBytes(const FeedBatch& batch) {
  size_t total = 0;
  for (const std::string& title : batch.titles) total += title.size();
  for (const std::string& link : batch.links) total += link.size();
  return total;
}

TEST(ExtractItemsTest, LongFieldsAreCutAt64KiB) {
  const std::string at_bound(kMaxField, 't');
  const std::string past_bound = std::string(kMaxField, 'u') + "tail";
  const std::string document = std::string(kChannel) +
                               FullItem(at_bound, past_bound, "2026-12-13") +
                               FullItem("<![CDATA[" + past_bound + "]]>", at_bound, "d") +
                               FullItem("short", "http://x", "d");
  FeedBatch batch;
  ASSERT_EQ(ExtractItems(document, batch), 3);
  EXPECT_EQ(batch.titles[0], at_bound);
  EXPECT_EQ(batch.links[0], past_bound.substr(0, kMaxField));
  // The cut applies to what is stored, after the CDATA wrapping is gone.
  EXPECT_EQ(batch.titles[1], past_bound.substr(0, kMaxField));
  EXPECT_EQ(batch.links[1], at_bound);
  EXPECT_EQ(ItemsOf(batch, 3)[2], (Item{"short", "http://x", "d"}));
}

// Every "<title>" without "</title>" makes a title that runs to the end of
// the response; uncut, 10^5 of them in 3 MB would ask for about 150 GB.
// All items are still returned, the first field is the first 64 KiB of
// what it would be uncut, and the stored bytes stay within twice the
// response.
TEST(ExtractItemsTest, UnclosedFieldsStayWithinTwiceTheResponse) {
  const int kItems = 100000;
  struct Case {
    const char* name;
    std::string item;  // repeated kItems times after "</channel>"
    bool titles_run_on;
  };
  const Case cases[] = {
      {"titles without their end", "<item><title>listing title text</title</item>\n", true},
      {"links without their end", "<item><title>t</title><link>http://listing.example/</item>\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string document = std::string(kHeader) + "</channel>";
    for (int i = 0; i < kItems; ++i) document += c.item;
    FeedBatch batch;
    ASSERT_EQ(ExtractItems(document, batch), kItems);
    EXPECT_LE(StoredFieldBytes(batch), 2 * document.size());
    const std::string_view opening = c.titles_run_on ? "<title>" : "<link>";
    const std::string& first = c.titles_run_on ? batch.titles[0] : batch.links[0];
    const size_t inner = document.find(opening) + opening.size();
    EXPECT_EQ(first, document.substr(inner, kMaxField));
    // Once the bytes allowed for a kind are spent, its later fields come
    // out empty; the other kind is not touched.
    if (c.titles_run_on) {
      EXPECT_EQ(batch.titles.back(), "");
    } else {
      EXPECT_EQ(batch.links.back(), "");
      EXPECT_EQ(batch.titles.back(), "t");
    }
  }
}

// A small response may store up to 1 MiB of titles (and as much of links),
// many times its size: a response of a few KiB is never cut by the total.
TEST(ExtractItemsTest, SmallResponsesMayStoreOneMiB) {
  std::string document = "</channel>";
  const int kItems = 40;
  const std::string item = "<title>" + std::string(500, 'a') + "</item>";
  for (int i = 0; i < kItems; ++i) document += item;
  FeedBatch batch;
  ASSERT_EQ(ExtractItems(document, batch), kItems);
  // Title i runs to the end: kItems - i items, less its own "<title>".
  for (int i = 0; i < kItems; ++i) {
    EXPECT_EQ(batch.titles[i].size(), (kItems - i) * item.size() - 7) << i;
  }
  EXPECT_GT(StoredFieldBytes(batch), 2 * document.size());
}

// Documents made of the markers, pieces of markers and short fillers in
// random order, so that markers go missing, overlap, come in the wrong
// order and end the document.
TEST(ExtractItemsTest, RandomDocumentsMatchReference) {
  const std::string_view kPieces[] = {
      "<title>",   "<title>",    "</item>",   "</title>",
      "<link>",    "</channel>", "<title>",   "</title>",
      "<![CDATA[", "]]>",        "<dc:date>", "</dc:date>",
      "<link>",    "</link>",    "</item>",   "<item>",
      "x",         "ab",         " ",         "2009-01-02T03:04",
      "<",         ">",          "]",         "</",
      "<dc:",      "<tit",       "le>",       "</ite",
      "m>",        "date>",      "\r\n",      std::string_view("\0", 1)};
  std::mt19937 rng(20261213);
  int with_items = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string document;
    size_t pieces = rng() % (round % 10 == 0 ? 400 : 50);
    if (rng() % 2 == 0) document += "</channel>";
    for (size_t i = 0; i < pieces; ++i) {
      document += kPieces[rng() % std::size(kPieces)];
    }
    FeedBatch probe;
    if (ExtractItems(document, probe) >= 2) ++with_items;
    ExpectSameAsReference(document);
    if (HasFatalFailure()) return;
  }
  // The generator must reach the loop over several items, or the
  // comparison above proves little.
  EXPECT_GT(with_items, 1000);
}

}  // namespace
}  // namespace trawlfeed
