/*
 * Reads pieces of a raw HTTP response: the status code, a header value by case-insensitive name, a
 * Retry-After in seconds, and the next hop of a redirect. Header lookups go through HeaderBlock,
 * which cuts out the text between the status line and the blank line. Each header line in it keeps
 * the CR LF before it, so HttpHeader finds every line by scanning for CR LF. RedirectTarget
 * resolves a location against an HttpHop, either as a path on the same host or as an absolute http
 * or https address.
 */
#include "feed/http_response.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trawlfeed {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadersEnd = "\r\n\r\n";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimBlanksAndTabs(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  // A text of only blanks and tabs gives the empty view.
  if (first == std::string_view::npos) return std::string_view();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The value of `digits` when it is 1 to `max_digits` decimal digits and
// nothing else.
std::optional<int64_t> DecimalValue(std::string_view digits, size_t max_digits) {
  // The digit limit keeps the value small: five digits are at most 99999.
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The header lines: everything after the first line up to the blank line,
// or to the end of what arrived when the blank line never came. Every
// header line starts right after a CR LF of the result.
std::string_view HeaderBlock(std::string_view response) {
  const size_t first_end = response.find(kLineEnd);
  if (first_end == std::string_view::npos) return std::string_view();
  const size_t blank = response.find(kHeadersEnd);
  // Ends just past the CR LF of the last header line, so "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody"
  // gives "\r\nA: b\r\n".
  const size_t end = blank == std::string_view::npos ? response.size() : blank + kLineEnd.size();
  return response.substr(first_end, end - first_end);
}

}  // namespace

// Accepts "HTTP/", a version, a blank and three digits, then the end of the line or a blank.
// "HTTP/1.1 200 OK" gives 200, while "HTTP/1.1 2000" and "HTTP/ 200" give nothing.
std::optional<int> HttpStatusCode(std::string_view response) {
  std::string_view line = response.substr(0, response.find(kLineEnd));
  if (line.substr(0, 5) != "HTTP/") return std::nullopt;
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 5) return std::nullopt;
  std::string_view rest = line.substr(blank + 1);
  if (rest.size() < 3 || (rest.size() > 3 && rest[3] != ' ')) return std::nullopt;
  std::optional<int64_t> code = DecimalValue(rest.substr(0, 3), 3);
  if (!code) return std::nullopt;
  return static_cast<int>(*code);
}

bool IsRedirectCode(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

std::optional<std::string_view> HttpHeader(std::string_view response, std::string_view name) {
  std::string_view headers = HeaderBlock(response);
  size_t at = 0;
  // The trailing CR LF of the block yields an empty line, which fails the size check below.
  while ((at = headers.find(kLineEnd, at)) != std::string_view::npos) {
    at += kLineEnd.size();
    std::string_view line = headers.substr(at);
    line = line.substr(0, line.find(kLineEnd));
    // The colon must follow the name directly, so "Retry-After-X:" and "Retry-After :" do not
    // match.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        EqualsIgnoringCase(line.substr(0, name.size()), name)) {
      return TrimBlanksAndTabs(line.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

std::optional<long long> RetryAfterSeconds(std::string_view response) {
  constexpr long long kDay = 86400;
  std::optional<std::string_view> value = HttpHeader(response, "Retry-After");
  if (!value || value->empty()) return std::nullopt;
  long long seconds = 0;
  for (char c : *value) {
    if (!IsDigit(c)) return std::nullopt;
    // Capped at one day while reading, so long digit runs cannot overflow: "999999" reaches 99999,
    // then stays at 86400.
    seconds = std::min(kDay, seconds * 10 + (c - '0'));
  }
  return seconds;
}

std::optional<HttpHop> RedirectTarget(const HttpHop& from, std::string_view location) {
  // A path keeps the host, port and scheme of the hop it came from.
  if (!location.empty() && location.front() == '/') {
    // "//host/path" names another host without a scheme: not a path.
    if (location.size() > 1 && location[1] == '/') return std::nullopt;
    HttpHop next = from;
    next.path = std::string(location);
    return next;
  }
  HttpHop next;
  std::string_view rest;
  if (StartsWithIgnoringCase(location, "http://")) {
    rest = location.substr(7);
    next.port = kHttpPort;
  } else if (StartsWithIgnoringCase(location, "https://")) {
    rest = location.substr(8);
    next.https = true;
    next.port = kHttpsPort;
  } else {
    return std::nullopt;
  }
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = rest.substr(0, slash);
  const size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    std::optional<int64_t> port = DecimalValue(authority.substr(colon + 1), 5);
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    next.port = static_cast<int>(*port);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  next.host = std::string(authority);
  next.path = std::string(rest.substr(slash));
  return next;
}

}  // namespace trawlfeed
