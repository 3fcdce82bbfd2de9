// Socket calls on Windows Sockets 2.0: getaddrinfo for IPv6 and IPv4
// addresses, select for the waits and for a connect's outcome,
// SO_DONTLINGER for a close that returns at once.
#include "base/sys/os_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sys/os_socket_addresses.h"

namespace trawlfeed {
namespace {

using socket_addresses::ToNative;

using SocketLength = socket_addresses::Length;

// Windows Sockets implementation of the portable socket interface in os_socket.h.
// SocketSystemStartOnce must have started Winsock before any other call here works. Address lookup
// and port setting go to the helpers shared with POSIX, and every call that needs a native address
// rebuilds it from the bytes with ToNative. A connect first switches the socket to non-blocking
// with ioctlsocket, then is awaited with select on the write and error sets, and SocketSetBlocking
// puts it back. Waits, sends and receives are single calls with no retry.
SOCKET Native(intptr_t socket) { return static_cast<SOCKET>(socket); }

// The limit as select takes it, with the microseconds kept under a second.
timeval ToTimeval(SocketWaitLimit limit) {
  timeval tv;
  // Carries whole seconds out of the microseconds: seconds 1 and microseconds 2500000 give tv_sec
  // 3 and tv_usec 500000.
  tv.tv_sec = limit.seconds + limit.microseconds / 1000000;
  tv.tv_usec = limit.microseconds % 1000000;
  return tv;
}

// Windows ignores select's first argument, so 0 is passed; a positive result means the one socket
// in the set is ready.
SocketWaitResult WaitFor(intptr_t socket, bool for_write, SocketWaitLimit limit) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(Native(socket), &set);
  timeval tv = ToTimeval(limit);
  int result =
      for_write ? select(0, nullptr, &set, nullptr, &tv) : select(0, &set, nullptr, nullptr, &tv);
  if (result == SOCKET_ERROR) return SocketWaitResult::kFailed;
  if (result == 0) return SocketWaitResult::kTimedOut;
  return SocketWaitResult::kReady;
}

bool SetNonBlocking(intptr_t socket, bool on) {
  // A nonzero mode makes calls on the socket return at once instead of blocking; zero restores
  // blocking.
  u_long mode = on ? 1 : 0;
  return ioctlsocket(Native(socket), FIONBIO, &mode) == 0;
}

}  // namespace

bool SocketSystemStartOnce() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return false;
  // The low byte of wVersion is the major version granted; when it is not 2, WSACleanup undoes the
  // start so that nothing is left to end on a false result.
  if (LOBYTE(data.wVersion) != 2) {
    WSACleanup();
    return false;
  }
  return true;
}

bool SocketResolve(const std::string& host, std::vector<SocketAddress>* found) {
  return socket_addresses::Resolve(host, found);
}

bool SocketAddressSetPort(SocketAddress* address, int port) {
  return socket_addresses::SetPort(address, port);
}

intptr_t SocketCreateStream(const SocketAddress& address) {
  sockaddr_storage target;
  int size = 0;
  if (!ToNative(address, &target, &size)) return kNoSocket;
  SOCKET s = socket(target.ss_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  return static_cast<intptr_t>(s);
}

bool SocketSetNoLinger(intptr_t socket) {
  // TRUE turns lingering off, so closesocket returns without waiting for unsent data.
  BOOL one = TRUE;
  return setsockopt(Native(socket), SOL_SOCKET, SO_DONTLINGER, reinterpret_cast<const char*>(&one),
                    sizeof one) == 0;
}

SocketConnectStatus SocketStartConnect(intptr_t socket, const SocketAddress& address) {
  sockaddr_storage target;
  int size = 0;
  if (!ToNative(address, &target, &size) || !SetNonBlocking(socket, true)) {
    return SocketConnectStatus::kFailed;
  }
  if (connect(Native(socket), reinterpret_cast<const sockaddr*>(&target), size) == 0) {
    return SocketConnectStatus::kConnected;
  }
  // A non-blocking connect that is under way reports WSAEWOULDBLOCK; every other error counts as
  // an immediate failure.
  return WSAGetLastError() == WSAEWOULDBLOCK ? SocketConnectStatus::kPending
                                             : SocketConnectStatus::kFailed;
}

SocketWaitResult SocketWaitConnected(intptr_t socket, SocketWaitLimit limit) {
  // A connect that succeeded makes the socket writable; one that failed
  // puts it in the error set. SO_ERROR is asked as well, whichever set it
  // came in.
  fd_set writes;
  fd_set errors;
  FD_ZERO(&writes);
  FD_ZERO(&errors);
  FD_SET(Native(socket), &writes);
  FD_SET(Native(socket), &errors);
  timeval tv = ToTimeval(limit);
  const int result = select(0, nullptr, &writes, &errors, &tv);
  if (result == SOCKET_ERROR) return SocketWaitResult::kFailed;
  if (result == 0) return SocketWaitResult::kTimedOut;
  // A socket in the error set is reported as failed at once; SO_ERROR is read only for one that
  // came back writable.
  if (FD_ISSET(Native(socket), &errors)) return SocketWaitResult::kFailed;
  int error = 0;
  int size = sizeof error;
  if (getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
          0 ||
      error != 0) {
    return SocketWaitResult::kFailed;
  }
  return SocketWaitResult::kReady;
}

bool SocketSetBlocking(intptr_t socket) { return SetNonBlocking(socket, false); }

SocketWaitResult SocketWaitWritable(intptr_t socket, SocketWaitLimit limit) {
  return WaitFor(socket, true, limit);
}

SocketWaitResult SocketWaitReadable(intptr_t socket, SocketWaitLimit limit) {
  return WaitFor(socket, false, limit);
}

int SocketSend(intptr_t socket, const char* data, int size) {
  // A single send: the caller must send the rest after a short count.
  int sent = send(Native(socket), data, size, 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

int SocketReceive(intptr_t socket, char* buffer, int size) {
  // A result of 0 means the peer closed the connection and passes through unchanged.
  int got = recv(Native(socket), buffer, size, 0);
  return got == SOCKET_ERROR ? -1 : got;
}

void SocketClose(intptr_t socket) {
  // SocketCreateStream turns INVALID_SOCKET into kNoSocket, so a failed creation is closed as a
  // no-op.
  if (socket == kNoSocket) return;
  closesocket(Native(socket));
}

}  // namespace trawlfeed
