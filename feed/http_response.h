// What the fetch reads of a raw HTTP response: the status code of its first
// line, a header by name, where a redirect leads, and whether the whole
// response arrived. Everything else of a response is passed on untouched.
#ifndef TRAWLFEED_FEED_HTTP_RESPONSE_H_
#define TRAWLFEED_FEED_HTTP_RESPONSE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trawlfeed {

// One request's destination: the scheme, the host as named in the Host line
// (and verified by TLS), the port and the path of the request line.
struct HttpHop {
  bool https = false;
  std::string host;
  int port = 80;
  std::string path;

  bool operator==(const HttpHop&) const = default;
};

inline constexpr int kHttpPort = 80;
inline constexpr int kHttpsPort = 443;

// The three-digit status code of the response's first line
// ("HTTP/1.1 301 Moved Permanently" gives 301), or nothing when that line
// is not of the form "HTTP/" version, blank, three digits, then a blank or
// its end.
std::optional<int> HttpStatusCode(std::string_view response);

// True for the codes of a redirect that names its target in a Location
// header: 301, 302, 303, 307 and 308.
bool IsRedirectCode(int code);

// The value of the first header line named `name` (letter case ignored),
// blanks and tabs around it removed; nothing when the headers (the lines
// after the first, up to the blank line) have no such line.
std::optional<std::string_view> HttpHeader(std::string_view response, std::string_view name);

// The seconds of the response's "Retry-After" header when its value is
// digits alone (an HTTP date gives nothing); values past a day are given as
// a day.
std::optional<long long> RetryAfterSeconds(std::string_view response);

// Where a redirect from `from` with the Location value `location` leads:
// "http://host[:port]/path" and "https://host[:port]/path" (scheme letters
// in any case; the default port of the scheme when none is named), or a
// path starting with "/" (same scheme, host and port as `from`). Nothing for
// any other form, an empty host, a port outside 1 to 65535, or a target
// without a path.
std::optional<HttpHop> RedirectTarget(const HttpHop& from, std::string_view location);

// How receiving a response ended.
enum class ResponseEnd {
  kClosed,    // the server closed the connection in order (TLS: close_notify)
  kTimedOut,  // nothing more arrived for one wait; the connection stayed open
  kFailed,    // reset, a receive error, or a TLS stream that ended unannounced
  kOutOfTime  // the fetch's total time ran out while data was arriving
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_HTTP_RESPONSE_H_
