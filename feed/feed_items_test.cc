#include "feed/feed_items.h"

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/atom_items.h"
#include "feed/rss2_items.h"
#include "testing/bridge_feeds.h"
#include "testing/fake_feed_service.h"
#include "testing/markup_reference.h"

namespace trawlfeed {

namespace {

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
      {"RSS 2.0", rss2, true, {Bridged("2026-12-13", "http://sfbay.example/2.html", "Blue bike")}},
      {"Atom", atom, true, {Bridged("2026-12-13", "http://sfbay.example/3.html", "Green bike")}},
      // A title after the channel's end makes it the service's layout.
      {"RSS 2.0 with an item after its channel",
       rss2 + "<item><title>After</title></item>",
       true,
       {{"After", "", ""}}},
      // Where no item ends after it, the title is no listing: the feed's
      // own items are read.
      {"RSS 2.0 with a title after its channel",
       rss2 + "<title>After</title>",
       true,
       {Bridged("2026-12-13", "http://sfbay.example/2.html", "Blue bike")}},
      {"no items", "<rss><channel></channel></rss>", true, {}},
      {"empty", "", false, {}},
  };
  std::vector<FeedItem> items;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Items of the feed before, of every layout, leave nothing behind.
    items = {Bridged("e", "e", "earlier"), {"earlier", "e", "e"}};
    EXPECT_EQ(ExtractFeedItems(c.document, kBridgeDays, items), c.received);
    EXPECT_EQ(items, c.items);
  }
}

TEST(ExtractFeedItemsTest, ABridgeErrorNotice) {
  // RSS-Bridge's failure notice: one item, stamped with the request's time,
  // its message in its content.
  std::string notice =
      MrssHead() +
      MrssItem({"Bridge returned error 0! (20800)",
                "/?action=display&amp;bridge=Filter&amp;url=x&amp;_error_time=20800",
                "Sun, 20 Dec 2026 18:04:05 +0000", "", ""}) +
      MrssTail();
  const std::string content = "&lt;p&gt;Listing &amp;amp; more&lt;/p&gt;";
  const auto with_content = [&](std::string_view text) {
    std::string document = notice;
    document.replace(document.find(content), content.size(), text);
    return document;
  };
  std::vector<FeedItem> items;
  ASSERT_TRUE(ExtractFeedItems(notice, kBridgeDays, items));
  EXPECT_EQ(BridgeErrorMessage(items, notice), "");
  struct Case {
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {"&lt;strong&gt;Filter&lt;/strong&gt; was unable to receive&lt;br&gt;\nError message: "
       "`Could not resolve host: sfbay.craigslist.org`&lt;br /&gt;\nQuery string: `x`",
       "Could not resolve host: sfbay.craigslist.org"},
      {"Error message: `a &amp;amp; b &lt;c&gt;`", "a &amp; b <c>"},
      {"Error message: `first line\nsecond line`", "first line"},
      {"Error message: `Unexpected response from upstream.&lt;BR /&gt;cUrl error: (0)`",
       "Unexpected response from upstream."},
      {"Error message: `\x1b[2Jwiped\x07`", "\\x1B[2Jwiped\\x07"},
      {"Error message: `" + std::string(300, 'x') + "`", std::string(200, 'x')},
      {"Error message: `" + std::string(199, 'x') + "\xC3\xA9`", std::string(199, 'x')},
  };
  for (const Case& c : cases) {
    const std::string document = with_content(c.content);
    ASSERT_TRUE(ExtractFeedItems(document, kBridgeDays, items));
    EXPECT_EQ(BridgeErrorMessage(items, document), c.message) << c.content;
  }
  for (std::string_view title : {"Bridge returned error 404! (1)",
                                 "Bridge encountered an unexpected situation! (20800)"}) {
    EXPECT_EQ(BridgeErrorMessage({Bridged("", "", std::string(title))}, ""), "") << title;
  }
  // Only the one item of the notice, with its exact title: a listing that
  // merely looks like it is a listing.
  for (const std::vector<FeedItem>& listings :
       {std::vector<FeedItem>{Bridged("d", "l", "a"),
                              Bridged("", "", "Bridge returned error 0! (1)")},
        std::vector<FeedItem>{Bridged("", "", "Bridge returned error 0! (a joke listing)")},
        std::vector<FeedItem>{Bridged("", "", "Bridge returned error")},
        std::vector<FeedItem>{Bridged("", "", "Bridge returned error ! (1)")},
        std::vector<FeedItem>{Bridged("", "", "Bridge returned error 403! (1) and more")},
        std::vector<FeedItem>{Bridged("", "", " Bridge returned error 403! (1)")},
        // A listing of the service's own feed may say anything.
        std::vector<FeedItem>{{"Bridge returned error 403! (1)", "", ""}}}) {
    EXPECT_EQ(BridgeErrorMessage(listings, "Error message: `x`"), std::nullopt)
        << listings.back().title;
  }
}

// Documents made of the tags of both layouts, pieces of them, CDATA
// sections, comments and fillers in random order, so that tags go missing,
// nest, come in the wrong order and end the document: both readers give
// what the plain reading of their rules gives.
TEST(ExtractFeedItemsTest, RandomDocumentsMatchTheReference) {
  const std::string_view kPieces[] = {"<item>",
                                      "</item>",
                                      "<item/>",
                                      "<item ",
                                      "<entry>",
                                      "</entry>",
                                      "<entry\n",
                                      "<title>",
                                      "</title>",
                                      "<title type=\"html\">",
                                      "<title/>",
                                      "<link>",
                                      "</link>",
                                      "<link href=\"http://a/1\"/>",
                                      "<link rel=\"enclosure\" href=\"http://e/\"/>",
                                      "<link rel='alternate' href='http://a/2'>",
                                      "<guid>",
                                      "<guid isPermaLink=\"false\">",
                                      "</guid>",
                                      "<pubDate>",
                                      "</pubDate>",
                                      "<dc:date>",
                                      "</dc:date>",
                                      "<published>",
                                      "</published>",
                                      "<updated>",
                                      "</updated>",
                                      "<![CDATA[",
                                      "]]>",
                                      "<!--",
                                      "-->",
                                      "http://x/",
                                      "Sun, 13 Dec 2026 08:00:00 GMT",
                                      "2026-12-13T08:00:00Z",
                                      "2026-12-13",
                                      " ",
                                      "\n",
                                      "x",
                                      "<",
                                      ">",
                                      "/",
                                      "=",
                                      "\"",
                                      "<titles>",
                                      "</tit",
                                      "le>",
                                      std::string_view("\0", 1)};
  std::mt19937 rng(20261220);
  const ItemDayRules days{"2026-12-20", &UtcMinus8};
  int with_items = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string document;
    const size_t pieces = rng() % (round % 10 == 0 ? 300 : 40);
    for (size_t i = 0; i < pieces; ++i) document += kPieces[rng() % std::size(kPieces)];
    // In a buffer of its exact size, so that a sanitizer build sees any
    // read past its end.
    std::unique_ptr<char[]> exact(new char[document.size()]);
    std::copy(document.begin(), document.end(), exact.get());
    const std::string_view view(exact.get(), document.size());
    std::vector<FeedItem> rss2 = {{"earlier", "e", "e"}};
    ExtractRss2Items(view, days, rss2);
    EXPECT_EQ(rss2, ReferenceMarkupItems(document, MarkupLayout::kRss2, days)) << document;
    std::vector<FeedItem> atom;
    ExtractAtomItems(view, days, atom);
    EXPECT_EQ(atom, ReferenceMarkupItems(document, MarkupLayout::kAtom, days)) << document;
    if (HasFailure()) return;
    with_items += rss2.size() >= 2 && atom.size() >= 2;
  }
  // The generator must reach several items of each layout.
  EXPECT_GT(with_items, 250);
}

}  // namespace
}  // namespace trawlfeed
