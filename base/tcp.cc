// The TCP client's buffer and flow logic; the socket calls themselves are
// in os_socket_*.cc.
#include "base/tcp.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace trawlfeed {
namespace {

constexpr size_t kMaxHostLength = 256;

}  // namespace

SocketWaitLimit TcpWaitLimit(int timeout_ms) {
  SocketWaitLimit limit;
  limit.seconds = timeout_ms / 1024;
  limit.microseconds = static_cast<long>(timeout_ms % 1024) * 1024;
  return limit;
}

TcpConnection::~TcpConnection() { TcpClose(*this); }

TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, kClosed)),
      timeout_ms_(other.timeout_ms_),
      buffer_(std::move(other.buffer_)),
      buffered_(std::exchange(other.buffered_, 0)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    TcpClose(*this);
    socket_ = std::exchange(other.socket_, kClosed);
    timeout_ms_ = other.timeout_ms_;
    buffer_ = std::move(other.buffer_);
    buffered_ = std::exchange(other.buffered_, 0);
  }
  return *this;
}

TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms) {
  TcpConnection connection;
  if (!SocketSystemStart()) return connection;
  uint32_t address = 0;
  intptr_t socket = kNoSocket;
  bool ok = SocketLookupIpv4(std::string(host.substr(0, kMaxHostLength)), &address);
  if (ok) {
    socket = SocketCreateStream();
    ok = socket != kNoSocket;
  }
  ok = ok && SocketSetNoLinger(socket) && SocketConnect(socket, address, port);
  if (!ok) {
    SocketClose(socket);
    SocketSystemEnd();
    return connection;
  }
  connection.socket_ = socket;
  connection.timeout_ms_ = timeout_ms;
  connection.buffer_ = std::make_unique<char[]>(TcpConnection::kBufferSize);
  connection.buffered_ = 0;
  return connection;
}

void TcpSend(TcpConnection& connection, std::string_view text) {
  if (!connection.is_open()) return;
  const SocketWaitLimit limit = TcpWaitLimit(connection.timeout_ms_);
  size_t done = 0;
  while (done < text.size()) {
    if (SocketWaitWritable(connection.socket_, limit) != SocketWaitResult::kReady) {
      return;
    }
    const size_t chunk = std::min<size_t>(text.size() - done, 1 << 30);
    int sent = SocketSend(connection.socket_, text.data() + done, static_cast<int>(chunk));
    if (sent <= 0) return;
    done += static_cast<size_t>(sent);
  }
}

std::string TcpReceive(TcpConnection& connection, int max_bytes) {
  if (!connection.is_open()) return std::string();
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
    if (connection.buffered_ > 0) {
      std::memmove(buffer, buffer + take, static_cast<size_t>(connection.buffered_));
      return result;
    }
    if (short_read || result.size() == wanted) return result;

    switch (SocketWaitReadable(connection.socket_, TcpWaitLimit(connection.timeout_ms_))) {
      case SocketWaitResult::kFailed: return std::string();
      case SocketWaitResult::kTimedOut: return result;
      case SocketWaitResult::kReady: break;
    }
    int got = SocketReceive(connection.socket_, buffer, TcpConnection::kBufferSize);
    if (got < 0) return std::string();
    if (got == 0) return result;
    if (got < TcpConnection::kBufferSize) short_read = true;
    connection.buffered_ = got;
  }
}

void TcpClose(TcpConnection& connection) {
  if (!connection.is_open()) return;
  SocketClose(connection.socket_);
  SocketSystemEnd();
  connection.socket_ = TcpConnection::kClosed;
  connection.buffer_.reset();
  connection.buffered_ = 0;
}

}  // namespace trawlfeed
