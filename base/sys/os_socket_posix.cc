// Socket calls on POSIX systems: getaddrinfo for IPv6 and IPv4 addresses,
// poll for the waits and for a connect's outcome, interrupted calls
// retried, no SIGPIPE on a closed connection.
#include "base/sys/os_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/sys/os_socket_addresses.h"

namespace trawlfeed {
namespace {

using socket_addresses::ToNative;

using SocketLength = socket_addresses::Length;

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

// Waits for `events` on the socket for at most `limit`, the remaining time
// taken again after an interrupting signal.
SocketWaitResult WaitFor(intptr_t socket, short events, SocketWaitLimit limit) {
  using Clock = std::chrono::steady_clock;
  const auto total =
      std::chrono::seconds(limit.seconds) + std::chrono::microseconds(limit.microseconds);
  const Clock::time_point deadline = Clock::now() + total;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd entry{};
    entry.fd = static_cast<int>(socket);
    entry.events = events;
    int result = poll(&entry, 1, static_cast<int>(left.count()));
    if (result > 0) return SocketWaitResult::kReady;
    if (result == 0) return SocketWaitResult::kTimedOut;
    if (errno != EINTR) return SocketWaitResult::kFailed;
  }
}

bool SetNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool SocketSystemStartOnce() { return true; }

bool SocketResolve(const std::string& host, std::vector<SocketAddress>* found) {
  return socket_addresses::Resolve(host, found);
}

bool SocketAddressSetPort(SocketAddress* address, int port) {
  return socket_addresses::SetPort(address, port);
}

intptr_t SocketCreateStream(const SocketAddress& address) {
  sockaddr_storage target;
  socklen_t size = 0;
  if (!ToNative(address, &target, &size)) return kNoSocket;
  int fd = socket(target.ss_family, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  // The viewer launch starts other programs; they must not inherit this.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
#ifdef SO_NOSIGPIPE
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return fd;
}

bool SocketSetNoLinger(intptr_t socket) {
  linger off{};
  off.l_onoff = 0;
  off.l_linger = 0;
  return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &off, sizeof off) == 0;
}

SocketConnectStatus SocketStartConnect(intptr_t socket, const SocketAddress& address) {
  sockaddr_storage target;
  socklen_t size = 0;
  const int fd = static_cast<int>(socket);
  if (!ToNative(address, &target, &size) || !SetNonBlocking(fd, true)) {
    return SocketConnectStatus::kFailed;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&target), size) == 0) {
    return SocketConnectStatus::kConnected;
  }
  // An interrupted connect goes on in the background, as a pending one.
  if (errno == EINPROGRESS || errno == EINTR) return SocketConnectStatus::kPending;
  return SocketConnectStatus::kFailed;
}

SocketWaitResult SocketWaitConnected(intptr_t socket, SocketWaitLimit limit) {
  // A connect that ended either way makes the socket writable; SO_ERROR
  // tells which way.
  const SocketWaitResult ready = WaitFor(socket, POLLOUT, limit);
  if (ready != SocketWaitResult::kReady) return ready;
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
      error != 0) {
    return SocketWaitResult::kFailed;
  }
  return SocketWaitResult::kReady;
}

bool SocketSetBlocking(intptr_t socket) { return SetNonBlocking(static_cast<int>(socket), false); }

SocketWaitResult SocketWaitWritable(intptr_t socket, SocketWaitLimit limit) {
  return WaitFor(socket, POLLOUT, limit);
}

SocketWaitResult SocketWaitReadable(intptr_t socket, SocketWaitLimit limit) {
  return WaitFor(socket, POLLIN, limit);
}

int SocketSend(intptr_t socket, const char* data, int size) {
  for (;;) {
    ssize_t sent = send(static_cast<int>(socket), data, static_cast<size_t>(size), kSendFlags);
    if (sent >= 0) return static_cast<int>(sent);
    if (errno != EINTR) return -1;
  }
}

int SocketReceive(intptr_t socket, char* buffer, int size) {
  for (;;) {
    ssize_t got = recv(static_cast<int>(socket), buffer, static_cast<size_t>(size), 0);
    if (got >= 0) return static_cast<int>(got);
    if (errno != EINTR) return -1;
  }
}

void SocketClose(intptr_t socket) {
  if (socket == kNoSocket) return;
  // After close the descriptor is gone even when close reports EINTR.
  close(static_cast<int>(socket));
}

}  // namespace trawlfeed
