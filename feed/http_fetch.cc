// One HTTP/1.0 GET per connection, redirects followed one connection after
// the other.
#include "feed/http_fetch.h"

#include <chrono>
#include <string>
#include <utility>

#include "base/tcp.h"

namespace trawlfeed {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHttpPort = 80;
constexpr int kPieceBytes = 4096;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kRedirectStatus = "302 Found";
constexpr std::string_view kLocationLine = "\r\nLocation: http://";

// Where the next request goes after a redirect.
struct Location {
  std::string host;
  std::string path;
};

// The raw response to one request, or the empty text when it failed or grew
// past the size limit.
std::string FetchOnce(std::string_view host, std::string_view path, const HttpFetchOptions& options,
                      Clock::time_point deadline) {
  TcpConnection connection =
      options.connect_to
          ? TcpOpen(options.connect_to->host, options.connect_to->port, options.timeout_ms)
          : TcpOpen(host, kHttpPort, options.timeout_ms);
  TcpSend(connection, "GET " + std::string(path) + " HTTP/1.0\r\n");
  TcpSend(connection, "Host: " + std::string(host) + "\r\n");
  TcpSend(connection, "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)\r\n");
  TcpSend(connection, "Accept-Language: en-us\r\n");
  TcpSend(connection, "\r\n");

  std::string response;
  while (Clock::now() < deadline) {
    std::string piece = TcpReceive(connection, kPieceBytes);
    if (piece.empty()) break;
    response += piece;
    if (static_cast<int64_t>(response.size()) > options.max_response_bytes) {
      response.clear();
      break;
    }
  }
  TcpClose(connection);
  return response;
}

// True when the status line (the text before the first CR LF) holds
// "302 Found".
bool IsRedirect(std::string_view response) {
  std::string_view status_line = response.substr(0, response.find(kLineEnd));
  return status_line.find(kRedirectStatus) != std::string_view::npos;
}

// The target of a redirect, from its "Location: http://" header line before
// the blank line that ends the headers: host before the first "/", path
// from it on. Nothing when there is no such line or the address holds no
// "/".
std::optional<Location> RedirectLocation(std::string_view response) {
  const size_t blank = response.find("\r\n\r\n");
  // The headers keep the line end of their last line, so that every header
  // line starts right after a CR LF.
  std::string_view headers =
      blank == std::string_view::npos ? response : response.substr(0, blank + 2);
  const size_t marker = headers.find(kLocationLine);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view address = headers.substr(marker + kLocationLine.size());
  address = address.substr(0, address.find(kLineEnd));
  const size_t slash = address.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return Location{std::string(address.substr(0, slash)), std::string(address.substr(slash))};
}

}  // namespace

std::optional<ConnectTarget> ParseConnectTo(std::string_view value) {
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view digits = value.substr(colon + 1);
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return ConnectTarget{std::string(value.substr(0, colon)), port};
}

std::string HttpGetDocument(std::string_view host, std::string_view path,
                            const HttpFetchOptions& options) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(options.total_time_ms);
  Location target{std::string(host), std::string(path)};
  for (int redirects = 0;; ++redirects) {
    std::string response = FetchOnce(target.host, target.path, options, deadline);
    if (!IsRedirect(response)) return response;
    if (redirects == kMaxRedirects) return std::string();
    std::optional<Location> next = RedirectLocation(response);
    if (!next) return std::string();
    target = std::move(*next);
  }
}

}  // namespace trawlfeed
