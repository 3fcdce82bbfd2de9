// Why something the program tried failed, in one vocabulary: the kinds of a
// fetch (the client's), of a feed or search page read from it, and of a
// notice, with one table of the words the user is told ("Failed (HTTP
// 403)", "Could not notify ... (login refused (535))").
#ifndef TRAWLFEED_HTTP_FAILURE_H_
#define TRAWLFEED_HTTP_FAILURE_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// Why an attempt failed; one kind for each cause the user can act on.
enum class FailureKind {
  // A connection's and an answer's, for fetches and notices alike.
  kUnknownHost,                // the host name did not resolve
  kCouldNotConnect,            // no address of the host took the connection
  kNoAnswer,                   // connected, but nothing came back
  kCutShort,                   // the answer broke off before it was whole
  kBadLength,                  // a Content-Length or chunk size that cannot be read
  kTooLarge,                   // the answer grew past the size limit
  kTooManyRedirects,           // more redirects than one fetch follows
  kBadRedirect,                // a redirect without a usable Location
  kTlsFailed,                  // the TLS handshake failed (no TLS server, a stall)
  kCertificateNotTrusted,      // the chain does not end in a trusted certificate
  kCertificateExpired,         // a certificate of the chain is out of date
  kCertificateForAnotherHost,  // the certificate does not name the host
  kBadAnswer,                  // an answer that does not read as the protocol's
  kHttpStatus,                 // an answer with a status code outside 200-299
  kInterrupted,                // the interrupt check said stop (the user pressed Escape)
  // A feed's and a search page's.
  kNotAFeed,      // a page that is neither an RSS nor an Atom document
  kBridgeError,   // a feed bridge's notice that its bridge failed
  kTooManyItems,  // a feed of more than kMaxFeedItems items (feed/feed_item.h)
  kBlocked,       // the service's page saying that it has blocked this address
  kNoSuchSearch,  // the service's 404: no search by that address (a mistyped category)
  // A notice's.
  kOutOfTime,         // the attempts took all the time a notice has
  kNoStartTls,        // the mail server offers no STARTTLS
  kNoLoginMechanism,  // the mail server offers neither AUTH PLAIN nor LOGIN
  kGreetingRefused,   // the mail server's greeting is not 220
  kEhloRefused,       // EHLO
  kStartTlsRefused,   // STARTTLS
  kLoginRefused,      // AUTH, or a step of AUTH LOGIN
  kSenderRefused,     // MAIL FROM
  kRecipientRefused,  // RCPT TO
  kDataRefused,       // DATA
  kMessageRefused,    // the mail itself, after its final "."
  kLostAfterMail,     // no answer to the mail's final ".": it may have arrived
  kNotShown,          // the desktop did not show the notice
};

// The words of a block by the service, those of kBlocked and of the
// summary's line about the searches it left.
inline constexpr std::string_view kBlockedReason = "blocked by Craigslist";

// The words that tell of `kind`: a short lower-case phrase such as "not a
// feed" or "certificate expired"; for kHttpStatus "HTTP " and `code` in
// three digits ("HTTP 503"); for a refusal of a mail step the step,
// " refused" and `code` in parentheses ("login refused (535)"); for
// kBridgeError "bridge error", and ": " and `detail` when there is one; for
// kNotShown `detail` (the system's own reason); kBlockedReason for kBlocked
// and "HTTP 404: no such search; check the category" for kNoSuchSearch.
// `code` and `detail` are ignored by the kinds that do not name them.
std::string FailureWords(FailureKind kind, int code = 0, std::string_view detail = {});

}  // namespace trawlfeed

#endif  // TRAWLFEED_HTTP_FAILURE_H_
