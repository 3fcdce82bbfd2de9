/*
 * Turns a FailureKind, with its status code or detail where the kind names one, into the short
 * phrase the user is shown. Every mail-step refusal shares one "STEP refused (CODE)" form.
 */
#include "http/failure.h"

#include <string>

namespace trawlfeed {
namespace {

// "STEP refused (CODE)".
std::string Refused(std::string_view step, int code) {
  // The code is printed as given, so a login refusal with 535 gives "login refused (535)".
  return std::string(step) + " refused (" + std::to_string(code) + ")";
}

}  // namespace

std::string FailureWords(FailureKind kind, int code, std::string_view detail) {
  switch (kind) {
    case FailureKind::kUnknownHost: return "unknown host";
    case FailureKind::kCouldNotConnect: return "could not connect";
    case FailureKind::kNoAnswer: return "no answer";
    case FailureKind::kCutShort: return "cut short";
    case FailureKind::kBadLength: return "bad length";
    case FailureKind::kTooLarge: return "too large";
    case FailureKind::kTooManyRedirects: return "too many redirects";
    case FailureKind::kBadRedirect: return "bad redirect";
    case FailureKind::kTlsFailed: return "TLS failed";
    case FailureKind::kCertificateNotTrusted: return "certificate not trusted";
    case FailureKind::kCertificateExpired: return "certificate expired";
    case FailureKind::kCertificateForAnotherHost: return "certificate for another host";
    case FailureKind::kBadAnswer: return "bad answer";
    // Codes shorter than three digits are padded with zeros on the left: 7 becomes "007" and 0
    // becomes "000", while 1234 keeps all four digits.
    case FailureKind::kHttpStatus: {
      std::string digits = std::to_string(code);
      if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
      return "HTTP " + digits;
    }
    case FailureKind::kInterrupted: return "interrupted";
    case FailureKind::kNotAFeed: return "not a feed";
    case FailureKind::kBridgeError:
      // With no detail the phrase stops at "bridge error", with no trailing colon.
      return detail.empty() ? "bridge error" : "bridge error: " + std::string(detail);
    case FailureKind::kTooManyItems: return "too many items";
    case FailureKind::kBlocked: return std::string(kBlockedReason);
    // The words always say 404, whatever `code` holds, so a 410 gives the same text.
    case FailureKind::kNoSuchSearch: return "HTTP 404: no such search; check the category";
    case FailureKind::kOutOfTime: return "out of time";
    case FailureKind::kNoStartTls: return "no STARTTLS";
    case FailureKind::kNoLoginMechanism: return "no AUTH PLAIN or LOGIN";
    case FailureKind::kGreetingRefused: return Refused("greeting", code);
    case FailureKind::kEhloRefused: return Refused("EHLO", code);
    case FailureKind::kStartTlsRefused: return Refused("STARTTLS", code);
    case FailureKind::kLoginRefused: return Refused("login", code);
    case FailureKind::kSenderRefused: return Refused("sender", code);
    case FailureKind::kRecipientRefused: return Refused("recipient", code);
    case FailureKind::kDataRefused: return Refused("DATA", code);
    case FailureKind::kMessageRefused: return Refused("message", code);
    case FailureKind::kLostAfterMail:
      return "no answer after the mail was sent; it may have arrived";
    // The detail is the whole phrase, so an empty detail gives empty words.
    case FailureKind::kNotShown: return std::string(detail);
  }
  // Reached only for a value outside the enum's kinds, since every named kind returns inside the
  // switch.
  return "failed";
}

}  // namespace trawlfeed
