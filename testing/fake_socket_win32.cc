// Server-side socket calls of the fake feed service on Windows Sockets.
#include "testing/fake_feed_service.h"
#include "testing/fake_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace trawlfeed {
namespace {

// SOCKET is an unsigned integer handle; the service carries it as intptr_t.
SOCKET Native(intptr_t socket) { return static_cast<SOCKET>(socket); }

// A nonzero FIONBIO argument turns on nonblocking mode; nothing here corresponds to close-on-exec.
bool SetNonBlocking(SOCKET s) {
  u_long one = 1;
  return ioctlsocket(s, FIONBIO, &one) == 0;
}

// The structure is zeroed first because sin_zero and padding must not hold garbage.
sockaddr_in LocalAddress(int port) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The numeric `address` at `port`; false when it is not one.
bool NumericAddress(const char* address, int port, sockaddr_storage* target, int* size) {
  // Only AI_NUMERICHOST is set; the service string always comes from std::to_string and so is
  // digits only.
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // On failure there is no list to free. Only the first result is used.
  if (getaddrinfo(address, service.c_str(), &hints, &found) != 0) return false;
  // An address longer than sockaddr_storage is refused rather than copied past `target`; the list
  // is freed on both paths.
  const bool ok = found->ai_addrlen <= sizeof *target;
  if (ok) {
    std::memcpy(target, found->ai_addr, found->ai_addrlen);
    *size = static_cast<int>(found->ai_addrlen);
  }
  freeaddrinfo(found);
  return ok;
}

}  // namespace

// No other Winsock call works before WSAStartup succeeds; version 2.2 is requested. Each
// successful start must be matched by one FakeNetEnd.
bool FakeNetStart() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  return true;
}

void FakeNetEnd() { WSACleanup(); }

// Same steps as on POSIX, but without SO_REUSEADDR, which on Winsock would let another socket bind
// a port already in use.
intptr_t FakeListen(int port, int* bound_port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address = LocalAddress(port);
  int size = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 16) != 0 ||
      !SetNonBlocking(s) || getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  *bound_port = ntohs(address.sin_port);
  return static_cast<intptr_t>(s);
}

// The system picks the port; the socket family follows the parsed address.
intptr_t FakeListenOn(const char* address, int backlog, int* bound_port) {
  sockaddr_storage target;
  int size = 0;
  if (!NumericAddress(address, 0, &target, &size)) return kNoSocket;
  SOCKET s = socket(target.ss_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_storage bound;
  int bound_size = sizeof bound;
  if (bind(s, reinterpret_cast<sockaddr*>(&target), size) != 0 || listen(s, backlog) != 0 ||
      !SetNonBlocking(s) || getsockname(s, reinterpret_cast<sockaddr*>(&bound), &bound_size) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  *bound_port =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return static_cast<intptr_t>(s);
}

// With no pending connection, the nonblocking listener fails with WSAEWOULDBLOCK, which returns
// kNoSocket like any other error.
intptr_t FakeAccept(intptr_t listener) {
  SOCKET s = accept(Native(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  if (!SetNonBlocking(s)) {
    closesocket(s);
    return kNoSocket;
  }
  return static_cast<intptr_t>(s);
}

// The connect runs while the socket is still blocking; nonblocking mode is turned on only once it
// has connected.
intptr_t FakeConnectLocal(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address = LocalAddress(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !SetNonBlocking(s)) {
    closesocket(s);
    return kNoSocket;
  }
  return static_cast<intptr_t>(s);
}

// Winsock reports a started nonblocking connect as WSAEWOULDBLOCK rather than EINPROGRESS; the
// result is learned by waiting with FakeWait.
intptr_t FakeConnectStart(const char* address, int port) {
  sockaddr_storage target;
  int size = 0;
  if (!NumericAddress(address, port, &target, &size)) return kNoSocket;
  SOCKET s = socket(target.ss_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  if (!SetNonBlocking(s) || (connect(s, reinterpret_cast<sockaddr*>(&target), size) != 0 &&
                             WSAGetLastError() != WSAEWOULDBLOCK)) {
    closesocket(s);
    return kNoSocket;
  }
  return static_cast<intptr_t>(s);
}

// Winsock ignores the first argument of select.
FakeReady FakeWait(intptr_t socket, bool for_write, intptr_t wake, int timeout_ms) {
  fd_set reads;
  fd_set writes;
  fd_set errors;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&errors);
  // Winsock signals a failed nonblocking connect in the error set, not the write set, so the
  // socket is watched there too.
  if (socket != kNoSocket) {
    FD_SET(Native(socket), for_write ? &writes : &reads);
    // A connect or send that failed shows in the error set.
    FD_SET(Native(socket), &errors);
  }
  if (wake != kNoSocket) FD_SET(Native(wake), &reads);
  timeval tv;
  // For example, 2500 ms becomes 2 s and 500000 µs; a negative timeout passes a null pointer, so
  // select waits without limit.
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  int result = select(0, &reads, &writes, &errors, timeout_ms < 0 ? nullptr : &tv);
  if (result == SOCKET_ERROR) return FakeReady::kFailed;
  if (result == 0) return FakeReady::kTimedOut;
  // When both are ready, the wake wins; readiness in the error set is reported as kSocket.
  if (wake != kNoSocket && FD_ISSET(Native(wake), &reads)) return FakeReady::kWake;
  return FakeReady::kSocket;
}

// Winsock raises no SIGPIPE, so no flags are needed; returns the bytes sent, kFakeWouldBlock, or
// -1.
int FakeSend(intptr_t socket, const char* data, int size) {
  int sent = send(Native(socket), data, size, 0);
  if (sent != SOCKET_ERROR) return sent;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kFakeWouldBlock : -1;
}

// 0 means the client ended the stream.
int FakeReceive(intptr_t socket, char* buffer, int size) {
  int got = recv(Native(socket), buffer, size, 0);
  if (got != SOCKET_ERROR) return got;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kFakeWouldBlock : -1;
}

// A zero linger time makes closesocket send a reset instead of a normal close; Winsock takes the
// option as a char pointer.
void FakeAbort(intptr_t socket) {
  linger reset;
  reset.l_onoff = 1;
  reset.l_linger = 0;
  setsockopt(Native(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
             sizeof reset);
  closesocket(Native(socket));
}

// kNoSocket is ignored, so callers can close without checking.
void FakeClose(intptr_t socket) {
  if (socket != kNoSocket) closesocket(Native(socket));
}

bool FakeResetsLookLikeCloses() {
  // Wine's ntdll exports wine_get_version; Windows' does not. Wine gives a
  // reset to recv as the end of the stream, with no error.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Missing ntdll or a missing export means the process is not under Wine, and the result is
  // false.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace trawlfeed
