#include "base/sys/tcp.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_feed_service.h"
#include "testing/fake_socket.h"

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

using Clock = std::chrono::steady_clock;

// Far more than any short wait of these tests, far less than the two
// minutes or so that the system's own connect goes on for a listener that
// does not answer: a test that takes longer has hung.
constexpr auto kHung = std::chrono::seconds(10);

// A listener on 127.0.0.1 that never accepts, its queue filled with
// connections of its own: the system neither takes nor refuses a further
// connect to it but drops its SYNs, as a host behind a firewall that drops
// them does. full() is false where the system refuses such a connect
// instead, or no listener could be made.
class FullListener {
 public:
  FullListener() {
    if (!FakeNetStart()) return;
    started_ = true;
    listener_ = FakeListenOn("127.0.0.1", 0, &port_);
    if (listener_ == kNoSocket) return;
    // Each fill either is taken into the queue at once or, once the queue
    // is full, stays pending; the first that is still pending after half a
    // second shows the queue full.
    for (int i = 0; i < 16 && !full_; ++i) {
      const intptr_t fill = FakeConnectStart("127.0.0.1", port_);
      if (fill == kNoSocket) return;
      fills_.push_back(fill);
      full_ = FakeWait(fill, true, kNoSocket, 500) == FakeReady::kTimedOut;
    }
  }
  ~FullListener() {
    for (intptr_t fill : fills_) FakeClose(fill);
    FakeClose(listener_);
    if (started_) FakeNetEnd();
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  bool full() const { return full_; }
  int port() const { return port_; }

 private:
  bool started_ = false;
  intptr_t listener_ = kNoSocket;
  int port_ = 0;
  std::vector<intptr_t> fills_;
  bool full_ = false;
};

constexpr const char* kNotFull =
    "the listen queue could not be filled so that further connects go unanswered";

// A port of `address` on which nothing listens: one the system gave a
// listener that is closed again. 0 when no listener could be made there.
int ClosedPort(const char* address) {
  if (!FakeNetStart()) return 0;
  int port = 0;
  const intptr_t listener = FakeListenOn(address, 1, &port);
  if (listener == kNoSocket) port = 0;
  FakeClose(listener);
  FakeNetEnd();
  return port;
}

// What the lookup of `host` at `port` gives, as TcpOpen sees it.
std::vector<SocketAddress> Lookup(const std::string& host, int port) {
  std::vector<SocketAddress> addresses;
  if (SocketSystemStart()) SocketLookup(host, port, &addresses);
  return addresses;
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
    TcpOpenFailure failure;
  };
  for (const Case& c : {Case{kUnresolvableHost, 80, TcpOpenFailure::kUnknownHost},
                        Case{"127.0.0.1", closed_port, TcpOpenFailure::kNotConnected}}) {
    const Clock::time_point start = Clock::now();
    TcpConnection connection = TcpOpen(c.host, c.port, kLongTimeoutMs);
    // A refusal ends the connect at once, not at the 20 s wait limit.
    EXPECT_LT(Clock::now() - start, kHung) << c.host;
    EXPECT_FALSE(connection.is_open()) << c.host;
    EXPECT_EQ(TcpOpenFailureOf(connection), c.failure) << c.host;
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

TEST(TcpOpenTest, ConnectNobodyAnswersEndsAtTheWaitLimit) {
  FullListener listener;
  if (!listener.full()) GTEST_SKIP() << kNotFull;
  const Clock::time_point start = Clock::now();
  TcpConnection connection = TcpOpen("127.0.0.1", listener.port(), 300);
  EXPECT_LT(Clock::now() - start, kHung);
  EXPECT_FALSE(connection.is_open());
  EXPECT_EQ(TcpOpenFailureOf(connection), TcpOpenFailure::kNotConnected);
  EXPECT_EQ(TcpStreamEnd(connection), StreamEnd::kFailed);
}

TEST(TcpOpenTest, DeadlineEndsAConnectAndStaysForLaterWaits) {
  FullListener listener;
  if (!listener.full()) GTEST_SKIP() << kNotFull;
  {
    const Clock::time_point start = Clock::now();
    TcpConnection connection = TcpOpen("127.0.0.1", listener.port(), kLongTimeoutMs,
                                       start + std::chrono::milliseconds(300));
    EXPECT_LT(Clock::now() - start, kHung);
    EXPECT_FALSE(connection.is_open());
    EXPECT_EQ(TcpOpenFailureOf(connection), TcpOpenFailure::kNotConnected);
  }

  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  FakeResponse silent = Unasked("");
  silent.hold_ms = kHoldUntilClosed;
  service.Queue(silent);
  {
    // A deadline already past starts no connect at all.
    TcpConnection connection = TcpOpen("127.0.0.1", service.port(), kLongTimeoutMs,
                                       Clock::now() - std::chrono::seconds(1));
    EXPECT_FALSE(connection.is_open());
    EXPECT_EQ(TcpOpenFailureOf(connection), TcpOpenFailure::kNotConnected);
  }
  const Clock::time_point start = Clock::now();
  TcpConnection connection =
      TcpOpen("127.0.0.1", service.port(), kLongTimeoutMs, start + std::chrono::milliseconds(1000));
  ASSERT_TRUE(connection.is_open());
  // The 20 s wait limit alone would let this receive go on far longer.
  EXPECT_EQ(TcpReceive(connection, 4096), "");
  EXPECT_LT(Clock::now() - start, kHung);
  EXPECT_EQ(TcpStreamEnd(connection), StreamEnd::kTimedOut);
}

TEST(TcpOpenTest, TriesEachAddressInOrderUntilOneTakesTheConnection) {
  // "localhost" resolves to 127.0.0.1 alone on these machines, so the
  // address lists are put together here from numeric lookups.
  enum class Target { kLive, kRefused, kRefusedIpv6, kUnanswered };
  struct Case {
    const char* what;
    std::vector<Target> targets;
    TcpOpenFailure failure;
  };
  const std::vector<Case> cases = {
      {"refused, then live", {Target::kRefused, Target::kLive}, TcpOpenFailure::kNone},
      {"IPv6 refused, then IPv4 live",
       {Target::kRefusedIpv6, Target::kLive},
       TcpOpenFailure::kNone},
      {"unanswered, then live", {Target::kUnanswered, Target::kLive}, TcpOpenFailure::kNone},
      {"live, then refused", {Target::kLive, Target::kRefused}, TcpOpenFailure::kNone},
      {"refused, refused on IPv6, unanswered",
       {Target::kRefused, Target::kRefusedIpv6, Target::kUnanswered},
       TcpOpenFailure::kNotConnected},
      {"no address", {}, TcpOpenFailure::kNotConnected},
  };
  FullListener unanswered;
  const int refused_port = ClosedPort("127.0.0.1");
  const int refused_ipv6_port = ClosedPort("::1");
  ASSERT_NE(refused_port, 0);
  for (const Case& c : cases) {
    FakeFeedService live;
    ASSERT_TRUE(live.ok());
    live.Queue(Unasked("live"));
    std::vector<SocketAddress> addresses;
    bool usable = true;
    for (Target target : c.targets) {
      std::vector<SocketAddress> found;
      switch (target) {
        case Target::kLive: found = Lookup("127.0.0.1", live.port()); break;
        case Target::kRefused: found = Lookup("127.0.0.1", refused_port); break;
        case Target::kRefusedIpv6:
          usable = usable && refused_ipv6_port != 0;
          found = Lookup("::1", refused_ipv6_port);
          break;
        case Target::kUnanswered:
          usable = usable && unanswered.full();
          found = Lookup("127.0.0.1", unanswered.port());
          break;
      }
      ASSERT_EQ(found.size(), 1u) << c.what;
      addresses.push_back(found[0]);
    }
    if (!usable) {
      std::printf("skipped row \"%s\": no IPv6 loopback, or %s\n", c.what, kNotFull);
      continue;
    }
    const Clock::time_point start = Clock::now();
    TcpConnection connection = TcpOpenAddresses(addresses, 300, std::nullopt);
    EXPECT_LT(Clock::now() - start, kHung) << c.what;
    EXPECT_EQ(TcpOpenFailureOf(connection), c.failure) << c.what;
    EXPECT_EQ(connection.is_open(), c.failure == TcpOpenFailure::kNone) << c.what;
    if (connection.is_open()) {
      EXPECT_EQ(TcpReceive(connection, 100), "live") << c.what;
    }
  }
}

TEST(TcpOpenTest, Ipv6LiteralReachesAServerOnTheIpv6Loopback) {
  ASSERT_TRUE(FakeNetStart());
  int port = 0;
  const intptr_t listener = FakeListenOn("::1", 4, &port);
  if (listener == kNoSocket) {
    FakeNetEnd();
    GTEST_SKIP() << "no IPv6 loopback (::1) on this machine";
  }
  TcpConnection connection = TcpOpen("::1", port, kLongTimeoutMs);
  EXPECT_TRUE(connection.is_open());
  EXPECT_EQ(TcpOpenFailureOf(connection), TcpOpenFailure::kNone);
  intptr_t peer = kNoSocket;
  if (connection.is_open() && FakeWait(listener, false, kNoSocket, 10000) == FakeReady::kSocket) {
    peer = FakeAccept(listener);
  }
  EXPECT_NE(peer, kNoSocket);
  if (peer != kNoSocket) {
    EXPECT_EQ(FakeSend(peer, "hello", 5), 5);
    EXPECT_EQ(TcpReceive(connection, 100), "hello");
    EXPECT_TRUE(TcpSend(connection, "ping"));
    char got[16] = {};
    EXPECT_EQ(FakeWait(peer, false, kNoSocket, 10000), FakeReady::kSocket);
    EXPECT_EQ(FakeReceive(peer, got, sizeof got), 4);
    EXPECT_EQ(std::string(got), "ping");
  }
  TcpClose(connection);
  FakeClose(peer);
  FakeClose(listener);
  FakeNetEnd();
}

TEST(TcpInterruptTest, CheckEndsASilentReceiveAfterOneSlice) {
  // The check goes with the connection when it is moved.
  enum class Hand { kSame, kMoveConstructed, kMoveAssigned };
  for (Hand hand : {Hand::kSame, Hand::kMoveConstructed, Hand::kMoveAssigned}) {
    const int row = static_cast<int>(hand);
    FakeFeedService service;
    ASSERT_TRUE(service.ok());
    FakeResponse silent = Unasked("");
    silent.hold_ms = kHoldUntilClosed;
    service.Queue(silent);
    // A wait limit of about 4.9 s.
    TcpConnection opened = TcpOpen("127.0.0.1", service.port(), 5000);
    ASSERT_TRUE(opened.is_open());
    int calls = 0;
    TcpSetInterrupt(opened, [&calls] { return ++calls == 2; });
    TcpConnection* connection = &opened;
    std::optional<TcpConnection> constructed;
    TcpConnection assigned;
    if (hand == Hand::kMoveConstructed) {
      constructed.emplace(std::move(opened));
      connection = &*constructed;
    } else if (hand == Hand::kMoveAssigned) {
      assigned = std::move(opened);
      connection = &assigned;
    }

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(TcpReceive(*connection, 4096), "") << row;
    // One slice of a second, not the whole wait limit.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000)) << row;
    EXPECT_EQ(calls, 2) << row;
    EXPECT_EQ(TcpStreamEnd(*connection), StreamEnd::kInterrupted) << row;
    // The connection is done: nothing waits, nothing asks the check again.
    EXPECT_EQ(TcpReceive(*connection, 4096), "") << row;
    EXPECT_FALSE(TcpSend(*connection, "x")) << row;
    EXPECT_EQ(calls, 2) << row;
    EXPECT_EQ(TcpStreamEnd(*connection), StreamEnd::kInterrupted) << row;
    TcpClose(*connection);
    EXPECT_FALSE(connection->is_open()) << row;
  }
}

TEST(TcpInterruptTest, WaitLongerThanASliceGoesOnWhileTheCheckSaysSo) {
  // The fake sends nothing for 1.5 s, then "abc" and closes.
  FakeFeedService service;
  ASSERT_TRUE(service.ok());
  FakeResponse late = Unasked("abc");
  late.pause_at = 0;
  late.pause_ms = 1500;
  service.Queue(late);

  TcpConnection connection = TcpOpen("127.0.0.1", service.port(), 5000);
  ASSERT_TRUE(connection.is_open());
  int calls = 0;
  TcpSetInterrupt(connection, [&calls] {
    ++calls;
    return false;
  });
  EXPECT_EQ(TcpReceive(connection, 4096), "abc");
  EXPECT_GE(calls, 2);  // asked again after the first slice
  EXPECT_EQ(TcpReceive(connection, 4096), "");
  EXPECT_EQ(TcpStreamEnd(connection), StreamEnd::kClosed);
}

TEST(TcpInterruptTest, CheckEndsAConnectNobodyAnswers) {
  FullListener listener;
  if (!listener.full()) GTEST_SKIP() << kNotFull;
  int calls = 0;
  const Clock::time_point start = Clock::now();
  TcpConnection connection = TcpOpen("127.0.0.1", listener.port(), kLongTimeoutMs, std::nullopt,
                                     [&calls] { return ++calls == 2; });
  EXPECT_LT(Clock::now() - start, kHung);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(connection.is_open());
  EXPECT_EQ(TcpOpenFailureOf(connection), TcpOpenFailure::kInterrupted);
  EXPECT_EQ(TcpStreamEnd(connection), StreamEnd::kInterrupted);
  EXPECT_EQ(TcpReceive(connection, 4096), "");
}

}  // namespace
}  // namespace trawlfeed
