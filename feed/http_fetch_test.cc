/*
 * Tests HttpGetDocument and ParseConnectTo against a local fake feed service. Every connection is
 * sent there through connect_to, while the requests keep their own Host lines. The tests compare
 * the exact bytes sent and received and count connections. They cover redirect following and its
 * limits, the size and time limits, and how silent, slow, resetting and unreachable servers end a
 * fetch. Cases that need their own queue of responses start a fresh FakeFeedService and point
 * options_ at it.
 */
#include "feed/http_fetch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

// The .invalid top-level name is reserved and never resolves, and a 64-character label is also one
// longer than DNS allows, so connecting must fail.
const std::string kUnresolvableHost = std::string(64, 'x') + ".invalid";

// The exact bytes FetchOnce sends, line for line, for comparing with the requests the fake service
// recorded.
std::string Request(std::string_view host, std::string_view path) {
  return "GET " + std::string(path) + " HTTP/1.0\r\nHost: " + std::string(host) +
         "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)\r\n"
         "Accept-Language: en-us\r\n\r\n";
}

// Built on first use and kept for the whole run, so every test compares against the same bytes.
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
    // Short socket waits keep the silent-server cases quick, because a fetch ends one timeout
    // after the server stops sending.
    options_.timeout_ms = 300;
    // Anything followed by mistake gets this.
    service_.SetFallback(FakeOk("followed by mistake"));
  }

  std::string Fetch(std::string_view host = "sfbay.example",
                    std::string_view path = "/search/sss?query=bike&format=rss") {
    return HttpGetDocument(host, path, options_);
  }

  FakeFeedService service_;
  HttpFetchOptions options_;
};

TEST_F(HttpFetchTest, SendsTheRequestAndReturnsTheWholeResponse) {
  const FakeResponse response = FakeOk(Document());
  service_.Queue(response);
  EXPECT_EQ(Fetch("sfbay.example", "/search/sss?query=red+bike&format=rss"), response.bytes);
  // The Host line names the feed's host, not the address connected to.
  EXPECT_EQ(service_.Requests(), std::vector<std::string>{Request(
                                     "sfbay.example", "/search/sss?query=red+bike&format=rss")});
}

TEST_F(HttpFetchTest, FollowsAChainOfRedirects) {
  service_.Route("/first", FakeRedirect("http://second.example/feed?x=1"));
  service_.Route("/feed?x=1", FakeRedirect("http://third.example/last"));
  const FakeResponse last = FakeOk(Document());
  service_.Route("/last", last);

  EXPECT_EQ(Fetch("first.example", "/first"), last.bytes);
  // One connection per hop, since each redirect is fetched on a new connection.
  EXPECT_EQ(service_.Connections(), 3);
  EXPECT_EQ(service_.Requests(), (std::vector<std::string>{Request("first.example", "/first"),
                                                           Request("second.example", "/feed?x=1"),
                                                           Request("third.example", "/last")}));
}

// HttpGetDocument counts redirects from 0 and stops when the count already equals kMaxRedirects.
// With 10 queued redirects, the 11th connection gets the document. With 11, it gets one more
// redirect and the fetch returns empty. Both cases make 11 connections.
TEST_F(HttpFetchTest, FollowsTenRedirectsButNotEleven) {
  for (int redirects : {10, 11}) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    options_.connect_to = ConnectTarget{"127.0.0.1", service.port()};
    for (int i = 0; i < redirects; ++i) service.Queue(FakeRedirect("http://loop.example/again"));
    service.Queue(FakeOk(Document()));
    const std::string result = Fetch();
    EXPECT_EQ(result, redirects == 10 ? FakeOk(Document()).bytes : "") << redirects;
    EXPECT_EQ(service.Connections(), 11) << redirects;
  }
}

// Every request gets the fallback redirect, so the fetch gives up after the same 11 connections.
TEST_F(HttpFetchTest, RedirectLoopEndsEmpty) {
  service_.SetFallback(FakeRedirect("http://loop.example/again"));
  EXPECT_EQ(Fetch(), "");
  EXPECT_EQ(service_.Connections(), 11);
}

TEST_F(HttpFetchTest, ARedirectWithoutAUsableLocationGivesEmpty) {
  // Each one fails RedirectLocation: no Location line, an address with no "/", an https scheme, a
  // lower-case name, a name not right after a CR LF, or a Location that comes after the blank
  // line.
  const std::vector<std::string> responses = {
      "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation: http://hostonly.example\r\n\r\n",
      "HTTP/1.1 302 Found\r\nLocation: https://secure.example/feed\r\n\r\n",
      "HTTP/1.1 302 Found\r\nlocation: http://lower.example/feed\r\n\r\n",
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
    // One connection each: the failed redirect is never followed to the fallback.
    EXPECT_EQ(service.Connections(), 1) << bytes;
  }
}

TEST_F(HttpFetchTest, Only302FoundInTheStatusLineRedirects) {
  // IsRedirect looks only at the status line and matches case-sensitively, so each of these comes
  // back unchanged as a plain response.
  const std::vector<std::string> responses = {
      "HTTP/1.1 200 OK\r\n\r\n<item><title>302 Found</title></item>\r\n"
      "Location: http://body.example/x\r\n",
      "HTTP/1.1 200 OK\r\nX-Note: 302 Found\r\nLocation: http://header.example/x\r\n\r\nbody",
      "HTTP/1.1 302 found\r\nLocation: http://case.example/x\r\n\r\n",
  };
  for (const std::string& bytes : responses) {
    FakeResponse response;
    response.bytes = bytes;
    service_.Queue(response);
    EXPECT_EQ(Fetch(), bytes);
  }
  EXPECT_EQ(service_.Connections(), static_cast<int>(responses.size()));
}

TEST_F(HttpFetchTest, ServerHoldingTheConnectionOpenStillGivesTheWholeResponse) {
  FakeResponse response = FakeOk(Document());
  // The fetch stops waiting one timeout after the last byte and keeps everything that arrived.
  response.hold_ms = kHoldUntilClosed;
  service_.Queue(response);
  EXPECT_EQ(Fetch(), response.bytes);
}

TEST_F(HttpFetchTest, PiecesOfASlowServerAreJoined) {
  FakeResponse response = FakeOk("<rss>slow</rss>");
  // Bytes trickle in, so the response arrives over many receives that must be joined in order.
  response.byte_gap_ms = 2;
  service_.Queue(response);
  EXPECT_EQ(Fetch(), response.bytes);
}

TEST_F(HttpFetchTest, SilentOrClosingServerGivesEmpty) {
  service_.Queue(FakeSilent());
  EXPECT_EQ(Fetch(), "");
  service_.Queue(FakeFail());
  EXPECT_EQ(Fetch(), "");
  // Two recorded requests show that each request was sent before the empty result.
  EXPECT_EQ(service_.Requests().size(), 2u);
}

TEST_F(HttpFetchTest, ResetKeepsWhatEarlierReceivesGave) {
  FakeResponse response = FakeOk(Document());
  response.reset_after = 100;
  response.pause_at = 100;  // the fetch sends nothing more: waits 500 ms
  response.pause_ms = 500;
  service_.Queue(response);
  // A long timeout means only the reset can end the fetch early, and the 100 bytes before it are
  // kept.
  options_.timeout_ms = 20000;  // the reset, not a timeout, ends the fetch
  EXPECT_EQ(Fetch(), response.bytes.substr(0, 100));
}

TEST_F(HttpFetchTest, UnreachableHostsGiveEmpty) {
  int closed_port = 0;
  {
    FakeFeedService gone;
    ASSERT_TRUE(gone.ok());
    // The service is gone once this block ends, so connecting to its port is refused.
    closed_port = gone.port();
  }
  options_.connect_to = ConnectTarget{"127.0.0.1", closed_port};
  EXPECT_EQ(Fetch(), "");
  options_.connect_to.reset();
  EXPECT_EQ(Fetch(kUnresolvableHost, "/"), "");
  // Default options also fail here, without connect_to.
  EXPECT_EQ(HttpGetDocument(kUnresolvableHost, "/", HttpFetchOptions()), "");
}

TEST_F(HttpFetchTest, ResponseLongerThanTheLimitFails) {
  options_.max_response_bytes = 10000;
  const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
  // The limit is inclusive: FetchOnce clears the response only when its size exceeds
  // max_response_bytes, so 10000 bytes pass and 10001 give empty.
  for (size_t size : {size_t{10000}, size_t{10001}}) {
    FakeResponse response;
    response.bytes = head + std::string(size - head.size(), 'x');
    service_.Queue(response);
    EXPECT_EQ(Fetch(), size == 10000 ? response.bytes : "") << size;
  }
}

TEST_F(HttpFetchTest, TotalTimeLimitKeepsWhatArrived) {
  // 400 bytes, one every 10 ms, take 4 s; the fetch stops after about 0.5 s.
  options_.total_time_ms = 500;
  FakeResponse response = FakeOk(std::string(400, 'x'));
  response.byte_gap_ms = 10;
  service_.Queue(response);
  const std::string result = Fetch();
  EXPECT_FALSE(result.empty());
  EXPECT_LT(result.size(), response.bytes.size());
  // The result must be a prefix of what was sent. At 10 ms per byte, 500 ms lets through roughly
  // 50 bytes, plus whatever arrives during the wait in progress.
  EXPECT_EQ(result, response.bytes.substr(0, result.size()));
}

TEST(ParseConnectToTest, AcceptsHostColonPortOnly) {
  struct Case {
    const char* value;
    bool ok;
    const char* host;
    int port;
  };
  // Splits at the last colon. The port must be 1 to 5 plain digits worth 1 to 65535, so signs,
  // blanks, an empty host or an empty port are refused.
  const Case cases[] = {
      {"127.0.0.1:8080", true, "127.0.0.1", 8080},
      {"localhost:1", true, "localhost", 1},
      {"feeds.example:65535", true, "feeds.example", 65535},
      {"h:65536", false, "", 0},
      {"h:0", false, "", 0},
      {"h:123456", false, "", 0},
      {":80", false, "", 0},
      {"h:", false, "", 0},
      {"h", false, "", 0},
      {"", false, "", 0},
      {"h:8a", false, "", 0},
      {"h:-1", false, "", 0},
      {"h:+80", false, "", 0},
      {"h: 80", false, "", 0},
  };
  for (const Case& c : cases) {
    std::optional<ConnectTarget> target = ParseConnectTo(c.value);
    ASSERT_EQ(target.has_value(), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(target->host, c.host) << c.value;
      EXPECT_EQ(target->port, c.port) << c.value;
    }
  }
}

}  // namespace
}  // namespace trawlfeed
