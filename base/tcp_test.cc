#include "base/tcp.h"

#include <chrono>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "testing/fake_feed_service.h"

namespace trawlfeed {
namespace {

// A host name that fails inside the resolver itself (a label longer than 63
// characters cannot be put in a query), so no lookup leaves the machine.
const std::string kUnresolvableHost = std::string(64, 'x') + ".invalid";

// Long enough that a receive which wrongly waits for more data sees the
// fake's next bytes first.
constexpr int kLongTimeoutMs = 20000;

std::string Pattern(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// A response that the fake sends as soon as the connection is accepted.
FakeResponse Unasked(std::string bytes) {
  FakeResponse response;
  response.bytes = std::move(bytes);
  response.read_request = false;
  return response;
}

TEST(TcpWaitLimitTest, SplitsMillisecondsBy1024) {
  struct Case {
    int ms;
    long seconds;
    long microseconds;
  };
  for (const Case& c : {Case{5500, 5, 389120}, Case{300, 0, 307200}, Case{1023, 0, 1047552},
                        Case{2048, 2, 0}, Case{0, 0, 0}}) {
    SocketWaitLimit limit = TcpWaitLimit(c.ms);
    EXPECT_EQ(limit.seconds, c.seconds) << c.ms;
    EXPECT_EQ(limit.microseconds, c.microseconds) << c.ms;
  }
}

TEST(TcpTest, ReceiveServesBufferedBytesInPiecesOfMaxBytes) {
  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  const std::string data = Pattern(3000);
  FakeResponse response = Unasked(data);
  response.hold_ms = kHoldUntilClosed;
  service.Queue(response);

  TcpConnection connection = TcpOpen("127.0.0.1", service.port(), kLongTimeoutMs);
  ASSERT_TRUE(connection.is_open());
  EXPECT_EQ(TcpReceive(connection, 1000), data.substr(0, 1000));
  EXPECT_EQ(TcpReceive(connection, 1000), data.substr(1000, 1000));
  EXPECT_EQ(TcpReceive(connection, 1000), data.substr(2000, 1000));
  TcpClose(connection);
  EXPECT_FALSE(connection.is_open());
}

TEST(TcpTest, ShortReadReturnsWithoutWaitingForMore) {
  // The fake sends 1,000 bytes and the next 1,000 only when the client has
  // written something or 2 s have passed; a receive that waited for more
  // would get all 2,000.
  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  const std::string data = Pattern(2000);
  FakeResponse response = Unasked(data);
  response.pause_at = 1000;
  response.pause_ms = 2000;
  service.Queue(response);

  TcpConnection connection = TcpOpen("127.0.0.1", service.port(), kLongTimeoutMs);
  ASSERT_TRUE(connection.is_open());
  EXPECT_EQ(TcpReceive(connection, 4096), data.substr(0, 1000));
  TcpSend(connection, "x");
  std::string rest;
  for (std::string piece; !(piece = TcpReceive(connection, 4096)).empty();) rest += piece;
  EXPECT_EQ(rest, data.substr(1000));
  // The peer has closed and everything was handed out.
  EXPECT_EQ(TcpReceive(connection, 4096), "");
  EXPECT_TRUE(connection.is_open());
}

TEST(TcpTest, SilentPeerGivesEmptyReceiveAfterTimeout) {
  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  FakeResponse response = Unasked("");
  response.hold_ms = kHoldUntilClosed;
  service.Queue(response);

  TcpConnection connection = TcpOpen("127.0.0.1", service.port(), 300);
  ASSERT_TRUE(connection.is_open());
  EXPECT_EQ(TcpReceive(connection, 4096), "");
  EXPECT_TRUE(connection.is_open());
}

TEST(TcpTest, SendWritesEveryByteInOrder) {
  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  service.Queue(FakeOk("done"));
  const std::string head = "GET /" + Pattern(20000) + " HTTP/1.0\r\n";

  TcpConnection connection = TcpOpen("localhost", service.port(), kLongTimeoutMs);
  ASSERT_TRUE(connection.is_open());
  EXPECT_TRUE(TcpSend(connection, head));
  EXPECT_TRUE(TcpSend(connection, "\r\n"));
  std::string reply;
  for (std::string piece; !(piece = TcpReceive(connection, 4096)).empty();) reply += piece;
  EXPECT_EQ(reply, FakeOk("done").bytes);
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0], head + "\r\n");
}

TEST(TcpTest, StreamEndTellsHowTheLastEmptyReceiveEnded) {
  struct Case {
    const char* what;
    FakeResponse response;
    int timeout_ms;
    StreamEnd end;
  };
  // A reset is in tests/tls/run_tls.py, against a server outside the
  // process: Wine gives a reset of its own sockets as an orderly close.
  FakeResponse closed = Unasked("0123456789");
  FakeResponse held = Unasked("0123456789");
  held.hold_ms = kHoldUntilClosed;
  for (const Case& c : {Case{"closed", closed, kLongTimeoutMs, StreamEnd::kClosed},
                        Case{"held open", held, 300, StreamEnd::kTimedOut}}) {
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    service.Queue(c.response);
    TcpConnection connection = TcpOpen("127.0.0.1", service.port(), c.timeout_ms);
    ASSERT_TRUE(connection.is_open());
    EXPECT_EQ(TcpStreamEnd(connection), StreamEnd::kOpen) << c.what;
    std::string got;
    for (std::string piece; !(piece = TcpReceive(connection, 4)).empty();) {
      got += piece;
      EXPECT_EQ(TcpStreamEnd(connection), StreamEnd::kOpen) << c.what;
    }
    EXPECT_EQ(TcpStreamEnd(connection), c.end) << c.what;
    EXPECT_EQ(got, "0123456789") << c.what;
  }
}

TEST(TcpTest, DeadlineEndsATrickleThatNeverTimesOut) {
  // One byte every 50 ms never lets a 20 s wait run out; only the deadline
  // ends the receive loop.
  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  FakeResponse response = Unasked(std::string(100000, 'x'));
  response.byte_gap_ms = 50;
  service.Queue(response);

  TcpConnection connection = TcpOpen("127.0.0.1", service.port(), kLongTimeoutMs);
  ASSERT_TRUE(connection.is_open());
  ASSERT_EQ(TcpReceive(connection, 1), "x");
  TcpSetDeadline(connection, std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  std::string got;
  for (std::string piece; !(piece = TcpReceive(connection, 4096)).empty();) got += piece;
  EXPECT_EQ(TcpStreamEnd(connection), StreamEnd::kTimedOut);
  EXPECT_LT(got.size(), 1000u);
  // A deadline already past ends a wait at once, also for sends.
  EXPECT_EQ(TcpReceive(connection, 4096), "");
  EXPECT_FALSE(TcpSend(connection, "more"));
  TcpSetDeadline(connection, std::nullopt);
  EXPECT_EQ(TcpReceive(connection, 1), "x");
}

TEST(TcpTest, FailedOpensLeaveAConnectionThatIsNotOpen) {
  int closed_port = 0;
  {
    FakeFeedService gone;
    ASSERT_TRUE(gone.ok());
    closed_port = gone.port();
  }
  struct Case {
    std::string host;
    int port;
  };
  for (const Case& c : {Case{kUnresolvableHost, 80}, Case{"127.0.0.1", closed_port}}) {
    TcpConnection connection = TcpOpen(c.host, c.port, kLongTimeoutMs);
    EXPECT_FALSE(connection.is_open()) << c.host;
    EXPECT_FALSE(TcpSend(connection, "GET / HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(TcpReceive(connection, 4096), "");
    EXPECT_EQ(TcpStreamEnd(connection), StreamEnd::kFailed);
    TcpClose(connection);
    EXPECT_FALSE(connection.is_open());
  }
}

TEST(TcpTest, MovedConnectionKeepsSocketAndBuffer) {
  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  FakeResponse response = Unasked("0123456789");
  response.hold_ms = kHoldUntilClosed;
  service.Queue(response);

  TcpConnection first = TcpOpen("127.0.0.1", service.port(), kLongTimeoutMs);
  ASSERT_TRUE(first.is_open());
  EXPECT_EQ(TcpReceive(first, 4), "0123");
  TcpConnection second = std::move(first);
  EXPECT_FALSE(first.is_open());
  EXPECT_EQ(TcpReceive(first, 4), "");
  EXPECT_EQ(TcpReceive(second, 6), "456789");
}

}  // namespace
}  // namespace trawlfeed
