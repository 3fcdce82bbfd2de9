// The system's socket calls that the TCP client needs, behind one portable
// interface; one implementation per system (os_socket_win32.cc,
// os_socket_posix.cc). A socket is an opaque integer (a file descriptor or
// a SOCKET). Nothing here prints; failures come back as results. The calls
// block; SocketSend never raises a signal for a connection the peer closed.
#ifndef TRAWLFEED_BASE_OS_SOCKET_H_
#define TRAWLFEED_BASE_OS_SOCKET_H_

#include <cstdint>
#include <string>

namespace trawlfeed {

inline constexpr intptr_t kNoSocket = -1;

// The longest wait of one SocketWait* call: whole seconds plus
// microseconds. The microsecond part may exceed one second; the platform
// code carries the excess into the seconds, keeping the same duration.
struct SocketWaitLimit {
  long seconds = 0;
  long microseconds = 0;
};

enum class SocketWaitResult { kReady, kTimedOut, kFailed };

// Starts the system's socket layer for one connection (on Windows
// WSAStartup asking for version 2.0; false when that fails or grants a major
// version other than 2, in which case nothing is left to end). Every start
// that returned true is paired with exactly one SocketSystemEnd.
bool SocketSystemStart();
void SocketSystemEnd();

// The first IPv4 address that the lookup of `host` gives, in network byte
// order, in `address`. A dotted address goes the same way as a name. False
// when the lookup gives no IPv4 address.
bool SocketLookupIpv4(const std::string& host, uint32_t* address);

// A new TCP stream socket (IPv4); kNoSocket on failure.
intptr_t SocketCreateStream();

// Makes closing the socket return at once, without lingering on unsent
// data. False on failure.
bool SocketSetNoLinger(intptr_t socket);

// Connects, blocking for as long as the system's own attempt lasts.
// `address` is in network byte order, `port` in host order. False on
// failure.
bool SocketConnect(intptr_t socket, uint32_t address, int port);

// Waits until the socket can be written (or read) without blocking, at most
// `limit`.
SocketWaitResult SocketWaitWritable(intptr_t socket, SocketWaitLimit limit);
SocketWaitResult SocketWaitReadable(intptr_t socket, SocketWaitLimit limit);

// Writes up to `size` bytes; the count the system accepted, -1 on error.
int SocketSend(intptr_t socket, const char* data, int size);

// Reads up to `size` bytes; the count read, 0 when the peer has closed the
// connection, -1 on error.
int SocketReceive(intptr_t socket, char* buffer, int size);

// Closes the socket; nothing happens for kNoSocket.
void SocketClose(intptr_t socket);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_OS_SOCKET_H_
