// Fetching one document with an HTTP/1.0 GET on a fresh TCP connection per
// request, returned as the raw response (status line, header lines, blank
// line and body, byte for byte). The only piece of HTTP understood is the
// "302 Found" redirect, which is followed.
#ifndef TRAWLFEED_FEED_HTTP_FETCH_H_
#define TRAWLFEED_FEED_HTTP_FETCH_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trawlfeed {

// Where connections go instead of the feed's own host and port 80.
struct ConnectTarget {
  std::string host;
  int port = 80;
};

// Reads the value of the TRAWLFEED_CONNECT_TO setting, "HOST:PORT" (split at
// the last ":"): HOST non-empty, PORT all digits with a value from 1 to
// 65535. Anything else gives nullopt.
std::optional<ConnectTarget> ParseConnectTo(std::string_view value);

struct HttpFetchOptions {
  // When set, every connection (redirects included) goes there; the request
  // itself, its Host line included, is unchanged.
  std::optional<ConnectTarget> connect_to;
  // Bound on each wait for the socket (see TcpWaitLimit).
  int timeout_ms = 5500;
  // A response longer than this is a failed attempt.
  int64_t max_response_bytes = int64_t{32} << 20;
  // Receiving stops once this much time has passed since the fetch began
  // (redirects included), keeping what arrived; the wait in progress may
  // add up to one timeout.
  int total_time_ms = 120000;
};

// The most redirects one fetch follows.
inline constexpr int kMaxRedirects = 10;

// Sends "GET path HTTP/1.0" with the Host, User-Agent and Accept-Language
// lines to `host`, port 80, and returns the whole response, received in
// pieces of at most 4096 bytes until the server closes, stops sending for
// one timeout, or an error. A response whose status line holds "302 Found"
// is replaced by the document at its "Location: http://host/path" header
// (after the connection is closed), up to kMaxRedirects times. Gives the
// empty text when nothing was received, when a redirect has no usable
// location or there are too many, and when a response is too long.
std::string HttpGetDocument(std::string_view host, std::string_view path,
                            const HttpFetchOptions& options);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_HTTP_FETCH_H_
