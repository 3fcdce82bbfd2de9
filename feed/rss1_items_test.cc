#include "feed/rss1_items.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "feed/feed_item.h"
#include "gtest/gtest.h"
#include "testing/rss_reference.h"

namespace trawlfeed {

void PrintTo(const FeedItem& item, std::ostream* os) {
  *os << "{title \"" << item.title << "\", link \"" << item.link << "\", date \"" << item.date
      << "\"";
  if (!item.price.empty()) *os << ", price \"" << item.price << "\"";
  if (!item.place.empty()) *os << ", place \"" << item.place << "\"";
  *os << "}";
}

namespace {

// Checks ExtractRss1Items on `document` against the reference, item by item.
// The document is handed over in a buffer of its exact size, so that a
// sanitizer build catches any read past its end.
void ExpectSameAsReference(const std::string& document) {
  std::unique_ptr<char[]> exact(new char[document.size()]);
  std::copy(document.begin(), document.end(), exact.get());
  std::vector<FeedItem> fast;
  const bool received = ExtractRss1Items(std::string_view(exact.get(), document.size()), fast);
  const std::optional<std::vector<FeedItem>> slow = ReferenceExtract(document);
  ASSERT_EQ(received, slow.has_value()) << "document: " << document;
  EXPECT_EQ(fast, slow.value_or(std::vector<FeedItem>())) << "document: " << document;
}

const char kChannel[] =
    "<rdf:RDF><channel><title>Channel title</title>"
    "<link>http://channel/</link><dc:date>1999-09-09T09:09</dc:date>"
    "</channel>\n";

std::string FullItem(const std::string& date, const std::string& link, const std::string& title) {
  return "<item rdf:about=\"" + link + "\"><title>" + title + "</title>\n<link>" + link +
         "</link>\n<dc:date>" + date + "</dc:date>\n</item>\n";
}

TEST(ExtractRss1ItemsTest, Cases) {
  struct Case {
    const char* name;
    std::string document;
    bool received;
    std::vector<FeedItem> items;
  };
  const std::string head = kChannel;
  const Case cases[] = {
      {"two complete items, channel title skipped",
       head + FullItem("2009-01-02T03:04:05-08:00", "http://a", "A") +
           FullItem("2010-11-12T13:14:15-08:00", "http://b", "B") + "</rdf:RDF>",
       true,
       {{"A", "http://a", "2009-01-02"}, {"B", "http://b", "2010-11-12"}}},
      {"CDATA unwrapped, entity kept",
       head + FullItem("d1", "l1", "<![CDATA[Bike & helmet]]>") +
           FullItem("d2", "l2", "Bike &amp; helmet"),
       true,
       {{"Bike & helmet", "l1", "d1"}, {"Bike &amp; helmet", "l2", "d2"}}},
      {"links without the blanks and line ends around them; markup in CDATA as its text",
       head + FullItem("d1", "\n   http://a\n  ", "<![CDATA[1930ft<sup>2</sup> house]]>") +
           FullItem("d2", " http://b ", "<![CDATA[<b>Bike</b> &amp; lock]]>") +
           FullItem("d3", "http://c", "<![CDATA[a < b, <script>x</script>]]>") +
           FullItem("d4", "http://d", " <![CDATA[<b>not CDATA</b>]]>"),
       true,
       {{"1930ft2 house", "http://a", "d1"},
        {"Bike &amp; lock", "http://b", "d2"},
        {"a < b, <script>x</script>", "http://c", "d3"},
        {" <![CDATA[<b>not CDATA</b>]]>", "http://d", "d4"}}},
      {"CDATA without its end",
       head + FullItem("d", "l", "<![CDATA[Bike"),
       true,
       {{"Bike", "l", "d"}}},
      {"CDATA end after the title's end does not count",
       head + FullItem("d", "l", "<![CDATA[Bike") + "<x>]]></x>",
       true,
       {{"Bike", "l", "d"}}},
      {"CDATA marker alone", head + FullItem("d", "l", "<![CDATA["), true, {{"", "l", "d"}}},
      {"blank before CDATA",
       head + FullItem("d", "l", " <![CDATA[Bike]]>"),
       true,
       {{" <![CDATA[Bike]]>", "l", "d"}}},
      {"short and empty dates",
       head + FullItem("2009", "l1", "A") + FullItem("", "l2", "B"),
       true,
       {{"A", "l1", "2009"}, {"B", "l2", ""}}},
      {"missing date and link taken from the next item, then empty",
       head + "<item><title>A</title></item>" + FullItem("2002-02-02T", "l2", "B") +
           "<item><title>C</title></item>",
       true,
       {{"A", "l2", "2002-02-02"}, {"B", "l2", "2002-02-02"}, {"C", "", ""}}},
      {"title without its end runs to the end",
       head + "<item><title>A<link>l</link></item>",
       true,
       {{"A<link>l</link></item>", "l", ""}}},
      {"item without title reads the next title, last item unread",
       head + "<item><link>l1</link><dc:date>d1</dc:date></item>" + FullItem("d2", "l2", "T2") +
           FullItem("d3", "l3", "T3"),
       true,
       {{"T2", "l1", "d1"}, {"T2", "l2", "d2"}}},
      {"every title after the channel counts",
       head + "<image><title>Logo</title></image>" + FullItem("d", "l", "A"),
       true,
       {{"Logo", "l", "d"}, {"", "", ""}}},
      // An item not ended by the document's end is no listing: only titles
      // before the last "</item>" count.
      {"no item end", "</channel>ab<link>L</link><title>t</title><title>u</title><title>v", true,
       {}},
      {"markers ending the document", "</channel><title>", true, {}},
      {"the last item cut short",
       "</channel><item><title>a</title><link>A</link></item><item><title>b</title><link>B",
       true,
       {{"a", "A", ""}}},
      {"one item end for three titles",
       "</channel><link>L</link><title>t</title><title>u</title><title>v</item>",
       true,
       {{"t", "L", ""}, {"", "", ""}, {"", "", ""}}},
      {"closing marker before the opening one",
       "</channel></link><title>t</title><link>x</item>",
       true,
       {{"t", "x</item>", ""}}},
      {"no title after the channel", head + "<item><link>l</link></item>", true, {}},
      {"titles only before the channel", head, true, {}},
      {"no channel end", FullItem("d", "l", "A"), true, {}},
      {"empty document", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FeedItem> items;
    ASSERT_EQ(ExtractRss1Items(c.document, items), c.received);
    EXPECT_EQ(items, c.items);
    ExpectSameAsReference(c.document);
  }
}

// A document without items, and an empty one, leave no item of the feed
// before behind.
TEST(ExtractRss1ItemsTest, NoItemOfAnEarlierFeedStays) {
  std::vector<FeedItem> items;
  std::string feed = std::string(kChannel) + FullItem("d", "l", "A");
  ASSERT_TRUE(ExtractRss1Items(feed, items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(ExtractRss1Items("</channel>no items", items));
  EXPECT_TRUE(items.empty());
  ASSERT_TRUE(ExtractRss1Items(feed, items));
  EXPECT_FALSE(ExtractRss1Items("", items));
  EXPECT_TRUE(items.empty());
}

TEST(ExtractRss1ItemsTest, AllOfALargeFeed) {
  std::string document = kChannel;
  const size_t kItems = 300;
  for (size_t i = 0; i < kItems; ++i) {
    std::string number = std::to_string(i);
    document += FullItem("2026-12-13T" + number, "L" + number, "T" + number);
  }
  std::vector<FeedItem> items;
  ASSERT_TRUE(ExtractRss1Items(document, items));
  ASSERT_EQ(items.size(), kItems);
  EXPECT_EQ(items.back(), (FeedItem{"T299", "L299", "2026-12-13"}));

  // A smaller feed after it: the vector holds exactly its items.
  ASSERT_TRUE(ExtractRss1Items(std::string(kChannel) + FullItem("d", "l", "A"), items));
  EXPECT_EQ(items, (std::vector<FeedItem>{{"A", "l", "d"}}));
}

// The bounds on stored fields: 64 KiB per title and per link, and for all
// titles of one response together, and again for all its links, its size
// or 1 MiB, whichever is more. Dates are never longer than 10 bytes and do
// not count.
constexpr size_t kMaxField = size_t{64} << 10;

size_t StoredFieldBytes(const std::vector<FeedItem>& items) {
  size_t total = 0;
  for (const FeedItem& item : items) total += item.title.size() + item.link.size();
  return total;
}

TEST(ExtractRss1ItemsTest, LongFieldsAreCutAt64KiB) {
  const std::string at_bound(kMaxField, 't');
  const std::string past_bound = std::string(kMaxField, 'u') + "tail";
  const std::string document = std::string(kChannel) +
                               FullItem("2026-12-13", past_bound, at_bound) +
                               FullItem("d", at_bound, "<![CDATA[" + past_bound + "]]>") +
                               FullItem("d", "http://x", "short");
  std::vector<FeedItem> items;
  ASSERT_TRUE(ExtractRss1Items(document, items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, at_bound);
  EXPECT_EQ(items[0].link, past_bound.substr(0, kMaxField));
  // The cut applies to what is stored, after the CDATA wrapping is gone.
  EXPECT_EQ(items[1].title, past_bound.substr(0, kMaxField));
  EXPECT_EQ(items[1].link, at_bound);
  EXPECT_EQ(items[2], (FeedItem{"short", "http://x", "d"}));
}

// Every "<title>" without "</title>" makes a title that runs to the end of
// the response; uncut, 10^5 of them in 3 MB would ask for about 150 GB.
// All items are still returned, the first field is the first 64 KiB of
// what it would be uncut, and the stored bytes stay within twice the
// response.
TEST(ExtractRss1ItemsTest, UnclosedFieldsStayWithinTwiceTheResponse) {
  const size_t kItems = 100000;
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
    std::string document = "</channel>";
    for (size_t i = 0; i < kItems; ++i) document += c.item;
    std::vector<FeedItem> items;
    ASSERT_TRUE(ExtractRss1Items(document, items));
    // Reading stops one item past the most a feed may hold.
    ASSERT_EQ(items.size(), kMaxFeedItems + 1);
    EXPECT_LE(StoredFieldBytes(items), 2 * document.size());
    const std::string_view opening = c.titles_run_on ? "<title>" : "<link>";
    const std::string& first = c.titles_run_on ? items[0].title : items[0].link;
    const size_t inner = document.find(opening) + opening.size();
    EXPECT_EQ(first, document.substr(inner, kMaxField));
    // Once the bytes allowed for a kind are spent, its later fields come
    // out empty; the other kind is not touched.
    if (c.titles_run_on) {
      EXPECT_EQ(items.back().title, "");
    } else {
      EXPECT_EQ(items.back().link, "");
      EXPECT_EQ(items.back().title, "t");
    }
  }
}

// A small response may store up to 1 MiB of titles (and as much of links),
// many times its size: a response of a few KiB is never cut by the total.
TEST(ExtractRss1ItemsTest, SmallResponsesMayStoreOneMiB) {
  std::string document = "</channel>";
  const size_t kItems = 40;
  const std::string item = "<title>" + std::string(500, 'a') + "</item>";
  for (size_t i = 0; i < kItems; ++i) document += item;
  std::vector<FeedItem> items;
  ASSERT_TRUE(ExtractRss1Items(document, items));
  ASSERT_EQ(items.size(), kItems);
  // Title i runs to the end: kItems - i items, less its own "<title>".
  for (size_t i = 0; i < kItems; ++i) {
    EXPECT_EQ(items[i].title.size(), (kItems - i) * item.size() - 7) << i;
  }
  EXPECT_GT(StoredFieldBytes(items), 2 * document.size());
}

// Documents made of the markers, pieces of markers and short fillers in
// random order, so that markers go missing, overlap, come in the wrong
// order and end the document.
TEST(ExtractRss1ItemsTest, RandomDocumentsMatchReference) {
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
    std::vector<FeedItem> probe;
    if (ExtractRss1Items(document, probe) && probe.size() >= 2) ++with_items;
    ExpectSameAsReference(document);
    if (HasFatalFailure()) return;
  }
  // The generator must reach the loop over several items, or the
  // comparison above proves little.
  EXPECT_GT(with_items, 1000);
}

}  // namespace
}  // namespace trawlfeed
