#include "feed/fetch_outcome.h"

#include <string>

namespace trawlfeed {
namespace {

FetchFailure FeedFailureOf(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::kUnknownHost: return FetchFailure::kUnknownHost;
    case HttpFailure::kCouldNotConnect: return FetchFailure::kCouldNotConnect;
    case HttpFailure::kNoAnswer: return FetchFailure::kNoAnswer;
    case HttpFailure::kCutShort: return FetchFailure::kCutShort;
    case HttpFailure::kBadLength: return FetchFailure::kBadLength;
    case HttpFailure::kTooLarge: return FetchFailure::kTooLarge;
    case HttpFailure::kTooManyRedirects: return FetchFailure::kTooManyRedirects;
    case HttpFailure::kBadRedirect: return FetchFailure::kBadRedirect;
    case HttpFailure::kTlsFailed: return FetchFailure::kTlsFailed;
    case HttpFailure::kCertificateNotTrusted: return FetchFailure::kCertificateNotTrusted;
    case HttpFailure::kCertificateExpired: return FetchFailure::kCertificateExpired;
    case HttpFailure::kCertificateForAnotherHost: return FetchFailure::kCertificateForAnotherHost;
    case HttpFailure::kBadAnswer: return FetchFailure::kBadAnswer;
    case HttpFailure::kHttpStatus: return FetchFailure::kHttpStatus;
    case HttpFailure::kInterrupted: return FetchFailure::kInterrupted;
  }
  return FetchFailure::kBadAnswer;
}

}  // namespace

FetchOutcome FetchOutcome::Of(const HttpOutcome& fetched) {
  if (!fetched.failure) return Read(fetched.status);
  return {FeedFailureOf(*fetched.failure), fetched.status, fetched.retry_after_s, {}};
}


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
    case FetchFailure::kBridgeError:
      return outcome.detail.empty() ? "bridge error" : "bridge error: " + outcome.detail;
    case FetchFailure::kInterrupted: return "interrupted";
    case FetchFailure::kTooManyItems: return "too many items";
  }
  return "failed";
}

}  // namespace trawlfeed
