// What one attempt at a document or a feed came to: read, or failed for a
// reason the user is told ("Failed (HTTP 403)", "Failed (not a feed)"), with
// the status code of the last answer and its Retry-After.
#ifndef TRAWLFEED_FEED_FETCH_OUTCOME_H_
#define TRAWLFEED_FEED_FETCH_OUTCOME_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/extended_kind.h"
#include "http/http_outcome.h"

namespace trawlfeed {

// The failures of a feed's own, beyond its fetch's.
enum class FeedFailure {
  kNotAFeed,      // a page that is neither an RSS nor an Atom document
  kBridgeError,   // a feed bridge's notice that its bridge failed
  kTooManyItems,  // a feed of more than kMaxFeedItems items
  kBlocked,       // the service's page saying that it has blocked this address
  kNoSuchSearch,  // the service's 404: no search by that address (a mistyped category)
};

// The words of a block by the service, the reason of kBlocked and the
// summary's line about the searches it left.
inline constexpr std::string_view kBlockedReason = "blocked by Craigslist";

// Why an attempt failed; one kind for each cause the user can act on: the
// fetch's own (HttpFailure) or the feed's (FeedFailure).
using FetchFailure = ExtendedKind<HttpFailure, FeedFailure>;

// The most items a feed may hold; hundreds of times a real one. Reading a
// feed stops after one more, so that no document, whatever its shape, costs
// more than a few times its size.
inline constexpr size_t kMaxFeedItems = 10000;

// The outcome of one attempt. `failure` is empty when a document was read.
struct FetchOutcome {
  std::optional<FetchFailure> failure;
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
    return (failure == HttpFailure::kHttpStatus && IsRefusalStatus(status)) ||
           failure == FeedFailure::kBlocked || failure == FeedFailure::kNoSuchSearch;
  }

  static FetchOutcome Read(int status) { return {std::nullopt, status, std::nullopt, {}}; }
  static FetchOutcome Failed(FetchFailure failure, int status = 0) {
    return {failure, status, std::nullopt, {}};
  }
  static FetchOutcome Refused(int status, std::optional<long long> retry_after_s = std::nullopt) {
    return {HttpFailure::kHttpStatus, status, retry_after_s, {}};
  }

  // The outcome of a feed attempt whose fetch came to `fetched`.
  static FetchOutcome Of(const HttpOutcome& fetched);

  friend bool operator==(const FetchOutcome&, const FetchOutcome&) = default;
};

// The words that follow "Failed (" on the console: "HTTP 503" (the code in
// three digits) for kHttpStatus, else a short lower-case phrase such as
// "not a feed" or "certificate expired"; for kBridgeError with a detail,
// "bridge error: " and the detail; kBlockedReason for kBlocked, and
// "HTTP 404: no such search; check the category" for kNoSuchSearch.
std::string FailureReason(const FetchOutcome& outcome);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FETCH_OUTCOME_H_
