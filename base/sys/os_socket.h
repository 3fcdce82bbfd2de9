// The system's socket calls that the TCP client needs, behind one portable
// interface; one implementation per system (os_socket_win32.cc,
// os_socket_posix.cc). A socket is an opaque integer (a file descriptor or
// a SOCKET), an address opaque bytes. Nothing here prints; failures come
// back as results. Sends and receives block; a connect is started without
// blocking and its outcome awaited. SocketSend never raises a signal for a
// connection the peer closed.
#ifndef TRAWLFEED_BASE_SYS_OS_SOCKET_H_
#define TRAWLFEED_BASE_SYS_OS_SOCKET_H_

#include <cstdint>
#include <string>
#include <vector>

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

// One address to connect to, port included: the system's own socket
// address (IPv4 or IPv6), kept as its bytes. Only the platform code reads
// them; SocketLookup makes them.
struct SocketAddress {
  std::string bytes;
};

// Starts the system's socket layer, once per process (on Windows
// WSAStartup asking for version 2.0). True when it runs: the first call's
// result, given again by every later call. It stays up until the process
// ends. (os_socket.cc)
bool SocketSystemStart();

// Every address, IPv6 and IPv4, that the lookup of `host` gives for a
// stream connection (getaddrinfo, any family), in the resolver's order,
// each with `port` (host order), in `addresses` (replaced). A name, a dotted
// IPv4 address and an IPv6 address without brackets ("::1") all go this
// way. False, with `addresses` empty, when the lookup fails or gives no
// IPv4 or IPv6 address. (os_socket.cc)
bool SocketLookup(const std::string& host, int port, std::vector<SocketAddress>* addresses);

// The system's half of the two above, one per system.

// Starts the socket layer; false when that fails (nothing is left to end).
bool SocketSystemStartOnce();

// The socket addresses that the system's lookup of `host` gives for a
// stream connection, of any family and port, in its order (appended to
// `found`); false when the lookup fails.
bool SocketResolve(const std::string& host, std::vector<SocketAddress>* found);

// Sets the port of `address` (host order); false, leaving it as it was,
// when it is no IPv4 or IPv6 address.
bool SocketAddressSetPort(SocketAddress* address, int port);

// A new TCP stream socket of the address's family; kNoSocket on failure.
intptr_t SocketCreateStream(const SocketAddress& address);

// Makes closing the socket return at once, without lingering on unsent
// data. False on failure.
bool SocketSetNoLinger(intptr_t socket);

enum class SocketConnectStatus { kConnected, kPending, kFailed };

// Makes the socket non-blocking and starts connecting it to `address`.
// kConnected when the connection was made at once, kPending when its
// outcome has to be awaited with SocketWaitConnected, kFailed when it was
// refused at once or the call failed. The socket stays non-blocking until
// SocketSetBlocking.
SocketConnectStatus SocketStartConnect(intptr_t socket, const SocketAddress& address);

// Waits for a pending connect to end, at most `limit`: kReady when it
// connected, kFailed when it was refused, unreachable, or the wait failed,
// kTimedOut when it is still pending.
SocketWaitResult SocketWaitConnected(intptr_t socket, SocketWaitLimit limit);

// Puts the socket back in blocking mode after its connect. False on
// failure.
bool SocketSetBlocking(intptr_t socket);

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

#endif  // TRAWLFEED_BASE_SYS_OS_SOCKET_H_
