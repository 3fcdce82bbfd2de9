// What one fetch of a document came to: an answer read, or why there is
// none, with the status code of the last answer and its Retry-After.
#ifndef TRAWLFEED_HTTP_HTTP_OUTCOME_H_
#define TRAWLFEED_HTTP_HTTP_OUTCOME_H_

#include <optional>

namespace trawlfeed {

// Why a fetch failed; one kind for each cause the user can act on.
enum class HttpFailure {
  kUnknownHost,                 // the host name did not resolve
  kCouldNotConnect,             // no address of the host took the connection
  kNoAnswer,                    // connected, but nothing came back
  kCutShort,                    // the answer broke off before it was whole
  kBadLength,                   // a Content-Length or chunk size that cannot be read
  kTooLarge,                    // the answer grew past the size limit
  kTooManyRedirects,            // more redirects than one fetch follows
  kBadRedirect,                 // a redirect without a usable Location
  kTlsFailed,                   // the TLS handshake failed (no TLS server, a stall)
  kCertificateNotTrusted,       // the chain does not end in a trusted certificate
  kCertificateExpired,          // a certificate of the chain is out of date
  kCertificateForAnotherHost,   // the certificate does not name the host
  kBadAnswer,                   // the answer does not begin with a status line
  kHttpStatus,                  // an answer with a status code outside 200-299
  kInterrupted,                 // the interrupt check said stop (the user pressed Escape)
};

// True when the status code says that the server refused the request
// itself: a 4xx code other than 408 (timeout) and 429 (too many requests).
// Another attempt would be refused the same way.
constexpr bool IsRefusalStatus(int status) {
  return status >= 400 && status <= 499 && status != 408 && status != 429;
}

// The outcome of one fetch. `failure` is empty when an answer was read.
struct HttpOutcome {
  std::optional<HttpFailure> failure;
  // The status code of the last answer (after redirects); 0 when nothing
  // came or the answer had no status line.
  int status = 0;
  // The seconds of a "Retry-After: N" header (N digits only) of a failed
  // answer, as sent (the caller bounds the pause).
  std::optional<long long> retry_after_s;

  bool ok() const { return !failure; }

  static HttpOutcome Read(int status) { return {std::nullopt, status, std::nullopt}; }
  static HttpOutcome Failed(HttpFailure failure, int status = 0) {
    return {failure, status, std::nullopt};
  }
  static HttpOutcome Refused(int status, std::optional<long long> retry_after_s = std::nullopt) {
    return {HttpFailure::kHttpStatus, status, retry_after_s};
  }

  friend bool operator==(const HttpOutcome&, const HttpOutcome&) = default;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_HTTP_OUTCOME_H_
