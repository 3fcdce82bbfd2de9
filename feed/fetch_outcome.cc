/*
 * Turns a finished HTTP fetch into the outcome of a feed attempt, and turns any outcome into the
 * short reason shown after "Failed (". FailureReason first asks the failure for its feed kind and
 * falls back to its fetch kind only when there is none.
 */
#include "feed/fetch_outcome.h"

#include <string>

namespace trawlfeed {

FetchOutcome FetchOutcome::Of(const HttpOutcome& fetched) {
  if (!fetched.failure) return Read(fetched.status);
  // A failed fetch keeps its status and its Retry-After, and the detail starts empty.
  return {*fetched.failure, fetched.status, fetched.retry_after_s, {}};
}

std::string FailureReason(const FetchOutcome& outcome) {
  if (!outcome.failure) return std::string();
  if (const std::optional<FeedFailure> feed = outcome.failure->added()) {
    switch (*feed) {
      case FeedFailure::kNotAFeed: return "not a feed";
      case FeedFailure::kBridgeError:
        return outcome.detail.empty() ? "bridge error" : "bridge error: " + outcome.detail;
      case FeedFailure::kTooManyItems: return "too many items";
      case FeedFailure::kBlocked: return std::string(kBlockedReason);
      case FeedFailure::kNoSuchSearch: return "HTTP 404: no such search; check the category";
    }
    // Reached only for a FeedFailure value outside the listed cases, since each listed case
    // returns.
    return "failed";
  }
  switch (*outcome.failure->base()) {
    case HttpFailure::kUnknownHost: return "unknown host";
    case HttpFailure::kCouldNotConnect: return "could not connect";
    case HttpFailure::kNoAnswer: return "no answer";
    case HttpFailure::kCutShort: return "cut short";
    case HttpFailure::kBadLength: return "bad length";
    case HttpFailure::kTooLarge: return "too large";
    case HttpFailure::kTooManyRedirects: return "too many redirects";
    case HttpFailure::kBadRedirect: return "bad redirect";
    case HttpFailure::kTlsFailed: return "TLS failed";
    case HttpFailure::kCertificateNotTrusted: return "certificate not trusted";
    case HttpFailure::kCertificateExpired: return "certificate expired";
    case HttpFailure::kCertificateForAnotherHost: return "certificate for another host";
    case HttpFailure::kBadAnswer: return "bad answer";
    case HttpFailure::kHttpStatus: {
      std::string code = std::to_string(outcome.status);
      // Pads the code to three digits: status 0, when no status line came, gives "HTTP 000", and 7
      // gives "HTTP 007".
      if (code.size() < 3) code.insert(0, 3 - code.size(), '0');
      return "HTTP " + code;
    }
    case HttpFailure::kInterrupted: return "interrupted";
  }
  return "failed";
}

}  // namespace trawlfeed
