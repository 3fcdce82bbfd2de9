/*
 * Tests ResponseReader and DocumentIsComplete by feeding whole HTTP responses through a small
 * helper and comparing the verdict, completeness and document it returns. The helper splits each
 * response into fixed-size pieces. The tests run each case at several piece sizes, so state
 * carried between Add calls is exercised: the blank-line search, partial chunk-size lines and a CR
 * waiting for its LF. Each test is a table of response, end of receiving and expected outcome,
 * checked in a loop.
 */
#include "feed/response_reader.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

// complete is read before Finish; document stays empty unless the verdict is kWhole, because
// TakeDocument moves the raw bytes out.
struct Received {
  bool complete;
  ResponseVerdict verdict;
  std::string document;
};

// Feeds `response` in pieces of `piece` bytes, then ends receiving as `end`
// says.
Received Receive(const std::string& response, ResponseEnd end, size_t piece = 4096) {
  ResponseReader reader;
  // The last piece may be shorter than `piece`; with a piece of 1 every byte is a separate Add.
  for (size_t at = 0; at < response.size(); at += piece) reader.Add(response.substr(at, piece));
  // Finish is const, so complete() and Finish can be read in either order, but TakeDocument must
  // come last and only once.
  Received r{reader.complete(), reader.Finish(end), {}};
  if (r.verdict == ResponseVerdict::kWhole) r.document = reader.TakeDocument();
  return r;
}

constexpr ResponseVerdict kWhole = ResponseVerdict::kWhole;
constexpr ResponseVerdict kCut = ResponseVerdict::kCutShort;
constexpr ResponseVerdict kBad = ResponseVerdict::kBadLength;

// Its root is rdf:RDF, so without framing the body counts as whole only if it ends in
// "</rdf:RDF>", with the trailing LF allowed.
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
  // Header sets that lack the blank line leave the framing kUnknown; Finish then finds a
  // Content-Length with any letter case and says kCut. "0004" reads as 4; "99999999999999999999"
  // has 20 digits, more than the 18 allowed; "4 4" is one list item that is not all digits.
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
  // With a Content-Length of 0, the reader is complete on the Add that brings the blank line,
  // since 0 body bytes are already in.
  for (const Case& c : cases) {
    // One-byte pieces show that a "\r\n\r\n" arriving across several Adds is still found, because
    // the search resumes three bytes before the previous end.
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
  // No header lines, so neither framing header is found and the body runs from after the blank
  // line until the connection ends.
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  // The +5 keeps "x/2.h" itself, so the body ends inside an item's link.
  const std::string cut_mid_item = kFeed.substr(0, kFeed.find("x/2.h") + 5);
  struct Case {
    std::string response;
    ResponseEnd end;
    ResponseVerdict verdict;
  };
  // Only kClosed and kTimedOut count as an ended connection. "<rssfeed>" has "<rss" followed by
  // "f", not a follower, so no root is found. "no http at all" fails the "HTTP/" prefix and is a
  // body from byte 0. The 503 line never reaches a blank line, has no framing headers, and is
  // judged with an empty body.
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
      {"no http at all", ResponseEnd::kClosed, kWhole},
      {"HTTP/1.1 503 Service Unavailable\r\n", ResponseEnd::kClosed, kWhole},
      // A body coded otherwise runs to the end; its Content-Length is not used.
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 99\r\n\r\nxyz",
       ResponseEnd::kClosed, kWhole},
  };
  // These cases use only the default 4096-byte piece.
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
  // In " ;name=value", the blank before ";" trims away and the extension is ignored.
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
  // "cut inside a chunk" ends at byte 60: 4 + 50 + 2 bytes close the first chunk, and 4 bytes of
  // the next size line follow without an LF, too short to be broken, so the result is kCut. A
  // 16-digit size reaches kMaxChunkDigits. In "abcd" after a size of 3, "d" is neither CR nor LF
  // where the data must end.
  const Case cases[] = {
      {"whole", head + chunks + "0\r\n\r\n", ResponseEnd::kClosed, kWhole, true},
      {"whole, held open", head + chunks + "0\r\n\r\n", ResponseEnd::kTimedOut, kWhole, true},
      {"whole, then a reset", head + chunks + "0\r\n\r\n", ResponseEnd::kFailed, kWhole, true},
      {"a trailer", head + chunks + "0\r\nX-Checksum: 1\r\n\r\n", ResponseEnd::kClosed, kWhole,
       true},
      {"bare LFs", head + hex(a.size(), true) + "\n" + a + "\n0\n\n", ResponseEnd::kClosed, kWhole,
       true},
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
    // Seven-byte pieces split CR LF pairs and size lines across Adds.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
      const Received r = Receive(t.response, t.end, piece);
      EXPECT_EQ(r.verdict, t.verdict) << t.name << " / " << piece;
      EXPECT_EQ(r.complete, t.complete) << t.name << " / " << piece;
      // "bare LFs" carries chunk a alone, so its body is not kFeed.
      if (t.verdict == kWhole && t.name != "bare LFs") {
        // The body after the blank line must be the chunks' data joined, with no sizes, extensions
        // or trailer.
        EXPECT_EQ(r.document.substr(r.document.find("\r\n\r\n") + 4), kFeed) << t.name;
      }
    }
  }
  // The chunk sizes never reach the document.
  EXPECT_EQ(Receive(head + "4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n", ResponseEnd::kClosed).document,
            head + "abcdef");
}

TEST(DocumentIsCompleteTest, TheFirstRootDecides) {
  // No root element is found, so an empty body counts as complete.
  EXPECT_TRUE(DocumentIsComplete(""));
  EXPECT_TRUE(DocumentIsComplete("<rdf:RDF>\n<item/>\n</rdf:RDF>"));
  // Any text but blanks, tabs and line ends after the closing tag makes it incomplete.
  EXPECT_FALSE(DocumentIsComplete("<rdf:RDF>\n<item/>\n</rdf:RDF>x"));
  // An Atom feed whose text mentions "<rss " is an Atom feed.
  EXPECT_TRUE(DocumentIsComplete("<feed>&lt;rss <rss x> </feed>"));
  // A root is found, since the LF is a follower, but no ">" closes its start tag.
  EXPECT_FALSE(DocumentIsComplete("<feed\n"));
}

}  // namespace
}  // namespace trawlfeed
