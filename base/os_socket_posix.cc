// Socket calls on POSIX systems: getaddrinfo for IPv4 names, poll for the
// waits, interrupted calls retried, no SIGPIPE on a closed connection.
#include "base/os_socket.h"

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

namespace trawlfeed {
namespace {

#ifdef MSG_NOSIGNAL
// With MSG_NOSIGNAL, a send to a connection the peer closed fails with an error instead of raising
// SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
// Without the flag, the SO_NOSIGPIPE option set at creation (where defined) keeps send from
// raising the signal.
constexpr int kSendFlags = 0;
#endif

// Waits for `events` on the socket for at most `limit`, the remaining time
// taken again after an interrupting signal.
SocketWaitResult WaitFor(intptr_t socket, short events, SocketWaitLimit limit) {
  using Clock = std::chrono::steady_clock;
  // Adding the two durations carries any microseconds beyond one second into the total by itself.
  const auto total =
      std::chrono::seconds(limit.seconds) + std::chrono::microseconds(limit.microseconds);
  const Clock::time_point deadline = Clock::now() + total;
  for (;;) {
    // Rounding up means 0.4 ms still left becomes a 1 ms wait, so the wait never reports a timeout
    // before the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // Once the deadline has passed, a 0 ms poll checks the socket once without waiting.
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    pollfd entry{};
    entry.fd = static_cast<int>(socket);
    entry.events = events;
    int result = poll(&entry, 1, static_cast<int>(left.count()));
    // poll also reports an error or hang-up as an event, so kReady can mean the next send or
    // receive will fail.
    if (result > 0) return SocketWaitResult::kReady;
    if (result == 0) return SocketWaitResult::kTimedOut;
    // An interrupting signal loops back, and the remaining time is taken again from the same
    // deadline.
    if (errno != EINTR) return SocketWaitResult::kFailed;
  }
}

}  // namespace

// POSIX has no socket layer to start or end, so the start always succeeds.
bool SocketSystemStart() { return true; }

void SocketSystemEnd() {}

bool SocketLookupIpv4(const std::string& host, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  // The hints limit results to IPv4 TCP, and a dotted address is read as a numeric host.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      sockaddr_in ipv4;
      // Copying the bytes, rather than casting the pointer, reads the address without aliasing the
      // library's storage.
      std::memcpy(&ipv4, entry->ai_addr, sizeof ipv4);
      *address = ipv4.sin_addr.s_addr;
      ok = true;
      break;
    }
  }
  freeaddrinfo(found);
  return ok;
}

intptr_t SocketCreateStream() {
  int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  // The viewer launch starts other programs; they must not inherit this.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
#ifdef SO_NOSIGPIPE
  int one = 1;
  // A failure to set the option is ignored.
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  return fd;
}

bool SocketSetNoLinger(intptr_t socket) {
  linger off{};
  // Lingering off makes close return at once and leaves unsent data to the system.
  off.l_onoff = 0;
  off.l_linger = 0;
  return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &off, sizeof off) == 0;
}

bool SocketConnect(intptr_t socket, uint32_t address, int port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  target.sin_addr.s_addr = address;
  int fd = static_cast<int>(socket);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
    return true;
  }
  // Any failure other than an interrupt is final.
  if (errno != EINTR) return false;
  // An interrupted connect goes on in the background: wait for its outcome.
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLOUT;
  int result;
  do {
    // Waits without time limit for the background connect to finish.
    result = poll(&entry, 1, -1);
  } while (result < 0 && errno == EINTR);
  if (result <= 0) return false;
  int error = 0;
  socklen_t size = sizeof error;
  // SO_ERROR holds the background connect's outcome; 0 means it connected.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

SocketWaitResult SocketWaitWritable(intptr_t socket, SocketWaitLimit limit) {
  return WaitFor(socket, POLLOUT, limit);
}

SocketWaitResult SocketWaitReadable(intptr_t socket, SocketWaitLimit limit) {
  return WaitFor(socket, POLLIN, limit);
}

int SocketSend(intptr_t socket, const char* data, int size) {
  for (;;) {
    ssize_t sent = send(static_cast<int>(socket), data, static_cast<size_t>(size), kSendFlags);
    // A partial count is returned as it is, so the caller must send the rest.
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
