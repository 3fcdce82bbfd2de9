#include "http/response_reader.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

struct Received {
  bool complete;
  ResponseVerdict verdict;
  std::string document;
};

// Feeds `response` in pieces of `piece` bytes, then ends receiving as `end`
// says.
Received Receive(const std::string& response, ResponseEnd end, size_t piece = 4096) {
  ResponseReader reader;
  for (size_t at = 0; at < response.size(); at += piece) reader.Add(response.substr(at, piece));
  Received r{reader.complete(), reader.Finish(end), {}};
  if (r.verdict == ResponseVerdict::kWhole) r.document = reader.TakeDocument();
  return r;
}

constexpr ResponseVerdict kWhole = ResponseVerdict::kWhole;
constexpr ResponseVerdict kCut = ResponseVerdict::kCutShort;
constexpr ResponseVerdict kBad = ResponseVerdict::kBadLength;

const std::string kFeed =
    "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns=\"http://purl.org/rss/1.0/\">\n"
    "<channel><title>t</title></channel>\n"
    "<item><title>Bike</title><link>https://sfbay.craigslist.org/x/2.html</link></item>\n"
    "</rdf:RDF>\n";

TEST(ResponseReaderTest, ContentLengthDecides) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  struct Case {
    std::string response;
    ResponseEnd end;
    ResponseVerdict verdict;
    bool complete;
  };
  const Case cases[] = {
      // A whole body is whole however the connection ended.
      {head + "0123456789", ResponseEnd::kClosed, kWhole, true},
      {head + "0123456789", ResponseEnd::kFailed, kWhole, true},
      {head + "0123456789", ResponseEnd::kTimedOut, kWhole, true},
      {head + "0123456789", ResponseEnd::kOutOfTime, kWhole, true},
      {head + "0123456789xx", ResponseEnd::kClosed, kWhole, true},
      // A short one never is.
      {head + "012345678", ResponseEnd::kClosed, kCut, false},
      {head + "012345678", ResponseEnd::kTimedOut, kCut, false},
      {head + "012345678", ResponseEnd::kFailed, kCut, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", ResponseEnd::kClosed, kCut, false},
      {"HTTP/1.1 200 OK\r\ncontent-length: 10\r\n", ResponseEnd::kClosed, kCut, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ResponseEnd::kFailed, kWhole, true},
      // Blanks around, and a list of equal values, are one value.
      {"HTTP/1.1 200 OK\r\nContent-Length:  4 \r\n\r\nbody", ResponseEnd::kClosed, kWhole, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4, 4\r\n\r\nbody", ResponseEnd::kClosed, kWhole, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\nbody",
       ResponseEnd::kClosed, kWhole, true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0004\r\n\r\nbody", ResponseEnd::kClosed, kWhole, true},
      // Anything else is a bad length, however much came.
      {"HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\nbody", ResponseEnd::kClosed, kBad, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nbody", ResponseEnd::kClosed, kBad, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: +4\r\n\r\nbody", ResponseEnd::kClosed, kBad, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nbody",
       ResponseEnd::kClosed, kBad, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\nbody", ResponseEnd::kClosed, kBad, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4, 5\r\n\r\nbody", ResponseEnd::kClosed, kBad, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 3\r\n\r\nbody",
       ResponseEnd::kClosed, kBad, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4 4\r\n\r\nbody", ResponseEnd::kClosed, kBad, false},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      const Received r = Receive(c.response, c.end, piece);
      EXPECT_EQ(r.verdict, c.verdict) << c.response << " / " << piece;
      EXPECT_EQ(r.complete, c.complete) << c.response << " / " << piece;
    }
  }
  // The document is the head and exactly the announced body.
  EXPECT_EQ(Receive(head + "0123456789xx", ResponseEnd::kClosed).document, head + "0123456789");
}

// Without framing, the connection's end AND a complete document: a feed's
// root element must be closed.
TEST(ResponseReaderTest, WithoutFramingTheDocumentMustBeComplete) {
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
    EXPECT_EQ(Receive(c.response, c.end).verdict, c.verdict)
        << c.response << " / " << static_cast<int>(c.end);
  }
}

TEST(ResponseReaderTest, ChunkedAnswersAreDecoded) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // kFeed in three chunks, with an extension and upper- and lower-case hex.
  const std::string a = kFeed.substr(0, 50), b = kFeed.substr(50, 26), c = kFeed.substr(76);
  auto hex = [](size_t n, bool upper) {
    char text[32];
    std::snprintf(text, sizeof text, upper ? "%zX" : "%zx", n);
    return std::string(text);
  };
  const std::string chunks = hex(a.size(), true) + "\r\n" + a + "\r\n" + hex(b.size(), false) +
                             " ;name=value\r\n" + b + "\r\n" + hex(c.size(), true) + "\r\n" + c +
                             "\r\n";
  struct Case {
    std::string name;
    std::string response;
    ResponseEnd end;
    ResponseVerdict verdict;
    bool complete;
  };
  const Case cases[] = {
      {"whole", head + chunks + "0\r\n\r\n", ResponseEnd::kClosed, kWhole, true},
      {"whole, held open", head + chunks + "0\r\n\r\n", ResponseEnd::kTimedOut, kWhole, true},
      {"whole, then a reset", head + chunks + "0\r\n\r\n", ResponseEnd::kFailed, kWhole, true},
      {"a trailer", head + chunks + "0\r\nX-Checksum: 1\r\n\r\n", ResponseEnd::kClosed, kWhole,
       true},
      {"bare LFs", head + hex(kFeed.size(), true) + "\n" + kFeed + "\n0\n\n", ResponseEnd::kClosed,
       kWhole, true},
      {"Content-Length beside it is not used",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks +
           "0\r\n\r\n",
       ResponseEnd::kClosed, kWhole, true},
      {"no last chunk", head + chunks, ResponseEnd::kClosed, kCut, false},
      {"cut inside a chunk", head + chunks.substr(0, 60), ResponseEnd::kClosed, kCut, false},
      {"no end of the trailer", head + chunks + "0\r\n", ResponseEnd::kClosed, kCut, false},
      {"a size that is no number", head + "zz\r\nabc\r\n0\r\n\r\n", ResponseEnd::kClosed, kBad,
       false},
      {"a size of 16 digits", head + "1000000000000000\r\nabc", ResponseEnd::kClosed, kBad, false},
      {"data longer than its size", head + "3\r\nabcd\r\n0\r\n\r\n", ResponseEnd::kClosed, kBad,
       false},
  };
  for (const Case& t : cases) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
      const Received r = Receive(t.response, t.end, piece);
      EXPECT_EQ(r.verdict, t.verdict) << t.name << " / " << piece;
      EXPECT_EQ(r.complete, t.complete) << t.name << " / " << piece;
      if (t.verdict == kWhole) {
        EXPECT_EQ(r.document.substr(r.document.find("\r\n\r\n") + 4), kFeed) << t.name;
      }
    }
  }
  // The chunk sizes never reach the document.
  EXPECT_EQ(Receive(head + "4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n", ResponseEnd::kClosed).document,
            head + "abcdef");
}

TEST(DocumentEndTest, TheFirstRootDecidesAndItsEndEndsTheDocument) {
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
  for (const Case& c : cases) EXPECT_EQ(DocumentEnd(c.body), c.end) << c.body.substr(0, 60);
}

// An answer must begin with a status line; interim answers before the final
// one are passed over; header lines may end in a bare LF.
TEST(ResponseReaderTest, StatusLinesInterimAnswersAndBareLineEnds) {
  const ResponseVerdict kBadAnswer = ResponseVerdict::kBadAnswer;
  struct Case {
    std::string response;
    ResponseVerdict verdict;
    std::string document;  // when whole
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
  const Case cases[] = {
      {"HTTP/1.1 503Service Unavailable\r\n\r\n" + kFeed, kBadAnswer, ""},
      {"HTTP/1.1 2x0 OK\r\n\r\n" + kFeed, kBadAnswer, ""},
      {"HTTP/1.1 2000 OK\r\n\r\n" + kFeed, kBadAnswer, ""},
      {"HTTP/1.1  200 OK\r\n\r\n" + kFeed, kBadAnswer, ""},
      {"HTTP/11 200 OK\r\n\r\n" + kFeed, kBadAnswer, ""},
      {"ICY 200 OK\r\n\r\n" + kFeed, kBadAnswer, ""},
      {kFeed, kBadAnswer, ""},
      {"no http at all", kBadAnswer, ""},
      {"HTTP/1.1 20", kCut, ""},
      {"HTTP/1.0 200\r\n\r\nbody", kWhole, "HTTP/1.0 200\r\n\r\nbody"},
      {"HTTP/1.0 200 \r\n\r\nbody", kWhole, "HTTP/1.0 200 \r\n\r\nbody"},
      // Interim answers, then the final one.
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok +
           "body",
       kWhole, ok + "body"},
      {"HTTP/1.1 100 Continue\r\n\r\n", kCut, ""},
      {"HTTP/1.1 100 Continue\r\n\r\nICY 200 OK\r\n\r\n", kBadAnswer, ""},
      // Bare LF line ends: the Content-Length counts.
      {"HTTP/1.1 200 OK\nContent-Length: 4\n\nbodyMORE", kWhole,
       "HTTP/1.1 200 OK\nContent-Length: 4\n\nbody"},
      {"HTTP/1.1 200 OK\nContent-Length: 4\r\n\nbodyMORE", kWhole,
       "HTTP/1.1 200 OK\nContent-Length: 4\r\n\nbody"},
      {"HTTP/1.1 200 OK\nContent-Length: 9\n\nbody", kCut, ""},
      // No blank line after the head: cut short, whatever it holds.
      {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + kFeed, kCut, ""},
      {"HTTP/1.1 503 Service Unavailable\r\n", kCut, ""},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      const Received r = Receive(c.response, ResponseEnd::kClosed, piece);
      EXPECT_EQ(r.verdict, c.verdict) << c.response.substr(0, 60) << " / " << piece;
      EXPECT_EQ(r.document, c.document) << c.response.substr(0, 60) << " / " << piece;
    }
  }
  // A bad first line is known at its first wrong byte: nothing more is
  // waited for.
  ResponseReader reader;
  reader.Add("ICY");
  EXPECT_TRUE(reader.complete());
}

// Whatever the framing says, a feed cut in the middle of an item is cut
// short, and a whole one with bytes after its root is read without them.
TEST(ResponseReaderTest, EveryFramingOfACutFeedIsCutShort) {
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
    const Received r = Receive(c.response, ResponseEnd::kClosed);
    EXPECT_EQ(r.verdict, c.verdict) << c.name;
    if (c.verdict == kWhole) {
      EXPECT_EQ(r.document.substr(r.document.find("\r\n\r\n") + 4), kFeed) << c.name;
    }
  }
}

}  // namespace
}  // namespace trawlfeed
