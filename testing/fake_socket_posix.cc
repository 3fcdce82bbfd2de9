// Server-side socket calls of the fake feed service on POSIX systems.
#include "testing/fake_feed_service.h"
#include "testing/fake_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>

namespace trawlfeed {
namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

bool SetNonBlocking(int fd) {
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

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

bool FakeNetStart() { return true; }

void FakeNetEnd() {}

intptr_t FakeListen(int port, int* bound_port) {
  int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address = LocalAddress(port);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      !SetNonBlocking(fd) || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return kNoSocket;
  }
  *bound_port = ntohs(address.sin_port);
  return fd;
}

intptr_t FakeAccept(intptr_t listener) {
  for (;;) {
    int fd = accept(static_cast<int>(listener), nullptr, nullptr);
    if (fd >= 0) {
#ifdef SO_NOSIGPIPE
      int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
      if (SetNonBlocking(fd)) return fd;
      close(fd);
      return kNoSocket;
    }
    if (errno != EINTR) return kNoSocket;
  }
}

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
      return entries[1].revents != 0 ? FakeReady::kWake : FakeReady::kSocket;
    }
    if (errno != EINTR) return FakeReady::kFailed;
  }
}

int FakeSend(intptr_t socket, const char* data, int size) {
  for (;;) {
    ssize_t sent = send(static_cast<int>(socket), data, static_cast<size_t>(size), kSendFlags);
    if (sent >= 0) return static_cast<int>(sent);
    if (WouldBlock()) return kFakeWouldBlock;
    if (errno != EINTR) return -1;
  }
}

int FakeReceive(intptr_t socket, char* buffer, int size) {
  for (;;) {
    ssize_t got = recv(static_cast<int>(socket), buffer, static_cast<size_t>(size), 0);
    if (got >= 0) return static_cast<int>(got);
    if (WouldBlock()) return kFakeWouldBlock;
    if (errno != EINTR) return -1;
  }
}

void FakeAbort(intptr_t socket) {
  linger reset{};
  reset.l_onoff = 1;
  reset.l_linger = 0;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(static_cast<int>(socket));
}

void FakeClose(intptr_t socket) {
  if (socket != kNoSocket) close(static_cast<int>(socket));
}

bool FakeResetsLookLikeCloses() { return false; }

}  // namespace trawlfeed
