// Socket calls on Windows Sockets 2.0: gethostbyname for every host form,
// select for the waits, SO_DONTLINGER for a close that returns at once.
#include "base/os_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace trawlfeed {
namespace {

SOCKET Native(intptr_t socket) { return static_cast<SOCKET>(socket); }

// The limit as select takes it, with the microseconds kept under a second.
timeval ToTimeval(SocketWaitLimit limit) {
  timeval tv;
  // Carries the whole seconds out of the microseconds: 2 s and 1500000 µs become 3 s and 500000
  // µs.
  tv.tv_sec = limit.seconds + limit.microseconds / 1000000;
  tv.tv_usec = limit.microseconds % 1000000;
  return tv;
}

SocketWaitResult WaitFor(intptr_t socket, bool for_write, SocketWaitLimit limit) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Native(socket), &set);
  timeval tv = ToTimeval(limit);
  // Windows ignores select's first argument, so 0 is passed.
  int result =
      for_write ? select(0, nullptr, &set, nullptr, &tv) : select(0, &set, nullptr, nullptr, &tv);
  if (result == SOCKET_ERROR) return SocketWaitResult::kFailed;
  if (result == 0) return SocketWaitResult::kTimedOut;
  return SocketWaitResult::kReady;
}

}  // namespace

bool SocketSystemStart() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return false;
  // LOBYTE is the major version granted; a refusal still needs the cleanup that the successful
  // start requires.
  if (LOBYTE(data.wVersion) != 2) {
    WSACleanup();
    return false;
  }
  return true;
}

// Pairs with a SocketSystemStart that returned true.
void SocketSystemEnd() { WSACleanup(); }

bool SocketLookupIpv4(const std::string& host, uint32_t* address) {
  // gethostbyname takes both names and dotted addresses, and only the first IPv4 address listed is
  // used.
  const hostent* found = gethostbyname(host.c_str());
  if (found == nullptr || found->h_addrtype != AF_INET || found->h_length != 4 ||
      found->h_addr_list == nullptr || found->h_addr_list[0] == nullptr) {
    return false;
  }
  std::memcpy(address, found->h_addr_list[0], 4);
  return true;
}

intptr_t SocketCreateStream() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  return static_cast<intptr_t>(s);
}

bool SocketSetNoLinger(intptr_t socket) {
  BOOL one = TRUE;
  // SO_DONTLINGER set to TRUE makes closesocket return at once without lingering.
  return setsockopt(Native(socket), SOL_SOCKET, SO_DONTLINGER, reinterpret_cast<const char*>(&one),
                    sizeof one) == 0;
}

bool SocketConnect(intptr_t socket, uint32_t address, int port) {
  sockaddr_in target;
  std::memset(&target, 0, sizeof target);
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<u_short>(port));
  target.sin_addr.s_addr = address;
  // Unlike the POSIX version, an interrupted connect is not waited out here.
  return connect(Native(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
}

SocketWaitResult SocketWaitWritable(intptr_t socket, SocketWaitLimit limit) {
  return WaitFor(socket, true, limit);
}

SocketWaitResult SocketWaitReadable(intptr_t socket, SocketWaitLimit limit) {
  return WaitFor(socket, false, limit);
}

int SocketSend(intptr_t socket, const char* data, int size) {
  // Windows raises no SIGPIPE, so send needs no flag.
  int sent = send(Native(socket), data, size, 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

int SocketReceive(intptr_t socket, char* buffer, int size) {
  int got = recv(Native(socket), buffer, size, 0);
  return got == SOCKET_ERROR ? -1 : got;
}

void SocketClose(intptr_t socket) {
  if (socket == kNoSocket) return;
  closesocket(Native(socket));
}

}  // namespace trawlfeed
