// Server-side socket calls of the fake feed service on POSIX systems.
#include "testing/fake_feed_service.h"
#include "testing/fake_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

namespace trawlfeed {
namespace {

#ifdef MSG_NOSIGNAL
// With MSG_NOSIGNAL, sending to a peer that has closed or reset the connection returns an error
// (EPIPE) instead of raising SIGPIPE, which by default would end the whole test process.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
// Without the flag nothing is passed to send; FakeAccept sets SO_NOSIGPIPE on each accepted socket
// where that option exists instead.
constexpr int kSendFlags = 0;
#endif

// Makes `fd` nonblocking and close-on-exec. The && chain stops at the first fcntl that fails and
// returns false, leaving the later flags unset.
bool SetNonBlocking(int fd) {
  // The status flags are read first so that O_NONBLOCK is added to them rather than replacing
  // them.
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

sockaddr_in LocalAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads errno, so it must be called right after the failing call; both codes are checked because
// they may be distinct values.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// The numeric `address` at `port`; false when it is not one.
bool NumericAddress(const char* address, int port, sockaddr_storage* target, socklen_t* size) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // On failure there is no list to free. Only the first result is used.
  if (getaddrinfo(address, service.c_str(), &hints, &found) != 0) return false;
  // An address longer than sockaddr_storage is refused rather than copied past `target`; the list
  // is freed on both paths.
  const bool ok = found->ai_addrlen <= sizeof *target;
  if (ok) {
    std::memcpy(target, found->ai_addr, found->ai_addrlen);
    *size = found->ai_addrlen;
  }
  freeaddrinfo(found);
  return ok;
}

}  // namespace

// POSIX sockets need no process-wide setup, so starting always succeeds and ending does nothing.
bool FakeNetStart() { return true; }

void FakeNetEnd() {}

intptr_t FakeListen(int port, int* bound_port) {
  int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  int one = 1;
  // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT; a failure
  // here is ignored.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address = LocalAddress(port);
  socklen_t size = sizeof address;
  // getsockname comes last to read back the port that bind chose when `port` was 0; any failed
  // step closes the descriptor so it does not leak.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      !SetNonBlocking(fd) || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return kNoSocket;
  }
  *bound_port = ntohs(address.sin_port);
  return fd;
}

// Port 0 is always passed, so the system picks the port; the socket family follows the parsed
// address, so "::1" gets an AF_INET6 socket.
intptr_t FakeListenOn(const char* address, int backlog, int* bound_port) {
  sockaddr_storage target{};
  socklen_t size = 0;
  if (!NumericAddress(address, 0, &target, &size)) return kNoSocket;
  int fd = socket(target.ss_family, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  // The bound address is read into separate storage, and the port is taken from whichever
  // structure matches its family.
  sockaddr_storage bound{};
  socklen_t bound_size = sizeof bound;
  if (bind(fd, reinterpret_cast<sockaddr*>(&target), size) != 0 || listen(fd, backlog) != 0 ||
      !SetNonBlocking(fd) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_size) != 0) {
    close(fd);
    return kNoSocket;
  }
  *bound_port =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

// On the nonblocking listener, an empty queue fails with EAGAIN and returns kNoSocket like any
// other error; only EINTR is retried.
intptr_t FakeAccept(intptr_t listener) {
  for (;;) {
    int fd = accept(static_cast<int>(listener), nullptr, nullptr);
    if (fd >= 0) {
#ifdef SO_NOSIGPIPE
      int one = 1;
      // Covers platforms without MSG_NOSIGNAL; a failure here is ignored.
      setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
      // The accepted socket is set up on its own; if that fails it is closed rather than returned
      // half configured.
      if (SetNonBlocking(fd)) return fd;
      close(fd);
      return kNoSocket;
    }
    if (errno != EINTR) return kNoSocket;
  }
}

// The connect runs while the socket is still blocking, so the caller gets either a connected
// socket or kNoSocket.
intptr_t FakeConnectLocal(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  sockaddr_in address = LocalAddress(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !SetNonBlocking(fd)) {
    close(fd);
    return kNoSocket;
  }
  return fd;
}

// The socket is made nonblocking before connect, so connect usually fails with EINPROGRESS, which
// counts as started; the caller learns the outcome by waiting for writability with FakeWait.
intptr_t FakeConnectStart(const char* address, int port) {
  sockaddr_storage target{};
  socklen_t size = 0;
  if (!NumericAddress(address, port, &target, &size)) return kNoSocket;
  int fd = socket(target.ss_family, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  if (!SetNonBlocking(fd) ||
      (connect(fd, reinterpret_cast<sockaddr*>(&target), size) != 0 && errno != EINPROGRESS)) {
    close(fd);
    return kNoSocket;
  }
  return fd;
}

// A kNoSocket on either side becomes -1, which poll skips. A negative `timeout_ms` waits without
// limit.
FakeReady FakeWait(intptr_t socket, bool for_write, intptr_t wake, int timeout_ms) {
  pollfd entries[2] = {};
  entries[0].fd = socket == kNoSocket ? -1 : static_cast<int>(socket);
  entries[0].events = for_write ? POLLOUT : POLLIN;
  entries[1].fd = wake == kNoSocket ? -1 : static_cast<int>(wake);
  entries[1].events = POLLIN;
  // An interrupted wait starts over; the fake's limits need no precision.
  for (;;) {
    int result = poll(entries, 2, timeout_ms);
    if (result == 0) return FakeReady::kTimedOut;
    if (result > 0) {
      // When both are ready, the wake wins. Error or hangup flags on the socket also count as
      // kSocket, so the send or receive that follows reports them.
      return entries[1].revents != 0 ? FakeReady::kWake : FakeReady::kSocket;
    }
    if (errno != EINTR) return FakeReady::kFailed;
  }
}

// May send fewer than `size` bytes; returns kFakeWouldBlock when the send buffer is full and -1 on
// other errors.
int FakeSend(intptr_t socket, const char* data, int size) {
  for (;;) {
    ssize_t sent = send(static_cast<int>(socket), data, static_cast<size_t>(size), kSendFlags);
    if (sent >= 0) return static_cast<int>(sent);
    if (WouldBlock()) return kFakeWouldBlock;
    if (errno != EINTR) return -1;
  }
}

// 0 means the client ended the stream; kFakeWouldBlock means nothing has arrived yet.
int FakeReceive(intptr_t socket, char* buffer, int size) {
  for (;;) {
    ssize_t got = recv(static_cast<int>(socket), buffer, static_cast<size_t>(size), 0);
    if (got >= 0) return static_cast<int>(got);
    if (WouldBlock()) return kFakeWouldBlock;
    if (errno != EINTR) return -1;
  }
}

// A zero linger time makes close drop unsent data and send a reset instead of a normal close, so
// the client sees the connection reset.
void FakeAbort(intptr_t socket) {
  linger reset{};
  reset.l_onoff = 1;
  reset.l_linger = 0;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(static_cast<int>(socket));
}

// kNoSocket is ignored, so callers can close without checking.
void FakeClose(intptr_t socket) {
  if (socket != kNoSocket) close(static_cast<int>(socket));
}

// Here a reset arrives as an error from recv, not as the end of the stream.
bool FakeResetsLookLikeCloses() { return false; }

}  // namespace trawlfeed
