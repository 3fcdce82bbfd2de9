// Fetching one document with an HTTP/1.0 GET (or sending one POST) on a
// fresh connection per request, handed on as one parsed answer (status code, headers, body, the
// address that answered). Redirects are followed, over http or https, one
// connection after the other; a response cut short counts as nothing
// received.
#ifndef TRAWLFEED_HTTP_HTTP_FETCH_H_
#define TRAWLFEED_HTTP_HTTP_FETCH_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sys/tls.h"
#include "http/failure.h"
#include "http/fetch_outcome.h"
#include "http/http_response.h"
#include "http/url.h"

namespace trawlfeed {

struct TrustAnchors;

// Where connections go instead of a hop's own host and port.
struct ConnectTarget {
  std::string host;
  int port = kHttpPort;

  bool operator==(const ConnectTarget&) const = default;
};

// The value of the TRAWLFEED_CONNECT_TO setting: every connection goes to
// `plain`, except that https hops go to `tls` when it is set.
struct ConnectTargets {
  ConnectTarget plain;
  std::optional<ConnectTarget> tls;
};

// The failure a failed TLS handshake is told as, for fetches and mail alike:
// kCertificateNotTrusted, kCertificateExpired, kCertificateForAnotherHost,
// else kTlsFailed.
FailureKind TlsFailureKind(TlsFailure failure);

// Reads "HOST:PORT" or "HOST:PORT,HOST:PORT", each an authority as
// ParseAuthority reads it, with its port: HOST non-empty (an IPv6 address
// in brackets, "[::1]:8080", kept with them), PORT all digits with a value
// from 1 to 65535. Anything else gives nothing.
std::optional<ConnectTargets> ParseConnectTo(std::string_view value);

// The User-Agent line's value of requests that do not name another: the
// one the service's pages have always been asked with.
inline constexpr std::string_view kFeedUserAgent =
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)";

struct HttpFetchOptions {
  // When set, every connection of a plain hop goes there, and of an https
  // hop too unless `connect_to_tls` is set. The request itself, its Host
  // line included, is unchanged, and TLS still names and verifies the hop's
  // own host.
  std::optional<ConnectTarget> connect_to;
  std::optional<ConnectTarget> connect_to_tls;
  // Further trust anchors for https hops besides the system's.
  std::shared_ptr<const TrustAnchors> trust;
  // Bound on each wait for the socket (see TcpWaitLimit), the TLS handshake
  // included.
  int timeout_ms = 5500;
  // A response longer than this is a failed attempt.
  int64_t max_response_bytes = int64_t{32} << 20;
  // Asked at least once a second while the fetch waits (the connect, the
  // handshake, every receive); when it says true the fetch ends at once
  // with kInterrupted. None: the fetch is not interrupted.
  std::function<bool()> interrupt;
  // Receiving stops once this much time has passed since the fetch began
  // (redirects included); a response still arriving then is cut short. The
  // wait in progress may add up to one timeout.
  int total_time_ms = 120000;
  // Where the document in a body ends (see ResponseReader); none: a body is
  // whole as its framing gives it.
  DocumentEndRule document_end;
  // When set, an answer counts by its head alone (ResponseReader::CappedAt):
  // it is taken as soon as its head has come and at most this many body
  // bytes, then the connection is closed; its body is what came, however it
  // ended. For answers whose body does not matter (a POST's).
  std::optional<size_t> body_cap;
  // The value of the User-Agent line.
  std::string user_agent{kFeedUserAgent};
};

// Where the connection for `url` goes: the connect_to target of `options`
// that applies to its scheme (connect_to_tls for https when set, else
// connect_to), or else the url's own host and port. The host is as written
// (an IPv6 address in brackets).
ConnectTarget ConnectTargetOf(const Url& url, const HttpFetchOptions& options);

// The most redirects one fetch follows.
inline constexpr int kMaxRedirects = 10;

// A fetched document: the answer of the last server reached, when
// `outcome` is ok or kHttpStatus (the refusal's page, which may say why),
// its address the first hop, or where the redirects led; an empty answer
// otherwise.
struct HttpDocument {
  FetchOutcome outcome;
  HttpResponse response;
};

// Sends "GET path HTTP/1.0" with the Host, User-Agent (options.user_agent)
// and Accept-Language lines to `host`, port 80 (the Host line naming the
// host, and its port when a hop's port is not its scheme's own), and reads
// the response, received in pieces of at most 4096 bytes until the server
// closes, stops sending for one timeout, an error, or its framing shows it
// whole (with options.body_cap, as soon as the cap's worth has come).
//
// A response whose status line has the code 301, 302, 303, 307 or 308 and
// that has a Location header is replaced by the document at that location
// (after the connection is closed), up to kMaxRedirects times: an
// "http://host[:port]/path" or "https://host[:port]/path" address, or a
// path starting with "/" on the same scheme, host and port. https hops
// speak TLS with the host name sent and verified and the certificate chain
// checked against the system's trust store and `options.trust`.
//
// The outcome is ok, with the answer, when the last answer arrived whole
// and its status line carries a code from 200 to 299.
// Otherwise it names the failure: kUnknownHost or kCouldNotConnect; kTlsFailed
// or one of the certificate kinds; kNoAnswer when nothing was received;
// kCutShort when a response was cut short (a reset, a receive error or a TLS
// stream ending unannounced, fewer body bytes than its Content-Length, no
// blank line after the head, a document that has not ended, or the
// total time running out while it arrived); kTooLarge; kTooManyRedirects, or
// kBadRedirect when a redirect has no Location, an empty one, one that is
// not usable or one that leads back to the address just asked; kBadAnswer
// when the answer's first line is not a status line (interim 1xx answers
// before the final one are passed over); kHttpStatus for any other status
// code outside 200-299, with the code and the seconds of a "Retry-After"
// header made of digits alone; kInterrupted when `options.interrupt` said
// stop. With `options.document_end`, a body counts only up to its
// document's end, and one whose document has not ended is cut short
// whatever the framing said.
HttpDocument HttpGetDocument(std::string_view host, std::string_view path,
                             const HttpFetchOptions& options);

// The same from the hop `first`: over TLS from the first request on when it
// is an https hop, with the same checks as a redirect to https.
HttpDocument HttpGetDocument(const Url& first, const HttpFetchOptions& options);

// What a POST sends: its body, the body's type, and further header lines
// (names and values that hold no line end: the caller checks them).
struct HttpPost {
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Sends "POST path HTTP/1.0" to the hop `to` with the Host and User-Agent
// lines, `post`'s headers, Content-Type and Content-Length, then the body,
// over TLS for an https hop (with the checks of HttpGetDocument), and reads
// the answer as HttpGetDocument does. A redirect is not followed: its code
// counts as any other outside 200-299 (kHttpStatus). The outcome is ok, with
// the answer, when it arrived whole with a code from 200 to 299.
HttpDocument HttpPostDocument(const Url& to, const HttpPost& post,
                              const HttpFetchOptions& options);

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_HTTP_FETCH_H_
