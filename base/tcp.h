// A small blocking TCP client: open a connection to a named host and port,
// write texts, read texts of bounded size with a time limit, close. Nothing
// raises or returns an error code: an open that fails leaves a connection
// that is not open, on which sends do nothing and receives give the empty
// text, and that empty text is how the caller learns of the failure.
#ifndef TRAWLFEED_BASE_TCP_H_
#define TRAWLFEED_BASE_TCP_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/os_socket.h"

namespace trawlfeed {

// The limit of every wait of a connection with timeout `timeout_ms`: whole
// seconds = timeout_ms / 1024, microseconds = (timeout_ms % 1024) * 1024.
// 5500 ms gives 5 s and 389,120 us, about 5.39 s.
SocketWaitLimit TcpWaitLimit(int timeout_ms);

// A point in time after which no wait of a connection goes on.
using TcpDeadline = std::chrono::steady_clock::time_point;

// How the last receive of a connection ended. kOpen: it gave bytes (or none
// was made yet). kClosed: the peer closed in order and everything was
// handed out. kTimedOut: nothing arrived within the time limit (or the
// deadline had come). kFailed: the connection was reset, a wait or read
// failed, or the connection is not open.
enum class StreamEnd { kOpen, kClosed, kTimedOut, kFailed };

// One client connection with its timeout and its 65,536-byte receive
// buffer. Open after a successful TcpOpen, not open after a failed one and
// after TcpClose. The destructor closes a connection still open. Movable,
// not copyable; one thread uses it.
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
  friend TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms);
  friend bool TcpSend(TcpConnection& connection, std::string_view text);
  friend std::string TcpReceive(TcpConnection& connection, int max_bytes);
  friend void TcpClose(TcpConnection& connection);
  friend void TcpSetDeadline(TcpConnection& connection, std::optional<TcpDeadline> deadline);
  friend StreamEnd TcpStreamEnd(const TcpConnection& connection);

  // The limit of the next wait: the time limit, cut to what is left before
  // the deadline. False when the deadline has already come.
  bool NextWaitLimit(SocketWaitLimit* limit) const;
  static std::string ReceiveSome(TcpConnection& connection, int max_bytes);

  static constexpr intptr_t kClosed = kNoSocket;
  intptr_t socket_ = kClosed;
  int timeout_ms_ = 0;
  std::unique_ptr<char[]> buffer_;
  int buffered_ = 0;  // received, not yet handed out; at the buffer's start
  std::optional<TcpDeadline> deadline_;
  StreamEnd end_ = StreamEnd::kOpen;
};

// Opens a connection to `host` (a name or a dotted IPv4 address; only its
// first 256 characters are looked up; the first IPv4 address found is used)
// and `port`. The connect blocks as long as the system's own attempt lasts;
// `timeout_ms` bounds every later wait for the socket. On any failure the
// result is not open and nothing is left behind.
TcpConnection TcpOpen(std::string_view host, int port, int timeout_ms);

// Writes the bytes of `text` in order. Before each write it waits for the
// socket to take data, at most the time limit; a wait that times out or
// fails, or a write error, stops it with the rest unwritten (the connection
// stays open). Does nothing on a connection that is not open. True when
// every byte was written.
bool TcpSend(TcpConnection& connection, std::string_view text);

// Up to `max_bytes` bytes, buffered bytes first. It reads from the socket
// only while the result has room and no read of this call has brought fewer
// than 65,536 bytes, so it returns as soon as the data that arrived has been
// handed out. Empty when the peer has closed and everything was handed out,
// when nothing arrived within the time limit, on a socket error (what the
// call had collected is dropped), or when the connection is not open;
// TcpStreamEnd then tells which.
std::string TcpReceive(TcpConnection& connection, int max_bytes);

// How the last TcpReceive ended (kOpen when it gave bytes). A connection
// that is not open reports kFailed.
StreamEnd TcpStreamEnd(const TcpConnection& connection);

// From now on every wait of the connection also ends at `deadline` (a wait
// that would begin after it times out at once); nullopt removes the bound.
// Without a deadline the waits are bounded by the time limit alone.
void TcpSetDeadline(TcpConnection& connection, std::optional<TcpDeadline> deadline);

// Closes the socket and releases the buffer; nothing happens on a
// connection that is not open.
void TcpClose(TcpConnection& connection);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_TCP_H_
