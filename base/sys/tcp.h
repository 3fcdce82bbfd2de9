// A small blocking TCP client: open a connection to a named host and port,
// write texts, read texts of bounded size with a time limit, close. Every
// wait, the connect's included, ends at the time limit, at an optional
// deadline, and at once when an optional interrupt check says so. Nothing
// raises: an open that fails leaves a connection that is not open, on which
// sends do nothing and receives give the empty text; TcpOpenFailureOf tells
// why the open failed and TcpStreamEnd how the last receive ended.
#ifndef TRAWLFEED_BASE_SYS_TCP_H_
#define TRAWLFEED_BASE_SYS_TCP_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys/clock.h"
#include "base/sys/os_socket.h"

namespace trawlfeed {

// The limit of every wait of a connection with timeout `timeout_ms`: whole
// seconds = timeout_ms / 1024, microseconds = (timeout_ms % 1024) * 1024.
// 5500 ms gives 5 s and 389,120 us, about 5.39 s. Why 1024 and not 1000:
// the program's waits have always been timed so (a shift by 10 bits and a
// mask of 10, counting 1024 ms to a second), and each timeout keeps the
// length its users know (5500 ms: about 5.39 s); a split by 1000 would
// make every wait about 2.4% longer than it has always been.
SocketWaitLimit TcpWaitLimit(int timeout_ms);

// A point in time after which no wait of a connection goes on.
using TcpDeadline = SteadyTime;

// Asked while a connection waits: true means stop now (the user asked to
// end, say). It is called before each wait of the connection and then at
// least once a second while the wait lasts; it should return quickly.
using TcpInterruptCheck = std::function<bool()>;

// How the last receive of a connection ended. kOpen: it gave bytes (or none
// was made yet). kClosed: the peer closed in order and everything was
// handed out. kTimedOut: nothing arrived within the time limit (or the
// deadline had come). kFailed: the connection was reset, a wait or read
// failed, or the connection is not open. kInterrupted: the interrupt check
// said stop during a wait of a send or receive, or during the open; the
// connection is then done: later sends fail and later receives give the
// empty text at once.
enum class StreamEnd { kOpen, kClosed, kTimedOut, kFailed, kInterrupted };

// Why TcpOpen gave a connection that is not open. kNone: the open succeeded
// (or the connection was never opened, or was moved from). kUnknownHost:
// the name did not resolve to any IPv6 or IPv4 address. kNotConnected: no
// address took the connection: each was refused, unreachable or did not
// answer within the time limit, the deadline came, or the system's socket
// layer did not start. kInterrupted: the interrupt check said stop.
enum class TcpOpenFailure { kNone, kUnknownHost, kNotConnected, kInterrupted };

// One client connection with its timeout, deadline, interrupt check and
// 65,536-byte receive buffer. Open after a successful TcpOpen, not open
// after a failed one and after TcpClose. The destructor closes a connection
// still open. Movable (everything moves, the interrupt check included), not
// copyable; one thread uses it.
class TcpConnection {
 public:
  static constexpr int kBufferSize = 65536;

  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  bool is_open() const { return socket_ != kClosed; }

 private:
  friend TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms,
                               std::optional<TcpDeadline> deadline, TcpInterruptCheck interrupt);
  friend TcpConnection TcpOpenAddresses(const std::vector<SocketAddress>& addresses, int timeout_ms,
                                        std::optional<TcpDeadline> deadline,
                                        TcpInterruptCheck interrupt);
  friend bool TcpSend(TcpConnection& connection, std::string_view text);
  friend std::string TcpReceive(TcpConnection& connection, int max_bytes);
  friend void TcpClose(TcpConnection& connection);
  friend void TcpSetDeadline(TcpConnection& connection, std::optional<TcpDeadline> deadline);
  friend StreamEnd TcpStreamEnd(const TcpConnection& connection);
  friend void TcpSetInterrupt(TcpConnection& connection, TcpInterruptCheck interrupt);
  friend TcpOpenFailure TcpOpenFailureOf(const TcpConnection& connection);

  enum class Waited { kReady, kTimedOut, kFailed, kInterrupted };

  // The limit of the next wait: the time limit, cut to what is left before
  // the deadline. False when the deadline has already come.
  bool NextWaitLimit(SocketWaitLimit* limit) const;
  // One wait of `socket` with `wait`, for at most the next wait limit (at
  // once kTimedOut when the deadline has come). Without an interrupt check
  // that is one call of `wait`; with one, the wait goes in slices of at most
  // a second, the check asked before each.
  Waited Wait(intptr_t socket, SocketWaitResult (*wait)(intptr_t, SocketWaitLimit)) const;
  // A connection that is not open yet, with the given settings.
  static TcpConnection Unopened(int timeout_ms, std::optional<TcpDeadline> deadline,
                                TcpInterruptCheck interrupt);
  // Connects to the first of `addresses` that takes the connection, the
  // socket layer already started; when none does, sets open_failure_.
  static void ConnectAny(TcpConnection& connection, const std::vector<SocketAddress>& addresses);
  static std::string ReceiveSome(TcpConnection& connection, int max_bytes);

  static constexpr intptr_t kClosed = kNoSocket;
  intptr_t socket_ = kClosed;
  int timeout_ms_ = 0;
  std::unique_ptr<char[]> buffer_;
  int buffered_ = 0;  // received, not yet handed out; at the buffer's start
  std::optional<TcpDeadline> deadline_;
  StreamEnd end_ = StreamEnd::kOpen;
  TcpInterruptCheck interrupt_;
  TcpOpenFailure open_failure_ = TcpOpenFailure::kNone;
};

// Opens a connection to `host` and `port`. The host is a name, a dotted
// IPv4 address or an IPv6 address without brackets ("::1"); only its first
// 256 characters are looked up. Every address the lookup gives, IPv6 and
// IPv4, is tried in the resolver's order until one takes the connection;
// each connect waits at most the time limit of `timeout_ms` (TcpWaitLimit),
// and none goes on past `deadline`. The lookup itself is the system's and
// has no limit of its own. The result keeps `deadline` (as TcpSetDeadline)
// and `interrupt` (as TcpSetInterrupt) for its later waits; `interrupt`
// also ends the connects (TcpOpenFailure::kInterrupted). On any failure the
// result is not open, nothing is left behind, and TcpOpenFailureOf tells
// why.
TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms,
                      std::optional<TcpDeadline> deadline, TcpInterruptCheck interrupt = nullptr);

// The same without a deadline or an interrupt check.
TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms);

// What TcpOpen does once the host is looked up: the connects to
// `addresses`, in order, until one succeeds (with the same rules, failures
// and result). For tests of the address order; SocketLookup makes the
// addresses.
TcpConnection TcpOpenAddresses(const std::vector<SocketAddress>& addresses, int timeout_ms,
                               std::optional<TcpDeadline> deadline,
                               TcpInterruptCheck interrupt = nullptr);

// Why the open of `connection` failed; kNone when it is open.
TcpOpenFailure TcpOpenFailureOf(const TcpConnection& connection);

// Writes the bytes of `text` in order. Before each write it waits for the
// socket to take data, at most the time limit; a wait that times out or
// fails, or a write error, stops it with the rest unwritten (the connection
// stays open). A wait that is interrupted stops it too, and the connection
// is done (StreamEnd::kInterrupted). Does nothing on a connection that is
// not open or was interrupted. True when every byte was written.
bool TcpSend(TcpConnection& connection, std::string_view text);

// Up to `max_bytes` bytes, buffered bytes first. It reads from the socket
// only while the result has room and no read of this call has brought fewer
// than 65,536 bytes, so it returns as soon as the data that arrived has been
// handed out. Empty when the peer has closed and everything was handed out,
// when nothing arrived within the time limit, on a socket error or an
// interrupt (what the call had collected is dropped), or when the
// connection is not open or was interrupted before; TcpStreamEnd then tells
// which.
std::string TcpReceive(TcpConnection& connection, int max_bytes);

// How the last TcpReceive ended (kOpen when it gave bytes), or
// kInterrupted after a send whose wait was interrupted. A connection that
// is not open reports kFailed, or kInterrupted when its open was
// interrupted.
StreamEnd TcpStreamEnd(const TcpConnection& connection);

// From now on every wait of the connection also ends at `deadline` (a wait
// that would begin after it times out at once); nullopt removes the bound.
// Without a deadline the waits are bounded by the time limit alone.
void TcpSetDeadline(TcpConnection& connection, std::optional<TcpDeadline> deadline);

// From now on every wait of the connection asks `interrupt` first and then
// at least once a second (a longer wait is cut into slices of at most a
// second); when it says stop, the wait ends at once and the connection is
// done with StreamEnd::kInterrupted. nullptr removes the check: each wait is
// then one wait of the whole limit. A connection already interrupted stays
// so.
void TcpSetInterrupt(TcpConnection& connection, TcpInterruptCheck interrupt);

// Closes the socket and releases the buffer; nothing happens on a
// connection that is not open.
void TcpClose(TcpConnection& connection);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_TCP_H_
