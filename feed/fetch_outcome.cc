#include "feed/fetch_outcome.h"

#include <string>

namespace trawlfeed {

std::string FailureReason(const FetchOutcome& outcome) {
  if (!outcome.failure) return std::string();
  switch (*outcome.failure) {
    case FetchFailure::kUnknownHost: return "unknown host";
    case FetchFailure::kCouldNotConnect: return "could not connect";
    case FetchFailure::kNoAnswer: return "no answer";
    case FetchFailure::kCutShort: return "cut short";
    case FetchFailure::kBadLength: return "bad length";
    case FetchFailure::kTooLarge: return "too large";
    case FetchFailure::kTooManyRedirects: return "too many redirects";
    case FetchFailure::kBadRedirect: return "bad redirect";
    case FetchFailure::kTlsFailed: return "TLS failed";
    case FetchFailure::kCertificateNotTrusted: return "certificate not trusted";
    case FetchFailure::kCertificateExpired: return "certificate expired";
    case FetchFailure::kCertificateForAnotherHost: return "certificate for another host";
    case FetchFailure::kBadAnswer: return "bad answer";
    case FetchFailure::kHttpStatus: {
      std::string code = std::to_string(outcome.status);
      if (code.size() < 3) code.insert(0, 3 - code.size(), '0');
      return "HTTP " + code;
    }
    case FetchFailure::kNotAFeed: return "not a feed";
    case FetchFailure::kBridgeError: return "bridge error";
    case FetchFailure::kInterrupted: return "interrupted";
    case FetchFailure::kTooManyItems: return "too many items";
  }
  return "failed";
}

}  // namespace trawlfeed
