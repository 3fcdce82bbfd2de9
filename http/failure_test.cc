/*
 * Pins the exact words FailureWords gives for every FailureKind. It also checks that the code and
 * the detail appear only for the kinds that name them.
 */
#include "http/failure.h"

#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

using K = FailureKind;

// A kind, the code and detail it comes with, and the words they give.
struct WordsCase {
  FailureKind kind;
  // The status code passed in; most rows set a plausible code that must not show up in the words.
  int code;
  // The detail passed in; empty except where a kind shows it.
  const char* detail;
  const char* words;
};

// Every kind and the words the user is told, byte for byte: the console's
// "Failed (...)" and "Could not notify ... (...)" lines hold them.
TEST(FailureWordsTest, EveryKindHasItsWords) {
  // One row per kind, in enum order, each with a code the kind might arrive with, so the rows also
  // show that codes the words do not name stay out.
  const WordsCase kCases[] = {
      {K::kUnknownHost, 0, "", "unknown host"},
      {K::kCouldNotConnect, 0, "", "could not connect"},
      {K::kNoAnswer, 0, "", "no answer"},
      {K::kCutShort, 200, "", "cut short"},
      {K::kBadLength, 200, "", "bad length"},
      {K::kTooLarge, 200, "", "too large"},
      {K::kTooManyRedirects, 302, "", "too many redirects"},
      {K::kBadRedirect, 301, "", "bad redirect"},
      {K::kTlsFailed, 0, "", "TLS failed"},
      {K::kCertificateNotTrusted, 0, "", "certificate not trusted"},
      {K::kCertificateExpired, 0, "", "certificate expired"},
      {K::kCertificateForAnotherHost, 0, "", "certificate for another host"},
      {K::kBadAnswer, 0, "", "bad answer"},
      {K::kHttpStatus, 503, "", "HTTP 503"},
      {K::kInterrupted, 0, "", "interrupted"},
      {K::kNotAFeed, 200, "", "not a feed"},
      {K::kBridgeError, 200, "", "bridge error"},
      {K::kTooManyItems, 200, "", "too many items"},
      {K::kBlocked, 403, "", "blocked by Craigslist"},
      {K::kNoSuchSearch, 404, "", "HTTP 404: no such search; check the category"},
      {K::kOutOfTime, 0, "", "out of time"},
      {K::kNoStartTls, 0, "", "no STARTTLS"},
      {K::kNoLoginMechanism, 0, "", "no AUTH PLAIN or LOGIN"},
      {K::kGreetingRefused, 554, "", "greeting refused (554)"},
      {K::kEhloRefused, 502, "", "EHLO refused (502)"},
      {K::kStartTlsRefused, 454, "", "STARTTLS refused (454)"},
      {K::kLoginRefused, 535, "", "login refused (535)"},
      {K::kSenderRefused, 550, "", "sender refused (550)"},
      {K::kRecipientRefused, 550, "", "recipient refused (550)"},
      {K::kDataRefused, 451, "", "DATA refused (451)"},
      {K::kMessageRefused, 451, "", "message refused (451)"},
      {K::kLostAfterMail, 0, "", "no answer after the mail was sent; it may have arrived"},
      {K::kNotShown, 0, "the desktop shows no notifications", "the desktop shows no notifications"},
  };
  // Both sets drop duplicates, so their sizes count distinct kinds and distinct phrases.
  std::set<FailureKind> kinds;
  std::set<std::string> words;
  for (const auto& c : kCases) {
    // Labels any failure with the expected words.
    SCOPED_TRACE(c.words);
    EXPECT_EQ(FailureWords(c.kind, c.code, c.detail), c.words);
    kinds.insert(c.kind);
    words.insert(c.words);
  }
  // The table holds every kind, each with words of its own.
  EXPECT_EQ(kinds.size(), static_cast<size_t>(K::kNotShown) + 1);
  // kUnknownHost is the enum's first kind at 0 and kNotShown its last, so the kinds count above
  // equals the number of kinds; this line fails when two rows give the same words.
  EXPECT_EQ(words.size(), std::size(kCases));
}

// The code and the detail show only where the words name them.
TEST(FailureWordsTest, CodesAndDetailsShowWhereTheyBelong) {
  // Edge codes for the padding of kHttpStatus, plus kinds given a code or a detail that their
  // words must not show, such as a 410 for kNoSuchSearch.
  const WordsCase kCases[] = {
      {K::kHttpStatus, 7, "", "HTTP 007"},
      {K::kHttpStatus, 0, "", "HTTP 000"},
      {K::kHttpStatus, 1234, "", "HTTP 1234"},
      {K::kBridgeError, 200, "Bridge returned error 0!", "bridge error: Bridge returned error 0!"},
      {K::kNotAFeed, 200, "ignored", "not a feed"},
      {K::kBlocked, 429, "ignored", "blocked by Craigslist"},
      {K::kNoSuchSearch, 410, "", "HTTP 404: no such search; check the category"},
      {K::kCouldNotConnect, 503, "ignored", "could not connect"},
  };
  // EXPECT_EQ prints both strings on a mismatch, so no trace is added.
  for (const auto& c : kCases) {
    EXPECT_EQ(FailureWords(c.kind, c.code, c.detail), c.words);
  }
}

}  // namespace
}  // namespace trawlfeed
