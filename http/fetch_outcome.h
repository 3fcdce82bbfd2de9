// What one attempt at a document or a feed came to: read, or failed for a
// reason the user is told ("Failed (HTTP 403)", "Failed (not a feed)"), with
// the status code of the last answer and its Retry-After.
#ifndef TRAWLFEED_HTTP_FETCH_OUTCOME_H_
#define TRAWLFEED_HTTP_FETCH_OUTCOME_H_

#include <optional>
#include <string>

#include "http/failure.h"

namespace trawlfeed {

// True when the status code says that the server refused the request
// itself: a 4xx code other than 408 (timeout) and 429 (too many requests).
// Another attempt would be refused the same way.
constexpr bool IsRefusalStatus(int status) {
  return status >= 400 && status <= 499 && status != 408 && status != 429;
}

// The outcome of one attempt. `failure` is empty when a document was read.
struct FetchOutcome {
  std::optional<FailureKind> failure;
  // The status code of the last answer (after redirects); 0 when nothing
  // came or the answer had no status line.
  int status = 0;
  // The seconds of a "Retry-After: N" header (N digits only) of a failed
  // answer, as sent (the caller bounds the pause).
  std::optional<long long> retry_after_s;
  // For kBridgeError, the bridge's own message, shown after the reason;
  // empty when it gave none.
  std::string detail;

  bool ok() const { return !failure; }

  // True when the server refused the request itself (a 4xx code other
  // than 408 and 429, or the service's block or 404): another attempt would
  // be refused the same way.
  bool IsFinal() const {
    return (failure == FailureKind::kHttpStatus && IsRefusalStatus(status)) ||
           failure == FailureKind::kBlocked || failure == FailureKind::kNoSuchSearch;
  }

  static FetchOutcome Read(int status) { return {std::nullopt, status, std::nullopt, {}}; }
  static FetchOutcome Failed(FailureKind failure, int status = 0) {
    return {failure, status, std::nullopt, {}};
  }
  static FetchOutcome Refused(int status, std::optional<long long> retry_after_s = std::nullopt) {
    return {FailureKind::kHttpStatus, status, retry_after_s, {}};
  }

  friend bool operator==(const FetchOutcome&, const FetchOutcome&) = default;
};

// The words that follow "Failed (" on the console: FailureWords of the
// failure with the status code and the detail; empty when it was read.
std::string FailureReason(const FetchOutcome& outcome);

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_FETCH_OUTCOME_H_
