#include "feed/feed_document.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "http/response_reader.h"

namespace trawlfeed {
namespace {

struct Received {
  ResponseVerdict verdict;
  std::string body;  // when whole
};

// Feeds `response` to a reader with the rule `document_end`, then ends
// receiving as `end` says.
Received Receive(const std::string& response, ResponseEnd end, DocumentEndRule document_end) {
  ResponseReader reader(std::move(document_end));
  reader.Add(response);
  Received r{reader.Finish(end), {}};
  if (r.verdict == ResponseVerdict::kWhole) r.body = reader.TakeResponse().body;
  return r;
}

constexpr ResponseVerdict kWhole = ResponseVerdict::kWhole;
constexpr ResponseVerdict kCut = ResponseVerdict::kCutShort;

const std::string kFeed =
    "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns=\"http://purl.org/rss/1.0/\">\n"
    "<channel><title>t</title></channel>\n"
    "<item><title>Bike</title><link>https://sfbay.craigslist.org/x/2.html</link></item>\n"
    "</rdf:RDF>\n";

TEST(FeedDocumentEndTest, TheFirstRootDecidesAndItsEndEndsTheDocument) {
  struct Case {
    std::string body;
    std::optional<size_t> end;
  };
  const std::string rdf = "<rdf:RDF>\n<item/>\n</rdf:RDF>";
  const Case cases[] = {
      {"", 0},
      {rdf, rdf.size()},
      // What a cache appends after the root is no part of the document.
      {rdf + "\n<!-- cached -->\n", rdf.size() + 1},
      {rdf + "x", rdf.size()},
      {"<rss version=\"2.0\"></rss >\n", 27},
      // A root of any prefix, or none.
      {"<RDF xmlns=\"x\"><item><title>a", std::nullopt},
      {"<RDF xmlns=\"x\"></RDF>", 21},
      {"<atom:feed><entry>", std::nullopt},
      // An Atom feed whose text mentions "<rss " is an Atom feed.
      {"<feed>&lt;rss <rss x> </feed>", 29},
      {"<feed\n", std::nullopt},
      {"<feed/>tail", 7},
      // The last end tag ends the root: one inside a title does not.
      {"<rss><![CDATA[</rss>]]><item></item></rss>", 42},
      {"<rss><![CDATA[</rss>]]><item>", 20},
      // No root: the whole body.
      {"<html><body>Blocked</body>", 26},
      {"<rssfeed>", 9},
      {std::string(100000, '<') + "rss>", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FeedDocumentEnd(c.body), c.end) << c.body.substr(0, 60);
}

// A document in UTF-16 ends where its text ends, at the byte behind the
// code unit where that end stands: a cache's comment after its root is no
// part of it, and one cut short has no end.
TEST(FeedDocumentEndTest, AUtf16DocumentEndsWhereItsTextEnds) {
  const auto utf16 = [](std::string_view mark, std::u16string_view text, bool big_end_first) {
    std::string bytes(mark);
    for (char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += big_end_first ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  struct Case {
    std::u16string text;
    std::optional<size_t> units;  // where the document ends, in code units
  };
  const Case cases[] = {
      {u"<rss><item>a</item></rss>", 25},
      // Characters of two and three UTF-8 bytes, and one of two units.
      {u"<rss><item>\u00e9\u20ac\U0001F6B2</item></rss>\n<!-- cached -->", 29},
      {u"<rss><item>\u00e9</item></rss >\r\n\r\n", 30},
      {u"<rss><item>a</item>", std::nullopt},
      {u"<rss><channel>", std::nullopt},
      {u"<feed/>\u00e9", 7},
      {u"<html><body>\u00e9", 13},
  };
  for (const Case& c : cases) {
    for (bool big_end_first : {false, true}) {
      for (bool mark : {true, false}) {
        const std::string_view mark_bytes =
            !mark ? "" : big_end_first ? "\xFE\xFF" : "\xFF\xFE";
        const std::string body = utf16(mark_bytes, c.text, big_end_first);
        std::optional<size_t> want;
        if (c.units) want = mark_bytes.size() + 2 * *c.units;
        EXPECT_EQ(FeedDocumentEnd(body), want)
            << c.units.value_or(0) << " " << big_end_first << mark;
      }
    }
  }
}

// Without framing, the connection's end AND a complete document: a feed's
// root element must be closed.
TEST(FeedDocumentEndTest, WithoutFramingTheDocumentMustBeComplete) {
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string cut_mid_item = kFeed.substr(0, kFeed.find("x/2.h") + 5);
  struct Case {
    std::string response;
    ResponseEnd end;
    ResponseVerdict verdict;
  };
  const Case cases[] = {
      {head + kFeed, ResponseEnd::kClosed, kWhole},
      // The server stopped sending after the whole document.
      {head + kFeed, ResponseEnd::kTimedOut, kWhole},
      {head + kFeed, ResponseEnd::kFailed, kCut},
      {head + kFeed, ResponseEnd::kOutOfTime, kCut},
      // A stall or a clean close in the middle of an item.
      {head + cut_mid_item, ResponseEnd::kTimedOut, kCut},
      {head + cut_mid_item, ResponseEnd::kClosed, kCut},
      {head + kFeed.substr(0, kFeed.size() - 2), ResponseEnd::kClosed, kCut},
      {head + "<rss version=\"2.0\"><channel></channel></rss>\r\n\t ", ResponseEnd::kClosed,
       kWhole},
      {head + "<rss version=\"2.0\"><channel></channel>", ResponseEnd::kClosed, kCut},
      {head + "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry>", ResponseEnd::kClosed, kCut},
      {head + "<feed xmlns=\"http://www.w3.org/2005/Atom\"></feed>", ResponseEnd::kClosed, kWhole},
      {head + "<feed/>", ResponseEnd::kClosed, kWhole},
      // Pages that open no feed are taken as they came.
      {head + "<html><body>Blocked</body>", ResponseEnd::kClosed, kWhole},
      {head + "<rssfeed>", ResponseEnd::kClosed, kWhole},
      // A body coded otherwise runs to the end; its Content-Length is not used.
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 99\r\n\r\nxyz",
       ResponseEnd::kClosed, kWhole},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Receive(c.response, c.end, FeedDocumentEnd).verdict, c.verdict)
        << c.response << " / " << static_cast<int>(c.end);
  }
}

// Whatever the framing says, a feed cut in the middle of an item is cut
// short, and a whole one with bytes after its root is read without them.
TEST(FeedDocumentEndTest, EveryFramingOfACutFeedIsCutShort) {
  const std::string cut = kFeed.substr(0, kFeed.find("x/2.h") + 5);
  const std::string rdf_cut = "<RDF xmlns=\"http://purl.org/rss/1.0/\">" + cut.substr(cut.find("<channel>"));
  auto length = [](const std::string& body) { return std::to_string(body.size()); };
  auto chunked = [](const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
  };
  struct Case {
    std::string name;
    std::string response;
    ResponseVerdict verdict;
  };
  const Case cases[] = {
      {"Content-Length shorter than the feed",
       "HTTP/1.1 200 OK\r\nContent-Length: " + length(cut) + "\r\n\r\n" + kFeed, kCut},
      {"chunked, ending with its last chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(cut), kCut},
      {"bare LF head, Content-Length",
       "HTTP/1.1 200 OK\nContent-Length: " + length(cut) + "\n\n" + kFeed, kCut},
      {"bare LF head, closed", "HTTP/1.1 200 OK\nContent-Type: text/xml\n\n" + cut, kCut},
      {"no blank line after the head", "HTTP/1.1 200 OK\r\n" + cut, kCut},
      {"a root written <RDF>", "HTTP/1.1 200 OK\r\n\r\n" + rdf_cut, kCut},
      {"whole, then a comment", "HTTP/1.1 200 OK\r\n\r\n" + kFeed + "<!-- cached -->\n", kWhole},
      {"whole by length, then a comment",
       "HTTP/1.1 200 OK\r\nContent-Length: " + length(kFeed + "<!-- c -->") + "\r\n\r\n" +
           kFeed + "<!-- c -->",
       kWhole},
      {"whole, chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(kFeed),
       kWhole},
  };
  for (const Case& c : cases) {
    const Received r = Receive(c.response, ResponseEnd::kClosed, FeedDocumentEnd);
    EXPECT_EQ(r.verdict, c.verdict) << c.name;
    if (c.verdict == kWhole) {
      EXPECT_EQ(r.body, kFeed) << c.name;
    }
  }
}

// One look at each "<" finds the first "</channel>" and whether "<item"
// stands anywhere; the first element alone says whether it is a feed.
TEST(FindFeedLandmarksTest, FindsEachLandmarkOnce) {
  constexpr size_t kNone = std::string_view::npos;
  struct Case {
    std::string document;
    size_t channel_end;
    bool item_tag;
    bool feed;
  };
  const Case cases[] = {
      {"<rdf:RDF><channel></channel><item></item></channel>", 18, true, true},
      {"<rss><channel><item></item></channel></rss>", 27, true, true},
      {"<feed xmlns=\"x\"><entry></entry></feed>", kNone, false, true},
      {"<feed/>", kNone, false, true},
      {"<feedback><items/>", kNone, true, false},
      // Neither feed nor page by its first element: a bare list of items
      // is a feed by its landmarks.
      {"<<<</channel><<<<item", 3, true, true},
      {std::string(1000, '<') + "/channel>", 999, false, true},
      {"<item></item></channel><item>", 13, true, true},
      {"<entry/><feed>", kNone, false, true},
      {"<div>&lt;/channel&gt;<feedx>", kNone, false, false},
      {"<!doctype HTML>\n<p></channel><feed>", 19, false, false},
      {"<html>&lt;/channel&gt;</html>", kNone, false, false},
      {"", kNone, false, false},
  };
  for (const Case& c : cases) {
    const FeedLandmarks found = FindFeedLandmarks(c.document);
    EXPECT_EQ(found.channel_end, c.channel_end) << c.document.substr(0, 60);
    EXPECT_EQ(found.item_tag, c.item_tag) << c.document.substr(0, 60);
    EXPECT_EQ(found.IsFeed(), c.feed) << c.document.substr(0, 60);
  }
}

// Feed or page by the first element, after the prolog, comments, the
// doctype and blanks: what stands in a page's attributes, comments, scripts
// and styles never makes it a feed, and a feed stays one whatever its
// items hold.
TEST(FindDocumentRootTest, TheFirstElementDecides) {
  struct Case {
    std::string_view document;
    bool feed;
    bool page;
    std::string_view name;
  };
  const Case cases[] = {
      {"<rss version=\"2.0\"><channel>", true, false, "rss"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<rdf:RDF xmlns:rdf=\"x\">", true, false,
       "rdf:RDF"},
      {"<?xml version=\"1.0\"?><!-- <html> --><?xml-stylesheet href=\"s\"?>\n<feed>", true, false,
       "feed"},
      {"<!DOCTYPE rss [<!ENTITY a \"<html>\">]>\n<rss>", true, false, "rss"},
      {"  \n<feed/>", true, false, "feed"},
      {"<!DOCTYPE html><html><head><title>x</title></head>", false, true, ""},
      {"<!doctype HTML><rss>", false, true, ""},
      {"<HTML><rss>", false, true, ""},
      {"<head><rss>", false, true, ""},
      {"<Body><feed>", false, true, ""},
      {"<html><body><li title=\"</channel><item><title>Fake</title>\">", false, true, ""},
      {"<!DOCTYPE html>\n<html><head><script type=\"text/xml\"><rss><channel>"
       "</channel></rss></script>", false, true, ""},
      {"<!-- <rss> --><html>", false, true, ""},
      {"<!--><rss>", true, false, "rss"},  // HTML's empty comment ends at once
      {"<!---><feed>", true, false, "feed"},
      {"<![CDATA[<html>]]><rss>", true, false, "rss"},
      {"</x><rss>", true, false, "rss"},    // a stray end tag is no element
      {"a < b <rss>", true, false, "rss"},  // a "<" that starts no tag is text
      // Neither: the landmarks decide.
      {"<rssfeed><rss>", false, false, ""},
      {"<Rss>", false, false, ""},  // XML's names have one spelling
      {"<rdf:rdf>", false, false, ""},
      {"<div><rss>", false, false, ""},
      {"<!-- never ends <rss>", false, false, ""},
      {"<rss", false, false, ""},  // its name may go on: nothing yet
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    const DocumentRoot root = FindDocumentRoot(c.document);
    EXPECT_EQ(root.feed, c.feed) << c.document;
    EXPECT_EQ(root.page, c.page) << c.document;
    EXPECT_EQ(root.name, c.name) << c.document;
  }
}

// A page ends at its own end, whatever feed's root its script or an
// attribute holds; a feed whose root has not ended is cut short.
TEST(FeedDocumentEndTest, APageEndsAtItsEnd) {
  const std::string page =
      "<!DOCTYPE html><html><head><script type=\"text/xml\"><rss></rss></script></head>"
      "<body><ol><li class=\"cl-static-search-result\">x</li></ol></body></html>";
  EXPECT_EQ(FeedDocumentEnd(page), page.size());
  EXPECT_EQ(FeedDocumentEnd("<!-- <rss> --><html><body>"), 26u);
  EXPECT_EQ(FeedDocumentEnd("<!-- x --><rss><channel>"), std::nullopt);
}

}  // namespace
}  // namespace trawlfeed
