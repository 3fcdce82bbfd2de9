// Server-side socket calls of the fake feed service, behind one portable
// interface (fake_socket_posix.cc, fake_socket_win32.cc). Every socket made
// here is non-blocking; the service waits with FakeWait before each call.
// Sockets are opaque integers; kNoSocket (base/sys/os_socket.h) means none.
#ifndef TRAWLFEED_TESTING_FAKE_SOCKET_H_
#define TRAWLFEED_TESTING_FAKE_SOCKET_H_

#include <cstdint>

#include "base/sys/os_socket.h"

namespace trawlfeed {

// Result of FakeSend and FakeReceive when the call would have to wait.
inline constexpr int kFakeWouldBlock = -2;

// Starts (and ends) the system's socket layer for the service's own use;
// every true start is paired with one FakeNetEnd.
bool FakeNetStart();
void FakeNetEnd();

// A listening socket on 127.0.0.1 at `port` (0: one the system picks);
// its port in `bound_port`. kNoSocket on failure.
intptr_t FakeListen(int port, int* bound_port);

// A listening socket on the numeric address `address` ("127.0.0.1",
// "::1") at a port the system picks, with a queue of `backlog` connections
// not yet accepted (0: the least the system allows); its port in
// `bound_port`. kNoSocket on failure, e.g. where the machine has no such
// address.
intptr_t FakeListenOn(const char* address, int backlog, int* bound_port);

// The next pending connection of `listener`; kNoSocket when none waits.
intptr_t FakeAccept(intptr_t listener);

// A connection to 127.0.0.1:`port`, made blocking then set non-blocking;
// kNoSocket on failure.
intptr_t FakeConnectLocal(int port);

// Starts a connection to the numeric `address` at `port` and returns at
// once, the connect still under way; kNoSocket when it could not start.
intptr_t FakeConnectStart(const char* address, int port);

enum class FakeReady { kSocket, kWake, kTimedOut, kFailed };

// Waits until `socket` can be read (or written, with `for_write`) or `wake`
// can be read, at most `timeout_ms` (-1: no limit). Either socket may be
// kNoSocket. When both are ready, kWake wins. A closed or failed connection
// counts as ready.
FakeReady FakeWait(intptr_t socket, bool for_write, intptr_t wake, int timeout_ms);

// Count sent or received; 0 from FakeReceive when the peer closed;
// kFakeWouldBlock; -1 on error. Sending never raises a signal.
int FakeSend(intptr_t socket, const char* data, int size);
int FakeReceive(intptr_t socket, char* buffer, int size);

// Closes with a reset (linger on, time 0), dropping unsent data.
void FakeAbort(intptr_t socket);

// Closes normally; nothing happens for kNoSocket.
void FakeClose(intptr_t socket);

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_FAKE_SOCKET_H_
