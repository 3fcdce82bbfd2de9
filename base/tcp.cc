// The TCP client's buffer and flow logic; the socket calls themselves are
// in os_socket_*.cc.
#include "base/tcp.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace trawlfeed {
namespace {

// Hosts are cut to this many characters before the lookup; the rest of a longer name is never
// looked at.
constexpr size_t kMaxHostLength = 256;

}  // namespace

SocketWaitLimit TcpWaitLimit(int timeout_ms) {
  SocketWaitLimit limit;
  // The split is by 1024, not 1000: 3000 ms gives 2 s and 952 * 1024 = 974,848 us.
  limit.seconds = timeout_ms / 1024;
  limit.microseconds = static_cast<long>(timeout_ms % 1024) * 1024;
  return limit;
}

bool TcpConnection::NextWaitLimit(SocketWaitLimit* limit) const {
  *limit = TcpWaitLimit(timeout_ms_);
  if (!deadline_) return true;
  // Rounded up, so a deadline less than a microsecond away still counts as not yet come.
  const auto left =
      std::chrono::ceil<std::chrono::microseconds>(*deadline_ - std::chrono::steady_clock::now());
  // At or past the deadline no wait is begun: TcpSend then fails, and ReceiveSome treats it as a
  // timeout.
  if (left.count() <= 0) return false;
  const long long limit_us = static_cast<long long>(limit->seconds) * 1000000 + limit->microseconds;
  // The limit is cut only when the deadline is nearer: with 1,250,000 us left and a 5 s 389,120 us
  // limit, the wait becomes 1 s and 250,000 us.
  if (left.count() < limit_us) {
    limit->seconds = static_cast<long>(left.count() / 1000000);
    limit->microseconds = static_cast<long>(left.count() % 1000000);
  }
  return true;
}

TcpConnection::~TcpConnection() { TcpClose(*this); }

// The source is left not open, with no deadline and kOpen, so its destructor and TcpClose leave
// the moved socket alone.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, kClosed)),
      timeout_ms_(other.timeout_ms_),
      buffer_(std::move(other.buffer_)),
      buffered_(std::exchange(other.buffered_, 0)),
      deadline_(std::exchange(other.deadline_, std::nullopt)),
      end_(std::exchange(other.end_, StreamEnd::kOpen)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    // The socket this object held is closed first, or it would stay open with nothing left to
    // close it; the self-move test keeps a connection from closing itself.
    TcpClose(*this);
    socket_ = std::exchange(other.socket_, kClosed);
    timeout_ms_ = other.timeout_ms_;
    buffer_ = std::move(other.buffer_);
    buffered_ = std::exchange(other.buffered_, 0);
    deadline_ = std::exchange(other.deadline_, std::nullopt);
    end_ = std::exchange(other.end_, StreamEnd::kOpen);
  }
  return *this;
}

TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms) {
  TcpConnection connection;
  // After a successful SocketSystemStart, SocketSystemEnd follows either on the failure path below
  // or in TcpClose.
  if (!SocketSystemStart()) return connection;
  uint32_t address = 0;
  intptr_t socket = kNoSocket;
  bool ok = SocketLookupIpv4(std::string(host.substr(0, kMaxHostLength)), &address);
  if (ok) {
    socket = SocketCreateStream();
    ok = socket != kNoSocket;
  }
  // Short-circuits: after a failed lookup or create, no option is set and no connect is tried.
  ok = ok && SocketSetNoLinger(socket) && SocketConnect(socket, address, port);
  if (!ok) {
    SocketClose(socket);
    SocketSystemEnd();
    return connection;
  }
  // The fields are set only after the connect succeeded, so every failure returns the default
  // connection, which is not open.
  connection.socket_ = socket;
  connection.timeout_ms_ = timeout_ms;
  connection.buffer_ = std::make_unique<char[]>(TcpConnection::kBufferSize);
  connection.buffered_ = 0;
  connection.end_ = StreamEnd::kOpen;
  return connection;
}

bool TcpSend(TcpConnection& connection, std::string_view text) {
  if (!connection.is_open()) return false;
  size_t done = 0;
  while (done < text.size()) {
    SocketWaitLimit limit;
    // Each chunk waits first; a deadline that has already come ends the send before any wait.
    if (!connection.NextWaitLimit(&limit) ||
        SocketWaitWritable(connection.socket_, limit) != SocketWaitResult::kReady) {
      return false;
    }
    // Capped at 2^30 bytes so the length fits the int that SocketSend takes; the loop sends the
    // rest.
    const size_t chunk = std::min<size_t>(text.size() - done, 1 << 30);
    int sent = SocketSend(connection.socket_, text.data() + done, static_cast<int>(chunk));
    // Zero or fewer bytes sent stops the send with only `done` bytes written.
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

std::string TcpReceive(TcpConnection& connection, int max_bytes) {
  std::string result = TcpConnection::ReceiveSome(connection, max_bytes);
  // ReceiveSome can return bytes together with kTimedOut or kClosed; any bytes given turn that
  // back into kOpen.
  if (!result.empty()) connection.end_ = StreamEnd::kOpen;
  return result;
}

StreamEnd TcpStreamEnd(const TcpConnection& connection) {
  return connection.is_open() ? connection.end_ : StreamEnd::kFailed;
}

void TcpSetDeadline(TcpConnection& connection, std::optional<TcpDeadline> deadline) {
  connection.deadline_ = deadline;
}

// The receive itself; every path that gives the empty text sets end_ (a
// result with bytes is marked kOpen by the caller).
std::string TcpConnection::ReceiveSome(TcpConnection& connection, int max_bytes) {
  if (!connection.is_open()) return std::string();
  // A negative max_bytes counts as 0; the call then returns the empty text before any socket read.
  const size_t wanted = static_cast<size_t>(std::max(max_bytes, 0));
  std::string result;
  bool short_read = false;
  char* buffer = connection.buffer_.get();
  for (;;) {
    // Hand out buffered bytes, oldest first; the rest moves to the start.
    const int take = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(connection.buffered_), wanted - result.size()));
    result.append(buffer, static_cast<size_t>(take));
    connection.buffered_ -= take;
    // Bytes left in the buffer mean the result is full: with 3000 buffered and 1000 wanted, 1000
    // are handed out and 2000 move to the front for the next call.
    if (connection.buffered_ > 0) {
      std::memmove(buffer, buffer + take, static_cast<size_t>(connection.buffered_));
      return result;
    }
    // A read shorter than the buffer means the socket had no more waiting, so the call returns
    // instead of waiting for more data.
    if (short_read || result.size() == wanted) return result;

    SocketWaitLimit limit;
    const SocketWaitResult ready = connection.NextWaitLimit(&limit)
                                       ? SocketWaitReadable(connection.socket_, limit)
                                       : SocketWaitResult::kTimedOut;
    switch (ready) {
      // A failed wait drops whatever the call had collected.
      case SocketWaitResult::kFailed: connection.end_ = StreamEnd::kFailed; return std::string();
      case SocketWaitResult::kTimedOut: connection.end_ = StreamEnd::kTimedOut; return result;
      case SocketWaitResult::kReady: break;
    }
    // The buffer is empty here, since buffered_ is 0 after the hand-out above, so the read may
    // fill all of it.
    int got = SocketReceive(connection.socket_, buffer, TcpConnection::kBufferSize);
    if (got < 0) {
      connection.end_ = StreamEnd::kFailed;
      return std::string();
    }
    if (got == 0) {
      connection.end_ = StreamEnd::kClosed;
      return result;
    }
    // Example: 1000 bytes arrive, 1000 < 65,536, so the next turn hands them out and returns
    // without another read.
    if (got < TcpConnection::kBufferSize) short_read = true;
    connection.buffered_ = got;
  }
}

void TcpClose(TcpConnection& connection) {
  if (!connection.is_open()) return;
  SocketClose(connection.socket_);
  SocketSystemEnd();
  connection.socket_ = TcpConnection::kClosed;
  // end_ is kept, but TcpStreamEnd reports kFailed for any connection that is not open.
  connection.buffer_.reset();
  connection.buffered_ = 0;
}

}  // namespace trawlfeed
