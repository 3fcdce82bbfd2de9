// The TCP client's buffer and flow logic; the socket calls themselves are
// in os_socket_*.cc.
#include "base/sys/tcp.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace trawlfeed {
namespace {

// TcpOpen cuts the host to this many characters before the lookup, so a longer name is looked up
// by its first 256 characters only.
constexpr size_t kMaxHostLength = 256;

// The longest slice of a wait that has an interrupt check.
constexpr long long kSliceMicroseconds = 1000000;

}  // namespace

// Example: 300 ms gives 0 s and 300 * 1024 = 307,200 us; 2048 ms gives 2 s and 0 us.
SocketWaitLimit TcpWaitLimit(int timeout_ms) {
  SocketWaitLimit limit;
  limit.seconds = timeout_ms / 1024;
  limit.microseconds = static_cast<long>(timeout_ms % 1024) * 1024;
  return limit;
}

// Example: a 5500 ms timeout gives 5,389,120 us; with the deadline 2 s away the limit becomes 2 s
// and 0 us. The ceil turns 0.3 us still left into 1 us, so the result is false only when the
// deadline is reached or past.
bool TcpConnection::NextWaitLimit(SocketWaitLimit* limit) const {
  *limit = TcpWaitLimit(timeout_ms_);
  if (!deadline_) return true;
  const auto left =
      std::chrono::ceil<std::chrono::microseconds>(*deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  const long long limit_us = static_cast<long long>(limit->seconds) * 1000000 + limit->microseconds;
  if (left.count() < limit_us) {
    limit->seconds = static_cast<long>(left.count() / 1000000);
    limit->microseconds = static_cast<long>(left.count() % 1000000);
  }
  return true;
}

// Callers see only Waited: a socket-level kFailed maps to Waited::kFailed, and kInterrupted arises
// only from the interrupt check.
TcpConnection::Waited TcpConnection::Wait(intptr_t socket,
                                          SocketWaitResult (*wait)(intptr_t,
                                                                   SocketWaitLimit)) const {
  auto waited = [](SocketWaitResult result) {
    switch (result) {
      case SocketWaitResult::kReady: return Waited::kReady;
      case SocketWaitResult::kTimedOut: return Waited::kTimedOut;
      case SocketWaitResult::kFailed: break;
    }
    return Waited::kFailed;
  };
  SocketWaitLimit limit;
  // A deadline already past ends here, before `wait` runs or the interrupt check is asked.
  if (!NextWaitLimit(&limit)) return Waited::kTimedOut;
  if (!interrupt_) return waited(wait(socket, limit));

  using Clock = std::chrono::steady_clock;
  // The end is fixed once, so the slices together never last longer than the one limit.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(limit.seconds) +
                                std::chrono::microseconds(limit.microseconds);
  for (;;) {
    // Asked before every slice, the first included, so a check that says stop at once ends the
    // wait before any socket call.
    if (interrupt_()) return Waited::kInterrupted;
    const long long left = std::chrono::ceil<std::chrono::microseconds>(end - Clock::now()).count();
    // Example: a limit of about 4.9 s goes as slices of 1, 1, 1, 1 and about 0.9 s; a negative
    // remainder becomes 0, a wait that only polls.
    const long long slice = std::clamp<long long>(left, 0, kSliceMicroseconds);
    SocketWaitLimit slice_limit;
    slice_limit.seconds = static_cast<long>(slice / 1000000);
    slice_limit.microseconds = static_cast<long>(slice % 1000000);
    const SocketWaitResult result = wait(socket, slice_limit);
    // A ready or failed socket returns at once; a timed-out slice before the end goes around
    // again, and one at or after it gives kTimedOut.
    if (result != SocketWaitResult::kTimedOut || Clock::now() >= end) return waited(result);
  }
}

TcpConnection::~TcpConnection() { TcpClose(*this); }

// The source is left closed with kOpen, no deadline, no check and kNone, so its destructor closes
// nothing and it reads as never opened; timeout_ms_ is only copied.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, kClosed)),
      timeout_ms_(other.timeout_ms_),
      buffer_(std::move(other.buffer_)),
      buffered_(std::exchange(other.buffered_, 0)),
      deadline_(std::exchange(other.deadline_, std::nullopt)),
      end_(std::exchange(other.end_, StreamEnd::kOpen)),
      interrupt_(std::exchange(other.interrupt_, nullptr)),
      open_failure_(std::exchange(other.open_failure_, TcpOpenFailure::kNone)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    // Closes this connection's own socket first, else it would be lost when overwritten.
    TcpClose(*this);
    socket_ = std::exchange(other.socket_, kClosed);
    timeout_ms_ = other.timeout_ms_;
    buffer_ = std::move(other.buffer_);
    buffered_ = std::exchange(other.buffered_, 0);
    deadline_ = std::exchange(other.deadline_, std::nullopt);
    end_ = std::exchange(other.end_, StreamEnd::kOpen);
    interrupt_ = std::exchange(other.interrupt_, nullptr);
    open_failure_ = std::exchange(other.open_failure_, TcpOpenFailure::kNone);
  }
  return *this;
}

void TcpConnection::ConnectAny(TcpConnection& connection,
                               const std::vector<SocketAddress>& addresses) {
  // Stays kNotConnected when the list is empty or every address fails without an interrupt.
  TcpOpenFailure failure = TcpOpenFailure::kNotConnected;
  for (const SocketAddress& address : addresses) {
    SocketWaitLimit unused;
    // Checked before each address, so a deadline that passes during one connect starts no further
    // one.
    if (!connection.NextWaitLimit(&unused)) break;  // the deadline has come
    const intptr_t socket = SocketCreateStream(address);
    if (socket == kNoSocket) continue;
    Waited connected = Waited::kFailed;
    // A socket whose no-linger setting fails counts as a failed connect and is closed below.
    if (SocketSetNoLinger(socket)) {
      switch (SocketStartConnect(socket, address)) {
        case SocketConnectStatus::kConnected: connected = Waited::kReady; break;
        case SocketConnectStatus::kPending:
          connected = connection.Wait(socket, SocketWaitConnected);
          break;
        case SocketConnectStatus::kFailed: break;
      }
    }
    // Only a connected socket that can be made blocking again is kept; any other is closed and the
    // next address tried.
    if (connected == Waited::kReady && SocketSetBlocking(socket)) {
      connection.socket_ = socket;
      // Each successful open gets a fresh buffer, which TcpClose releases again.
      connection.buffer_ = std::make_unique<char[]>(TcpConnection::kBufferSize);
      connection.buffered_ = 0;
      connection.end_ = StreamEnd::kOpen;
      connection.open_failure_ = TcpOpenFailure::kNone;
      return;
    }
    SocketClose(socket);
    // An interrupt ends the whole open; refusals and timeouts only move on to the next address.
    if (connected == Waited::kInterrupted) {
      failure = TcpOpenFailure::kInterrupted;
      break;
    }
  }
  connection.open_failure_ = failure;
}

TcpConnection TcpConnection::Unopened(int timeout_ms, std::optional<TcpDeadline> deadline,
                                      TcpInterruptCheck interrupt) {
  TcpConnection connection;
  connection.timeout_ms_ = timeout_ms;
  connection.deadline_ = deadline;
  connection.interrupt_ = std::move(interrupt);
  return connection;
}

TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms,
                      std::optional<TcpDeadline> deadline, TcpInterruptCheck interrupt) {
  TcpConnection connection = TcpConnection::Unopened(timeout_ms, deadline, std::move(interrupt));
  if (!SocketSystemStart()) {
    connection.open_failure_ = TcpOpenFailure::kNotConnected;
    return connection;
  }
  std::vector<SocketAddress> addresses;
  // A failed lookup never reaches ConnectAny, so no socket is made.
  if (!SocketLookup(std::string(host.substr(0, kMaxHostLength)), port, &addresses)) {
    connection.open_failure_ = TcpOpenFailure::kUnknownHost;
    return connection;
  }
  TcpConnection::ConnectAny(connection, addresses);
  return connection;
}

TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms) {
  return TcpOpen(host, port, timeout_ms, std::nullopt, nullptr);
}

TcpConnection TcpOpenAddresses(const std::vector<SocketAddress>& addresses, int timeout_ms,
                               std::optional<TcpDeadline> deadline, TcpInterruptCheck interrupt) {
  TcpConnection connection = TcpConnection::Unopened(timeout_ms, deadline, std::move(interrupt));
  if (!SocketSystemStart()) {
    connection.open_failure_ = TcpOpenFailure::kNotConnected;
    return connection;
  }
  TcpConnection::ConnectAny(connection, addresses);
  return connection;
}

TcpOpenFailure TcpOpenFailureOf(const TcpConnection& connection) {
  return connection.open_failure_;
}

bool TcpSend(TcpConnection& connection, std::string_view text) {
  // Once interrupted, a connection refuses every send without waiting or asking the check.
  if (!connection.is_open() || connection.end_ == StreamEnd::kInterrupted) return false;
  size_t done = 0;
  while (done < text.size()) {
    const TcpConnection::Waited ready = connection.Wait(connection.socket_, SocketWaitWritable);
    // Only an interrupt marks the connection; a timed-out or failed wait returns false with end_
    // unchanged.
    if (ready == TcpConnection::Waited::kInterrupted) connection.end_ = StreamEnd::kInterrupted;
    if (ready != TcpConnection::Waited::kReady) return false;
    // Each write is at most 2^30 bytes so the count fits in the int that SocketSend takes.
    const size_t chunk = std::min<size_t>(text.size() - done, 1 << 30);
    int sent = SocketSend(connection.socket_, text.data() + done, static_cast<int>(chunk));
    // Bytes written before a failed write stay written; the caller cannot tell how many.
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

std::string TcpReceive(TcpConnection& connection, int max_bytes) {
  std::string result = TcpConnection::ReceiveSome(connection, max_bytes);
  // A receive with bytes clears an earlier kTimedOut or kClosed mark.
  if (!result.empty()) connection.end_ = StreamEnd::kOpen;
  return result;
}

StreamEnd TcpStreamEnd(const TcpConnection& connection) {
  if (connection.is_open()) return connection.end_;
  // A connection that is not open keeps its last end_ only while open; after TcpClose it reports
  // by open_failure_ instead.
  return connection.open_failure_ == TcpOpenFailure::kInterrupted ? StreamEnd::kInterrupted
                                                                  : StreamEnd::kFailed;
}

void TcpSetDeadline(TcpConnection& connection, std::optional<TcpDeadline> deadline) {
  connection.deadline_ = deadline;
}

void TcpSetInterrupt(TcpConnection& connection, TcpInterruptCheck interrupt) {
  connection.interrupt_ = std::move(interrupt);
}

// The receive itself; every path that gives the empty text sets end_ (a
// result with bytes is marked kOpen by the caller).
std::string TcpConnection::ReceiveSome(TcpConnection& connection, int max_bytes) {
  if (!connection.is_open() || connection.end_ == StreamEnd::kInterrupted) return std::string();
  // A negative max_bytes acts as zero.
  const size_t wanted = static_cast<size_t>(std::max(max_bytes, 0));
  std::string result;
  bool short_read = false;
  char* buffer = connection.buffer_.get();
  for (;;) {
    // Hand out buffered bytes, oldest first; the rest moves to the start.
    const int take = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(connection.buffered_), wanted - result.size()));
    // Example: 3000 buffered and 1000 wanted: 1000 go out, the other 2000 move to the buffer's
    // start and the call returns without reading.
    result.append(buffer, static_cast<size_t>(take));
    connection.buffered_ -= take;
    if (connection.buffered_ > 0) {
      std::memmove(buffer, buffer + take, static_cast<size_t>(connection.buffered_));
      return result;
    }
    // A read shorter than the buffer means the socket held no more at that moment, so the call
    // returns rather than wait for more.
    if (short_read || result.size() == wanted) return result;

    switch (connection.Wait(connection.socket_, SocketWaitReadable)) {
      case Waited::kFailed: connection.end_ = StreamEnd::kFailed; return std::string();
      case Waited::kInterrupted: connection.end_ = StreamEnd::kInterrupted; return std::string();
      // Unlike a failure or interrupt, a timeout keeps the bytes this call already collected.
      case Waited::kTimedOut: connection.end_ = StreamEnd::kTimedOut; return result;
      case Waited::kReady: break;
    }
    int got = SocketReceive(connection.socket_, buffer, TcpConnection::kBufferSize);
    if (got < 0) {
      connection.end_ = StreamEnd::kFailed;
      return std::string();
    }
    if (got == 0) {
      connection.end_ = StreamEnd::kClosed;
      return result;
    }
    // The new bytes go round the loop once more, so they are handed out before any further wait.
    if (got < TcpConnection::kBufferSize) short_read = true;
    connection.buffered_ = got;
  }
}

void TcpClose(TcpConnection& connection) {
  if (!connection.is_open()) return;
  SocketClose(connection.socket_);
  // Setting kClosed makes is_open false, so a second TcpClose or the destructor does nothing; end_
  // and open_failure_ are left as they were.
  connection.socket_ = TcpConnection::kClosed;
  connection.buffer_.reset();
  connection.buffered_ = 0;
}

}  // namespace trawlfeed
