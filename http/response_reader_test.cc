#include "http/response_reader.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

struct Received {
  bool complete;
  ResponseVerdict verdict;
  HttpResponse response;  // when whole
};

// Feeds `response` in pieces of `piece` bytes to a reader with the rule
// `document_end`, then ends receiving as `end` says.
Received Receive(const std::string& response, ResponseEnd end, size_t piece = 4096,
                 DocumentEndRule document_end = nullptr) {
  ResponseReader reader(std::move(document_end));
  for (size_t at = 0; at < response.size(); at += piece) reader.Add(response.substr(at, piece));
  Received r{reader.complete(), reader.Finish(end), {}};
  if (r.verdict == ResponseVerdict::kWhole) r.response = reader.TakeResponse();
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
  // The body is exactly the announced one, apart from the head.
  const Received r = Receive(head + "0123456789xx", ResponseEnd::kClosed);
  EXPECT_EQ(r.response.body, "0123456789");
  EXPECT_EQ(r.response.status, 200);
  EXPECT_EQ(r.response.headers.Find("content-length"), "10");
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
        EXPECT_EQ(r.response.body, kFeed) << t.name;
      }
    }
  }
  // The chunk sizes never reach the document.
  EXPECT_EQ(
      Receive(head + "4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n", ResponseEnd::kClosed).response.body,
      "abcdef");
}

// An answer must begin with a status line; interim answers before the final
// one are passed over; header lines may end in a bare LF.
TEST(ResponseReaderTest, StatusLinesInterimAnswersAndBareLineEnds) {
  const ResponseVerdict kBadAnswer = ResponseVerdict::kBadAnswer;
  struct Case {
    std::string response;
    ResponseVerdict verdict;
    std::string body;  // when whole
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
      {"HTTP/1.0 200\r\n\r\nbody", kWhole, "body"},
      {"HTTP/1.0 200 \r\n\r\nbody", kWhole, "body"},
      // Interim answers, then the final one.
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok +
           "body",
       kWhole, "body"},
      {"HTTP/1.1 100 Continue\r\n\r\n", kCut, ""},
      {"HTTP/1.1 100 Continue\r\n\r\nICY 200 OK\r\n\r\n", kBadAnswer, ""},
      // Bare LF line ends: the Content-Length counts.
      {"HTTP/1.1 200 OK\nContent-Length: 4\n\nbodyMORE", kWhole, "body"},
      {"HTTP/1.1 200 OK\nContent-Length: 4\r\n\nbodyMORE", kWhole, "body"},
      {"HTTP/1.1 200 OK\nContent-Length: 9\n\nbody", kCut, ""},
      // No blank line after the head: cut short, whatever it holds.
      {"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + kFeed, kCut, ""},
      {"HTTP/1.1 503 Service Unavailable\r\n", kCut, ""},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      const Received r = Receive(c.response, ResponseEnd::kClosed, piece);
      EXPECT_EQ(r.verdict, c.verdict) << c.response.substr(0, 60) << " / " << piece;
      EXPECT_EQ(r.response.body, c.body) << c.response.substr(0, 60) << " / " << piece;
    }
  }
  // A bad first line is known at its first wrong byte: nothing more is
  // waited for.
  ResponseReader reader;
  reader.Add("ICY");
  EXPECT_TRUE(reader.complete());
}

// A caller's rule decides where the document ends, whatever the framing:
// bytes after its end are dropped, and a body whose document has not ended
// is cut short. Here a document ends behind "END".
TEST(ResponseReaderTest, TheCallersRuleEndsTheDocument) {
  const DocumentEndRule rule = [](std::string_view body) -> std::optional<size_t> {
    const size_t end = body.find("END");
    if (end == std::string_view::npos) return std::nullopt;
    return end + 3;
  };
  struct Case {
    std::string response;
    ResponseEnd end;
    ResponseVerdict verdict;
    std::string body;  // when whole
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\nabcEND tail", ResponseEnd::kClosed, kWhole, "abcEND"},
      {"HTTP/1.1 200 OK\r\n\r\nabc", ResponseEnd::kClosed, kCut, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", ResponseEnd::kClosed, kCut, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabcENDxyz", ResponseEnd::kFailed, kWhole,
       "abcEND"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n3\r\nEND\r\n0\r\n\r\n",
       ResponseEnd::kClosed, kWhole, "abcEND"},
      // The rule reads the body alone: "END" in a header line ends nothing.
      {"HTTP/1.1 200 OK\r\nX-Trace: END\r\n\r\nabc", ResponseEnd::kClosed, kCut, ""},
  };
  for (const Case& c : cases) {
    const Received r = Receive(c.response, c.end, 4096, rule);
    EXPECT_EQ(r.verdict, c.verdict) << c.response;
    EXPECT_EQ(r.response.body, c.body) << c.response;
  }
}

// A reader with a body cap takes an answer by its head: complete once the
// head and the cap's worth of body are in, whole whatever became of the
// rest, its body what came, cut at the cap.
TEST(ResponseReaderTest, ACappedReaderTakesTheHeadAndAPartOfTheBody) {
  const struct {
    std::string response;
    ResponseEnd end;
    bool complete;
    ResponseVerdict verdict;
    const char* body;
  } kCases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n" + std::string(10000, 'x'), ResponseEnd::kFailed, true, kWhole,
       "xxxx"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", ResponseEnd::kFailed, true, kWhole, "{}"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n{}", ResponseEnd::kClosed, false, kWhole,
       "{}"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n",
       ResponseEnd::kFailed, true, kWhole, "abcd"},
      {"HTTP/1.1 204 No Content\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
       ResponseEnd::kClosed, true, kWhole, ""},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Oops\r\n\r\nab", ResponseEnd::kClosed, false,
       kWhole, "ab"},
      // Without a whole head there is nothing to take.
      {"HTTP/1.1 200 OK\r\nContent-Le", ResponseEnd::kClosed, false, kCut, ""},
      {"SMTP 220 hello\r\n\r\n", ResponseEnd::kClosed, true, ResponseVerdict::kBadAnswer, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.response.substr(0, 60));
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      ResponseReader reader = ResponseReader::CappedAt(4);
      for (size_t at = 0; at < c.response.size() && !reader.complete(); at += piece) {
        reader.Add(std::string_view(c.response).substr(at, piece));
      }
      EXPECT_EQ(reader.complete(), c.complete);
      ASSERT_EQ(reader.Finish(c.end), c.verdict);
      if (c.verdict == kWhole) {
        EXPECT_EQ(reader.TakeResponse().body, c.body);
      }
    }
  }
}

}  // namespace
}  // namespace trawlfeed
