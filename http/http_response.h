// What the fetch reads of a raw HTTP response: the status code of its first
// line, a header by name, where a redirect leads, and whether the whole
// response arrived. Everything else of a response is passed on untouched.
#ifndef TRAWLFEED_HTTP_HTTP_RESPONSE_H_
#define TRAWLFEED_HTTP_HTTP_RESPONSE_H_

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

// True when `a` and `b` are the same but for the letter case of A-Z.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// `text` without the blanks and tabs at its start and end.
std::string_view TrimBlanksAndTabs(std::string_view text);

// The three-digit status code of the response's first line
// ("HTTP/1.1 301 Moved Permanently" gives 301), or nothing when that line
// is not exactly "HTTP/", a digit, ".", a digit, a blank, three digits, then
// a blank or the line's end. A line ends at LF, a CR before it dropped.
std::optional<int> HttpStatusCode(std::string_view response);

// True when `start` (the first bytes of a response, no LF among them) may
// still become a status line as HttpStatusCode reads it.
bool MayBeStatusLine(std::string_view start);

// Where the body starts: just behind the blank line that ends the head
// (an empty line, ended by CR LF or by a bare LF); npos when it has not
// come.
size_t HeadEnd(std::string_view response);

// The header lines of `head` (the head of a response, its status line
// first) in order, each without its line end (CR LF or a bare LF), up to
// the blank line or the end of `head`.
template <typename Visit>
void ForEachHeaderLine(std::string_view head, Visit visit) {
  size_t at = head.find('\n');
  while (at != std::string_view::npos) {
    ++at;
    const size_t end = head.find('\n', at);
    std::string_view line = head.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return;
    visit(line);
    at = end;
  }
}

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

// Where a redirect from `from` with the Location value `location` leads,
// resolved against `from` as RFC 3986 section 5 says: an absolute "http://"
// or "https://" address (scheme letters in any case; the scheme's default
// port when none is named; "/" when it names no path), a scheme-relative
// "//host/path", an absolute path, a "?query" or a relative path such as
// "feed?x" or "../x" (dot segments removed). The fragment ("#...") is
// dropped and bytes over 127 are percent-encoded. Nothing, for a bad
// redirect, when the location holds a byte below 33 or 127, names another
// scheme, credentials ("user@host"), an empty host, or a port outside 1 to
// 65535. An IPv6 host keeps its brackets, as a Host line names it.
std::optional<HttpHop> RedirectTarget(const HttpHop& from, std::string_view location);

// `path` with its "." and ".." segments removed (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string_view path);

// How receiving a response ended.
enum class ResponseEnd {
  kClosed,    // the server closed the connection in order (TLS: close_notify)
  kTimedOut,  // nothing more arrived for one wait; the connection stayed open
  kFailed,    // reset, a receive error, or a TLS stream that ended unannounced
  kOutOfTime  // the fetch's total time ran out while data was arriving
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_HTTP_RESPONSE_H_
