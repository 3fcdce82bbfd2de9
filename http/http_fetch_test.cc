#include "http/http_fetch.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sys/clock.h"
#include "base/sys/tls.h"
#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

const std::string kUnresolvableHost = std::string(64, 'x') + ".invalid";

std::string Request(std::string_view host, std::string_view path) {
  return "GET " + std::string(path) + " HTTP/1.0\r\nHost: " + std::string(host) +
         "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)\r\n"
         "Accept-Language: en-us\r\n\r\n";
}

// The body of the raw response `bytes`: what follows its head.
std::string BodyOf(const std::string& bytes) { return bytes.substr(HeadEnd(bytes)); }

// The fetch's rule for where a document ends, as its caller gives it: a
// body that opens "<rdf:RDF" ends behind its last "</rdf:RDF>" and the line
// end after it, and has not ended before; any other body ends at its end.
std::optional<size_t> TestDocumentEnd(std::string_view body) {
  if (body.find("<rdf:RDF") == std::string_view::npos) return body.size();
  const size_t close = body.rfind("</rdf:RDF>");
  if (close == std::string_view::npos) return std::nullopt;
  const size_t end = close + 10;
  return end < body.size() && body[end] == '\n' ? end + 1 : end;
}

const std::string& Document() {
  static const std::string doc = FakeRssDocument(
      "bike", {{"Red bike & bell", "http://sfbay.example/bik/1.html", "2026-12-13T10:04:05-08:00"},
               {"Blue bike", "http://sfbay.example/bik/2.html", "2026-12-12T09:00:00-08:00"}});
  return doc;
}

// Every connection goes to the fake service, with short waits.
class HttpFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service_.port()};
    options_.timeout_ms = 300;
    options_.document_end = TestDocumentEnd;
    // Anything followed by mistake gets this.
    service_.SetFallback(FakeOk("followed by mistake"));
  }

  // The body of the answer fetched, or of the refusal (kHttpStatus); the
  // empty text when the fetch failed otherwise (outcome() then says why).
  std::string Fetch(std::string_view host = "sfbay.example",
                    std::string_view path = "/search/sss?query=bike&format=rss") {
    HttpDocument document = HttpGetDocument(host, path, options_);
    outcome_ = document.outcome;
    if (!outcome_.ok() && outcome_.failure != FailureKind::kHttpStatus) {
      EXPECT_EQ(document.response.body, "");
    }
    return std::move(document.response.body);
  }

  // The outcome of the last Fetch.
  const FetchOutcome& outcome() const { return outcome_; }
  std::optional<FailureKind> failure() const { return outcome_.failure; }

  FakeFeedService service_;
  HttpFetchOptions options_;
  FetchOutcome outcome_;
};

// The answer comes parsed once: its status, its headers (found by name in
// any letter case), its body without the head, and the address that gave
// it, after the redirects.
TEST_F(HttpFetchTest, TheAnswerComesParsed) {
  service_.Route("/start", FakeRedirect("http://next.example:8080/feed?x=1"));
  service_.Route("/feed?x=1", FakeHttp("HTTP/1.1 203 Non-Authoritative Information",
                                       {"Content-Type: application/rss+xml", "X-Trace: </a>"},
                                       "<rss>body</rss>"));
  const HttpDocument document = HttpGetDocument("first.example", "/start", options_);
  EXPECT_EQ(document.outcome, FetchOutcome::Read(203));
  EXPECT_EQ(document.response.status, 203);
  EXPECT_EQ(document.response.headers.Find("content-type"), "application/rss+xml");
  EXPECT_EQ(document.response.headers.Find("X-TRACE"), "</a>");
  EXPECT_EQ(document.response.body, "<rss>body</rss>");
  EXPECT_EQ(document.response.address, (Url{false, "next.example", 8080, "/feed?x=1"}));
}

TEST_F(HttpFetchTest, SendsTheRequestAndReturnsTheWholeResponse) {
  const FakeResponse response = FakeOk(Document());
  service_.Queue(response);
  EXPECT_EQ(Fetch("sfbay.example", "/search/sss?query=red+bike&format=rss"), BodyOf(response.bytes));
  // The Host line names the feed's host, not the address connected to.
  EXPECT_EQ(service_.Requests(), std::vector<std::string>{Request(
                                     "sfbay.example", "/search/sss?query=red+bike&format=rss")});
}

TEST_F(HttpFetchTest, FollowsAChainOfRedirects) {
  service_.Route("/first", FakeRedirect("http://second.example/feed?x=1"));
  service_.Route("/feed?x=1", FakeRedirect("http://third.example/last"));
  const FakeResponse last = FakeOk(Document());
  service_.Route("/last", last);

  EXPECT_EQ(Fetch("first.example", "/first"), BodyOf(last.bytes));
  EXPECT_EQ(service_.Connections(), 3);
  EXPECT_EQ(service_.Requests(), (std::vector<std::string>{Request("first.example", "/first"),
                                                           Request("second.example", "/feed?x=1"),
                                                           Request("third.example", "/last")}));
}

TEST_F(HttpFetchTest, FollowsTenRedirectsButNotEleven) {
  for (int redirects : {10, 11}) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    for (int i = 0; i < redirects; ++i) {
      service.Queue(FakeRedirect("http://loop.example/again?" + std::to_string(i)));
    }
    service.Queue(FakeOk(Document()));
    const std::string result = Fetch();
    EXPECT_EQ(result, redirects == 10 ? Document() : "") << redirects;
    if (redirects == 11) {
      EXPECT_EQ(outcome(), FetchOutcome::Failed(FailureKind::kTooManyRedirects, 302));
    }
    EXPECT_EQ(service.Connections(), 11) << redirects;
  }
}

TEST_F(HttpFetchTest, RedirectLoopFails) {
  // Between two addresses: each redirect leads elsewhere, until the bound.
  int hops = 0;
  for (int i = 0; i < 11; ++i) {
    service_.Queue(FakeRedirect(++hops % 2 ? "http://loop.example/a" : "http://loop.example/b"));
  }
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(failure(), FailureKind::kTooManyRedirects);
  EXPECT_EQ(service_.Connections(), 11);
}

// A redirect that leads back to the address just asked would be asked again
// and again: it is a bad redirect at once.
TEST_F(HttpFetchTest, ARedirectToTheAddressAskedIsABadRedirect) {
  for (const std::string location :
       {"http://loop.example/again", "/again", "again", "#top", "http://LOOP.example:80/again"}) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    service.SetFallback(FakeOk("followed by mistake"));
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    service.Queue(FakeRedirect("http://loop.example/again"));
    service.Queue(FakeRedirect(location));
    EXPECT_EQ(Fetch(), "") << location;
    EXPECT_EQ(failure(), FailureKind::kBadRedirect) << location;
    EXPECT_EQ(service.Connections(), 2) << location;
  }
}

TEST_F(HttpFetchTest, EveryRedirectCodeWithALocationIsFollowed) {
  const std::vector<std::string> status_lines = {"HTTP/1.1 301 Moved Permanently",
                                                 "HTTP/1.1 302 Moved Temporarily",
                                                 "HTTP/1.0 302 Found",
                                                 "HTTP/1.1 303 See Other",
                                                 "HTTP/1.1 307 Temporary Redirect",
                                                 "HTTP/1.1 308 Permanent Redirect"};
  for (const std::string& status_line : status_lines) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    service.Route("/start", FakeHttp(status_line, {"location: http://next.example:8080/feed?x=1"},
                                     "<title>302 Found</title>"));
    const FakeResponse last = FakeOk(Document());
    service.Route("/feed?x=1", last);
    EXPECT_EQ(Fetch("first.example", "/start"), BodyOf(last.bytes)) << status_line;
    // The Host line names the port that is not the scheme's own.
    EXPECT_EQ(service.Requests(),
              (std::vector<std::string>{Request("first.example", "/start"),
                                        Request("next.example:8080", "/feed?x=1")}))
        << status_line;
  }
}

// A hop whose port is not its scheme's own names it in the Host line, the
// first hop and every redirect alike; the connection still goes to the
// connect-to end point.
TEST_F(HttpFetchTest, TheHostLineNamesAPortThatIsNotTheSchemesOwn) {
  service_.Route("/start", FakeHttp("HTTP/1.1 301 Moved Permanently", {"Location: /moved"}, ""));
  service_.Route("/moved", FakeRedirect("http://other.example:80/default"));
  service_.Route("/default", FakeRedirect("http://third.example:8080/last"));
  const FakeResponse last = FakeOk(Document());
  service_.Route("/last", last);
  HttpDocument document =
      HttpGetDocument(Url{false, "bridge.example", 3000, "/start"}, options_);
  EXPECT_EQ(document.outcome, FetchOutcome::Read(200));
  EXPECT_EQ(document.response.body, BodyOf(last.bytes));
  EXPECT_EQ(service_.Requests(), (std::vector<std::string>{
                                     Request("bridge.example:3000", "/start"),
                                     Request("bridge.example:3000", "/moved"),
                                     Request("other.example", "/default"),
                                     Request("third.example:8080", "/last"),
                                 }));
}

TEST_F(HttpFetchTest, APathLocationStaysOnTheSameHost) {
  service_.Route("/start", FakeHttp("HTTP/1.1 301 Moved Permanently", {"Location: /moved"}, ""));
  const FakeResponse last = FakeOk(Document());
  service_.Route("/moved", last);
  EXPECT_EQ(Fetch("sfbay.example", "/start"), BodyOf(last.bytes));
  EXPECT_EQ(service_.Requests(), (std::vector<std::string>{Request("sfbay.example", "/start"),
                                                           Request("sfbay.example", "/moved")}));
}

TEST_F(HttpFetchTest, ARedirectWithoutAUsableLocationIsABadRedirect) {
  const std::vector<std::string> responses = {
      "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 301 Moved Permanently\r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation: ftp://files.example/feed\r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation: https://h.example/p\rX-Injected: 1\r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation:\r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation:  \r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation: http://user:pass@h.example/p\r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation: /a b\r\n\r\n",
      "HTTP/1.1 302 Found\r\nX-Location: http://other.example/feed\r\n\r\n",
      // A location in the body is not a header.
      "HTTP/1.1 302 Found\r\nContent-Type: text/html\r\n\r\nLocation: http://body.example/x\r\n",
  };
  for (const std::string& bytes : responses) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    service.SetFallback(FakeOk("followed by mistake"));
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    FakeResponse response;
    response.bytes = bytes;
    service.Queue(response);
    EXPECT_EQ(Fetch(), "") << bytes;
    EXPECT_EQ(failure(), FailureKind::kBadRedirect) << bytes;
    EXPECT_EQ(service.Connections(), 1) << bytes;
  }
}

// An answer must begin with a status line; interim answers before the
// final one are passed over.
TEST_F(HttpFetchTest, AnAnswerWithoutAStatusLineIsABadAnswer) {
  const std::string feed = Document();
  struct Case {
    std::string head;
    std::optional<FailureKind> failure;
  };
  const Case cases[] = {
      {"HTTP/1.1 503Service Unavailable\r\n\r\n", FailureKind::kBadAnswer},
      {"HTTP/1.1 2x0 OK\r\n\r\n", FailureKind::kBadAnswer},
      {"HTTP/1.1 2000 OK\r\n\r\n", FailureKind::kBadAnswer},
      {"ICY 200 OK\r\n\r\n", FailureKind::kBadAnswer},
      {"", FailureKind::kBadAnswer},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", std::nullopt},
      {"HTTP/1.1 103 Early Hints\r\nLink: </s.css>\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
       std::nullopt},
      // What follows an interim answer must be an answer too.
      {"HTTP/1.1 100 Continue\r\n\r\n", FailureKind::kBadAnswer},
  };
  for (const Case& c : cases) {
    FakeResponse response;
    response.bytes = c.head + feed;
    service_.Queue(response);
    const std::string text = Fetch();
    EXPECT_EQ(failure(), c.failure) << c.head;
    if (!c.failure) {
      EXPECT_EQ(text, feed) << c.head;
    }
  }
}

// Each Location form and the request it gives: resolved against the address
// that answered, the fragment dropped, bytes over 127 percent-encoded.
TEST_F(HttpFetchTest, LocationsGiveCleanRequests) {
  struct Case {
    std::string location;
    std::string request;
  };
  const Case cases[] = {
      {"feed?x=1", Request("sfbay.example", "/search/feed?x=1")},
      {"../top", Request("sfbay.example", "/top")},
      {"?query=car", Request("sfbay.example", "/search/sss?query=car")},
      {"//other.example/p", Request("other.example", "/p")},
      {"http://other.example", Request("other.example", "/")},
      {" /spaced\t", Request("sfbay.example", "/spaced")},
      {"/p#top", Request("sfbay.example", "/p")},
      {"/caf\xc3\xa9?q=\xe9", Request("sfbay.example", "/caf%C3%A9?q=%E9")},
  };
  for (const Case& c : cases) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    service.Queue(FakeHttp("HTTP/1.1 302 Found", {"Location: " + c.location}, ""));
    service.Queue(FakeOk(Document()));
    EXPECT_EQ(Fetch("sfbay.example", "/search/sss?query=bike&format=rss"), Document())
        << c.location;
    const std::vector<std::string> requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u) << c.location;
    EXPECT_EQ(requests[1], c.request) << c.location;
  }
}

TEST_F(HttpFetchTest, OnlyARedirectCodeInTheStatusLineRedirects) {
  const std::vector<std::string> responses = {
      "HTTP/1.1 200 OK\r\n\r\n<item><title>302 Found</title></item>\r\n"
      "Location: http://body.example/x\r\n",
      "HTTP/1.1 200 OK\r\nX-Note: 302 Found\r\nLocation: http://header.example/x\r\n\r\nbody",
  };
  for (const std::string& bytes : responses) {
    FakeResponse response;
    response.bytes = bytes;
    service_.Queue(response);
    EXPECT_EQ(Fetch(), BodyOf(bytes));
    EXPECT_EQ(outcome(), FetchOutcome::Read(200));
  }
  EXPECT_EQ(service_.Connections(), static_cast<int>(responses.size()));
}

// After the redirects, any status code outside 200-299 is a refusal, never a
// document; the outcome carries the code and a Retry-After of digits alone.
TEST_F(HttpFetchTest, AStatusOutsideTwoHundredsIsARefusal) {
  struct Case {
    std::string status_line;
    std::vector<std::string> headers;
    FetchOutcome outcome;
  };
  const Case cases[] = {
      {"HTTP/1.1 403 Forbidden", {}, FetchOutcome::Refused(403)},
      {"HTTP/1.1 404 Not Found", {"Location: http://case.example/x"}, FetchOutcome::Refused(404)},
      {"HTTP/1.0 410 Gone", {}, FetchOutcome::Refused(410)},
      {"HTTP/1.1 429 Too Many Requests", {"Retry-After: 3"}, FetchOutcome::Refused(429, 3)},
      {"HTTP/1.1 503 Service Unavailable", {"retry-after:  600 "}, FetchOutcome::Refused(503, 600)},
      {"HTTP/1.1 503 Service Unavailable",
       {"Retry-After: Wed, 21 Oct 2026 07:28:00 GMT"},
       FetchOutcome::Refused(503)},
      {"HTTP/1.1 500 Internal Server Error", {}, FetchOutcome::Refused(500)},
      {"HTTP/1.1 304 Not Modified", {"Location: http://case.example/x"},
       FetchOutcome::Refused(304)},

      {"HTTP/1.1 204 No Content", {}, FetchOutcome::Read(204)},
      {"HTTP/1.1 299 Whatever", {}, FetchOutcome::Read(299)},
  };
  for (const Case& c : cases) {
    const FakeResponse response = FakeHttp(c.status_line, c.headers, "<html>Blocked</html>");
    service_.Queue(response);
    const std::string text = Fetch();
    EXPECT_EQ(outcome(), c.outcome) << c.status_line;
    // A refusal's page comes with it, for what it may say.
    EXPECT_EQ(text, BodyOf(response.bytes)) << c.status_line;
  }
  EXPECT_EQ(service_.Connections(), static_cast<int>(std::size(cases)));
  // The status of the answer after a redirect is the one that counts, and
  // its address is the one that refused.
  service_.Route("/start", FakeRedirect("http://next.example/gone"));
  service_.Route("/gone", FakeHttp("HTTP/1.1 404 Not Found", {"X-Why: gone"}, "no such page"));
  const HttpDocument refused = HttpGetDocument("first.example", "/start", options_);
  EXPECT_EQ(refused.outcome, FetchOutcome::Refused(404));
  EXPECT_EQ(refused.response.status, 404);
  EXPECT_EQ(refused.response.headers.Find("x-why"), "gone");
  EXPECT_EQ(refused.response.body, "no such page");
  EXPECT_EQ(refused.response.address, (Url{false, "next.example", kHttpPort, "/gone"}));
}

TEST_F(HttpFetchTest, ServerHoldingTheConnectionOpenStillGivesTheWholeResponse) {
  FakeResponse response = FakeOk(Document());
  response.hold_ms = kHoldUntilClosed;
  service_.Queue(response);
  EXPECT_EQ(Fetch(), BodyOf(response.bytes));
}

TEST_F(HttpFetchTest, PiecesOfASlowServerAreJoined) {
  FakeResponse response = FakeOk("<rss>slow</rss>");
  response.byte_gap_ms = 2;
  service_.Queue(response);
  EXPECT_EQ(Fetch(), BodyOf(response.bytes));
}

TEST_F(HttpFetchTest, SilentOrClosingServerGivesNoAnswer) {
  service_.Queue(FakeSilent());
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(failure(), FailureKind::kNoAnswer);
  service_.Queue(FakeFail());
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(failure(), FailureKind::kNoAnswer);
  EXPECT_EQ(service_.Requests().size(), 2u);
}

// A response cut short is nothing received: no part of it may pass for the
// whole.
TEST_F(HttpFetchTest, ACutResponseIsCutShort) {
  const std::string body = Document();
  const FakeResponse whole =
      FakeHttp("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(body.size())}, body);
  const size_t inside_second_link = whole.bytes.find("bik/2.html") + 3;
  struct Case {
    const char* name;
    FakeResponse response;
  };
  std::vector<Case> cases;
  {
    FakeResponse closed = whole;  // the server closes inside an item
    closed.bytes.resize(inside_second_link);
    cases.push_back({"closed inside the second link", closed});
  }
  {
    FakeResponse reset = FakeOk(body);  // no Content-Length, then a reset
    reset.reset_after = static_cast<int>(reset.bytes.find("</item>") + 7);
    if (!FakeResetsLookLikeCloses()) cases.push_back({"reset after the first item", reset});
  }
  {
    FakeResponse held = whole;  // fewer bytes than announced, kept open
    held.bytes.resize(held.bytes.size() - 1);
    held.hold_ms = kHoldUntilClosed;
    cases.push_back({"short of its Content-Length, held open", held});
  }
  for (const Case& c : cases) {
    service_.Queue(c.response);
    options_.timeout_ms = 300;
    EXPECT_EQ(Fetch(), "") << c.name;
    EXPECT_EQ(failure(), FailureKind::kCutShort) << c.name;
  }
}

// Without Content-Length, a stall or a clean close in the middle of an item
// is a cut answer: the document is not complete.
TEST_F(HttpFetchTest, AnAnswerWithoutLengthMustBeACompleteDocument) {
  const std::string body = Document();
  const int mid_item = static_cast<int>(FakeOk(body).bytes.find("bik/2.html") + 3);
  FakeResponse stalled = FakeOk(body);  // the wait runs out mid-item
  stalled.pause_at = mid_item;
  stalled.pause_ms = 2000;
  service_.Queue(stalled);
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(failure(), FailureKind::kCutShort);

  FakeResponse closed = FakeOk(body);  // a clean close mid-item
  closed.bytes.resize(mid_item);
  service_.Queue(closed);
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(failure(), FailureKind::kCutShort);

  FakeResponse held = FakeOk(body);  // whole, then held open: taken
  held.hold_ms = kHoldUntilClosed;
  service_.Queue(held);
  EXPECT_EQ(Fetch(), BodyOf(held.bytes));
}

TEST_F(HttpFetchTest, ChunkedAnswersAreDecodedAndCutOnesFail) {
  const std::string body = Document();
  const std::string first = body.substr(0, 100), rest = body.substr(100);
  char size[16];
  std::snprintf(size, sizeof size, "%zx", rest.size());
  const std::string chunks = "64\r\n" + first + "\r\n" + size + "\r\n" + rest + "\r\n";
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  FakeResponse whole;
  whole.bytes = head + chunks + "0\r\n\r\n";
  service_.Queue(whole);
  EXPECT_EQ(Fetch(), body);

  FakeResponse cut;
  cut.bytes = head + chunks;
  service_.Queue(cut);
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(failure(), FailureKind::kCutShort);
}

TEST_F(HttpFetchTest, AContentLengthThatIsNoPlainNumberIsABadLength) {
  for (const char* value : {"-1", "+99999", "99999999999999999999", "12, 13"}) {
    service_.Queue(FakeHttp("HTTP/1.1 200 OK", {std::string("Content-Length: ") + value},
                            Document()));
    EXPECT_EQ(Fetch(), "") << value;
    EXPECT_EQ(failure(), FailureKind::kBadLength) << value;
  }
}

// Reading ends as soon as the announced body is in: a server that keeps
// the connection open is not waited for.
TEST_F(HttpFetchTest, AHeldConnectionWithContentLengthIsNotWaitedOut) {
  options_.timeout_ms = 20000;
  const std::string body = Document();
  FakeResponse held =
      FakeHttp("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(body.size())}, body);
  held.hold_ms = kHoldUntilClosed;
  service_.Queue(held);
  const auto start = SteadyNow();
  EXPECT_EQ(Fetch(), BodyOf(held.bytes));
  // Far less than the 20 s wait that a fetch reading to the end would take.
  EXPECT_LT(SteadyNow() - start, std::chrono::seconds(10));
}

TEST_F(HttpFetchTest, AWholeResponseIsTakenHoweverTheConnectionEnds) {
  const std::string body = Document();
  FakeResponse reset =
      FakeHttp("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(body.size())}, body);
  // Some servers reset right after a whole answer.
  reset.reset_after = static_cast<int>(reset.bytes.size());
  service_.Queue(reset);
  EXPECT_EQ(Fetch(), BodyOf(reset.bytes));
  // Without Content-Length, a server that closes in order sent it all.
  const FakeResponse closed = FakeOk(body);
  service_.Queue(closed);
  EXPECT_EQ(Fetch(), BodyOf(closed.bytes));
}

TEST_F(HttpFetchTest, UnreachableHostsCannotBeConnectedTo) {
  int closed_port = 0;
  {
    FakeFeedService gone;
    ASSERT_TRUE(gone.ok());
    closed_port = gone.port();
  }
  options_.connect_to = ConnectTarget{"127.0.0.1", closed_port};
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(failure(), FailureKind::kCouldNotConnect);
  options_.connect_to.reset();
  EXPECT_EQ(Fetch(kUnresolvableHost, "/"), "");
  EXPECT_EQ(failure(), FailureKind::kUnknownHost);
}

// The interrupt check ends a fetch in the middle of a wait, whatever the
// fetch was waiting for; nothing of it is handed on.
TEST_F(HttpFetchTest, TheInterruptCheckEndsAFetchAtOnce) {
  options_.timeout_ms = 20000;
  int asked = 0;
  options_.interrupt = [&asked] { return ++asked >= 3; };
  struct Case {
    const char* name;
    FakeResponse response;
  };
  FakeResponse slow = FakeOk(Document());
  slow.pause_at = 40;
  slow.pause_ms = 30000;
  const Case cases[] = {{"a silent server", FakeSilent()}, {"a stall mid-answer", slow}};
  for (const Case& c : cases) {
    asked = 0;
    service_.Queue(c.response);
    const auto start = SteadyNow();
    EXPECT_EQ(Fetch(), "") << c.name;
    EXPECT_EQ(failure(), FailureKind::kInterrupted) << c.name;
    EXPECT_EQ(asked, 3) << c.name;
    // Far less than the 20 s wait.
    EXPECT_LT(SteadyNow() - start, std::chrono::seconds(10)) << c.name;
  }
  // A check that never says stop changes nothing.
  options_.interrupt = [] { return false; };
  service_.Queue(FakeOk(Document()));
  EXPECT_EQ(Fetch(), Document());
}

TEST_F(HttpFetchTest, ResponseLongerThanTheLimitFails) {
  options_.max_response_bytes = 10000;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  for (size_t size : {size_t{10000}, size_t{10001}}) {
    FakeResponse response;
    response.bytes = head + std::string(size - head.size(), 'x');
    service_.Queue(response);
    EXPECT_EQ(Fetch(), size == 10000 ? BodyOf(response.bytes) : "") << size;
    EXPECT_EQ(failure(), size == 10000 ? std::nullopt : std::optional(FailureKind::kTooLarge));
  }
}

TEST_F(HttpFetchTest, TotalTimeRunningOutCutsTheResponse) {
  // 400 bytes, one every 10 ms, take 4 s; the fetch stops after about 0.5 s.
  options_.total_time_ms = 500;
  FakeResponse response = FakeOk(std::string(400, 'x'));
  response.byte_gap_ms = 10;
  service_.Queue(response);
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(failure(), FailureKind::kCutShort);
}

// The test certificates kept in the tree (testing/certs): a test CA, a
// server certificate for *.craigslist.org it signed, and ones to refuse.
std::string CertFile(std::string_view name) {
  return std::string(TRAWLFEED_SOURCE_DIR) + "/testing/certs/" + std::string(name);
}

FakeTlsIdentity Identity(std::string_view certificate, bool stall = false) {
  return FakeTlsIdentity{CertFile(certificate), CertFile("server.key"), stall};
}

// https hops against the fake service, which speaks TLS and plain http on
// one port; the test CA is the only further trust anchor. The in-process
// service serves TLS on POSIX; the Windows build reaches TLS servers in the
// TLS and end-to-end suites.
class HttpsFetchTest : public HttpFetchTest {
 protected:
  void SetUp() override {
    if (!FakeTlsSupported()) GTEST_SKIP() << "no in-process TLS server in this build";
    HttpFetchTest::SetUp();
    std::optional<TrustAnchors> anchors = LoadTrustAnchors(CertFile("ca.ca.pem"));
    ASSERT_TRUE(anchors.has_value());
    options_.trust = std::make_shared<const TrustAnchors>(std::move(*anchors));
    service_.SetTls(Identity("good.pem"));
  }
};

TEST_F(HttpsFetchTest, APlainRequestMovedToHttpsIsReadOverTls) {
  service_.Route(
      "/search/sss?query=bike&format=rss",
      FakeHttp("HTTP/1.1 301 Moved Permanently",
               {"Location: https://sfbay.craigslist.org/search/sss?query=bike&format=rss"}, ""));
  const FakeResponse feed = FakeOk(Document());
  service_.Route("/search/sss?query=bike&format=rss", feed);
  EXPECT_EQ(Fetch("sfbay.craigslist.org"), BodyOf(feed.bytes));
  EXPECT_EQ(service_.TlsConnections(), 1);
  // The same request bytes over TLS, naming the hop's host.
  const std::string request = Request("sfbay.craigslist.org", "/search/sss?query=bike&format=rss");
  EXPECT_EQ(service_.Requests(), (std::vector<std::string>{request, request}));
}

// An https first hop speaks TLS from its first request: the request bytes
// are those of a plain hop, and nothing goes in the clear.
TEST_F(HttpsFetchTest, AnHttpsFirstHopIsReadOverTls) {
  struct Case {
    int port;
    std::string host_line;
  };
  for (const Case& c :
       {Case{443, "sfbay.craigslist.org"}, Case{8443, "sfbay.craigslist.org:8443"}}) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    service.SetTls(Identity("good.pem"));
    const FakeResponse feed = FakeOk(Document());
    service.Queue(feed);
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    HttpDocument document = HttpGetDocument(
        Url{true, "sfbay.craigslist.org", c.port, "/?region=sfbay&search=x"}, options_);
    EXPECT_EQ(document.outcome, FetchOutcome::Read(200)) << c.port;
    EXPECT_EQ(document.response.body, BodyOf(feed.bytes)) << c.port;
    EXPECT_EQ(service.Connections(), 1) << c.port;
    EXPECT_EQ(service.TlsConnections(), 1) << c.port;
    EXPECT_EQ(service.Requests(),
              std::vector<std::string>{Request(c.host_line, "/?region=sfbay&search=x")})
        << c.port;
  }
  // The same checks as on a redirect to https.
  options_.connect_to = ConnectTarget{"127.0.0.1", service_.port()};
  service_.SetTls(Identity("other-host.pem"));
  service_.Queue(FakeOk(Document()));
  HttpDocument refused =
      HttpGetDocument(Url{true, "sfbay.craigslist.org", 443, "/feed"}, options_);
  EXPECT_EQ(refused.outcome, FetchOutcome::Failed(FailureKind::kCertificateForAnotherHost));
  EXPECT_EQ(service_.Requests(), std::vector<std::string>{});
}

TEST_F(HttpsFetchTest, ChainsAcrossSchemesWithinTheBound) {
  service_.Route("/a", FakeRedirect("https://sfbay.craigslist.org/b"));
  // A path location keeps the https scheme and the host.
  service_.Route("/b", FakeHttp("HTTP/1.1 308 Permanent Redirect", {"Location: /c"}, ""));
  service_.Route("/c", FakeHttp("HTTP/1.1 307 Temporary Redirect",
                                {"Location: https://boston.craigslist.org/d"}, ""));
  service_.Route("/d",
                 FakeHttp("HTTP/1.1 303 See Other", {"Location: http://plain.example/e"}, ""));
  const FakeResponse last = FakeOk(Document());
  service_.Route("/e", last);
  EXPECT_EQ(Fetch("sfbay.craigslist.org", "/a"), BodyOf(last.bytes));
  EXPECT_EQ(service_.TlsConnections(), 3);
  EXPECT_EQ(service_.Requests(),
            (std::vector<std::string>{
                Request("sfbay.craigslist.org", "/a"), Request("sfbay.craigslist.org", "/b"),
                Request("sfbay.craigslist.org", "/c"), Request("boston.craigslist.org", "/d"),
                Request("plain.example", "/e")}));
}

TEST_F(HttpsFetchTest, HttpsHopsGoToTheSecondEndPointWhenOneIsSet) {
  FakeFeedService tls_service;
  ASSERT_TRUE(tls_service.ok());
  tls_service.SetTls(Identity("good.pem"));
  const FakeResponse feed = FakeOk(Document());
  tls_service.Queue(feed);
  options_.connect_to_tls = ConnectTarget{"127.0.0.1", tls_service.port()};
  service_.Queue(FakeRedirect("https://sfbay.craigslist.org/feed"));
  EXPECT_EQ(Fetch("sfbay.craigslist.org", "/start"), BodyOf(feed.bytes));
  EXPECT_EQ(service_.Connections(), 1);
  EXPECT_EQ(tls_service.TlsConnections(), 1);
}

TEST_F(HttpsFetchTest, EveryTlsFailureSaysWhy) {
  struct Case {
    const char* name;
    FakeTlsIdentity identity;
    bool trust_test_ca;
    FakeResponse response;
    FailureKind failure;
  };
  FakeResponse cut = FakeOk(Document());
  cut.reset_after = static_cast<int>(cut.bytes.find("</item>") + 7);
  FakeResponse whole = FakeOk(Document());
  // An orderly close (close_notify) in the middle of an item, no length.
  FakeResponse notified = FakeOk(Document());
  notified.bytes.resize(notified.bytes.find("bik/2.html") + 3);
  const Case cases[] = {
      {"self-signed", Identity("self-signed.pem"), true, whole,
       FailureKind::kCertificateNotTrusted},
      {"another host", Identity("other-host.pem"), true, whole,
       FailureKind::kCertificateForAnotherHost},
      {"expired", Identity("expired.pem"), true, whole, FailureKind::kCertificateExpired},
      {"unknown CA", Identity("unknown-ca.pem"), true, whole,
       FailureKind::kCertificateNotTrusted},
      {"test CA not trusted", Identity("good.pem"), false, whole,
       FailureKind::kCertificateNotTrusted},
      {"stalls in the handshake", Identity("good.pem", true), true, whole,
       FailureKind::kTlsFailed},
      {"cut inside the TLS stream", Identity("good.pem"), true, cut, FailureKind::kCutShort},
      {"close_notify in the middle of an item", Identity("good.pem"), true, notified,
       FailureKind::kCutShort},
  };
  for (const Case& c : cases) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    service.SetTls(c.identity);
    service.Queue(FakeRedirect("https://sfbay.craigslist.org/feed"));
    service.Queue(c.response);
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    HttpFetchOptions options = options_;
    if (!c.trust_test_ca) options.trust.reset();
    HttpDocument document = HttpGetDocument("sfbay.craigslist.org", "/start", options);
    EXPECT_EQ(document.response.body, "") << c.name;
    EXPECT_EQ(document.outcome, FetchOutcome::Failed(c.failure)) << c.name;
  }
}

TEST_F(HttpsFetchTest, APlainHttpServerOnAnHttpsHopFailsTls) {
  FakeFeedService plain;  // no TLS at all
  ASSERT_TRUE(plain.ok());
  plain.SetFallback(FakeOk(Document()));
  options_.connect_to_tls = ConnectTarget{"127.0.0.1", plain.port()};
  service_.Queue(FakeRedirect("https://sfbay.craigslist.org/feed"));
  EXPECT_EQ(Fetch("sfbay.craigslist.org", "/start"), "");
  EXPECT_EQ(failure(), FailureKind::kTlsFailed);
}

TEST(ParseConnectToTest, AcceptsOneOrTwoHostColonPortEndPoints) {
  struct Case {
    const char* value;
    std::optional<ConnectTarget> plain;
    std::optional<ConnectTarget> tls;
  };
  const ConnectTarget local{"127.0.0.1", 8080};
  const Case cases[] = {
      {"127.0.0.1:8080", local, std::nullopt},
      {"localhost:1", ConnectTarget{"localhost", 1}, std::nullopt},
      {"feeds.example:65535", ConnectTarget{"feeds.example", 65535}, std::nullopt},
      {"127.0.0.1:8080,127.0.0.1:8443", local, ConnectTarget{"127.0.0.1", 8443}},
      {"h:65536", std::nullopt, std::nullopt},
      {"h:0", std::nullopt, std::nullopt},
      {"h:123456", std::nullopt, std::nullopt},
      {":80", std::nullopt, std::nullopt},
      {"h:", std::nullopt, std::nullopt},
      {"h", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"h:8a", std::nullopt, std::nullopt},
      {"h:-1", std::nullopt, std::nullopt},
      {"h:+80", std::nullopt, std::nullopt},
      {"h: 80", std::nullopt, std::nullopt},
      {"h:80,", std::nullopt, std::nullopt},
      {",h:80", std::nullopt, std::nullopt},
      {"h:80,h:0", std::nullopt, std::nullopt},
      {"h:80,h:443,h:8443", std::nullopt, std::nullopt},
      {"[::1]:8080", ConnectTarget{"[::1]", 8080}, std::nullopt},
      {"[::1]:80,[::1]:443", ConnectTarget{"[::1]", 80}, ConnectTarget{"[::1]", 443}},
      {"::1:8080", std::nullopt, std::nullopt},
      {"[]:8080", std::nullopt, std::nullopt},
      {"[::1:8080", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ConnectTargets> targets = ParseConnectTo(c.value);
    ASSERT_EQ(targets.has_value(), c.plain.has_value()) << c.value;
    if (!targets) continue;
    EXPECT_EQ(targets->plain, *c.plain) << c.value;
    EXPECT_EQ(targets->tls, c.tls) << c.value;
  }
}

// A connection goes to the url's own host and port, or to the end point
// that TRAWLFEED_CONNECT_TO sets for the url's scheme.
TEST(ConnectTargetOfTest, TheSettingForTheSchemeOrTheUrlsOwnAuthority) {
  const Url plain{false, "[::1]", 8080, "/feed"};
  const Url tls{true, "feeds.example", 443, "/feed"};
  HttpFetchOptions options;
  EXPECT_EQ(ConnectTargetOf(plain, options), (ConnectTarget{"[::1]", 8080}));
  EXPECT_EQ(ConnectTargetOf(tls, options), (ConnectTarget{"feeds.example", 443}));
  options.connect_to = ConnectTarget{"127.0.0.1", 3000};
  EXPECT_EQ(ConnectTargetOf(plain, options), (ConnectTarget{"127.0.0.1", 3000}));
  EXPECT_EQ(ConnectTargetOf(tls, options), (ConnectTarget{"127.0.0.1", 3000}));
  options.connect_to_tls = ConnectTarget{"127.0.0.1", 3443};
  EXPECT_EQ(ConnectTargetOf(plain, options), (ConnectTarget{"127.0.0.1", 3000}));
  EXPECT_EQ(ConnectTargetOf(tls, options), (ConnectTarget{"127.0.0.1", 3443}));
}

TEST_F(HttpFetchTest, PostSendsItsHeadAndBodyAndFollowsNoRedirect) {
  const HttpPost post{"application/json", "{\"a\": 1}", {{"X-Title", "3 new"}}};
  const Url hop{false, "hook.example", 8080, "/in"};
  service_.Route("/in", FakeOk("thanks"));
  HttpDocument document = HttpPostDocument(hop, post, options_);
  ASSERT_TRUE(document.outcome.ok());
  EXPECT_EQ(document.response.body, "thanks");
  ASSERT_EQ(service_.Requests().size(), 1u);
  EXPECT_EQ(service_.Requests()[0],
            "POST /in HTTP/1.0\r\nHost: hook.example:8080\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)\r\n"
            "X-Title: 3 new\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n"
            "{\"a\": 1}");

  // A POST is sent once: a redirect or a refusal is its outcome.
  service_.Route("/in", FakeRedirect("/elsewhere"));
  document = HttpPostDocument(hop, post, options_);
  EXPECT_EQ(document.outcome, FetchOutcome::Refused(302));
  service_.Route("/in", FakeHttp("HTTP/1.0 403 Forbidden", {}, "no"));
  EXPECT_EQ(HttpPostDocument(hop, post, options_).outcome, FetchOutcome::Refused(403));
  EXPECT_EQ(service_.Requests().size(), 3u);
}

}  // namespace
}  // namespace trawlfeed
