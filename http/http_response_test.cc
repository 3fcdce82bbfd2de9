/*
 * Tests the reading of an HTTP response head: ParseHttpHead takes a strict status line's code and
 * the header lines before the first empty line, HeadEnd gives the offset where the body starts,
 * IsRedirectCode picks the redirect codes, and RetryAfterSeconds reads a delay from the headers.
 * Both helpers parse the whole text again on each call, so every check stands alone.
 */
#include "http/http_response.h"

#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

// The status code of the head of `response`; nothing when it has none.
std::optional<int> StatusOf(std::string_view response) {
  // A response whose head does not parse yields nothing here, so a case expecting nothing means no
  // status line was found.
  const std::optional<HttpHead> head = ParseHttpHead(response);
  if (!head) return std::nullopt;
  return head->status;
}

// The value of the header `name` of the head of `response`.
std::optional<std::string> HeaderOf(std::string_view response, std::string_view name) {
  const std::optional<HttpHead> head = ParseHttpHead(response);
  if (!head) return std::nullopt;
  // Find matches names in any case, as the "SERVER" lookup below relies on.
  const std::optional<std::string_view> value = head->headers.Find(name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

TEST(ParseHttpHeadTest, ReadsTheCodeOfTheFirstLineOnly) {
  struct Case {
    const char* response;
    std::optional<int> code;
  };
  // A code in the body is never read, and a status line without any line end still counts, as
  // "HTTP/1.1 307" shows.
  const Case cases[] = {
      {"HTTP/1.1 301 Moved Permanently\r\n\r\n", 301},
      {"HTTP/1.1 302 Moved Temporarily\r\nServer: nginx\r\n\r\n", 302},
      {"HTTP/1.0 200 OK\r\n\r\n<title>302 Found</title>", 200},
      {"HTTP/1.1 308\r\n\r\n", 308},
      {"HTTP/1.1 307", 307},
      {"HTTP/1.1 303 See Other\n", 303},
      {"HTTP/1.1 303\r\n", 303},
      // Anything but "HTTP/" digit "." digit, blank, three digits, blank or end.
      {"HTTP/2 303 See Other\r\n", std::nullopt},
      {"HTTP/1.1 503Service Unavailable\r\n", std::nullopt},
      {"HTTP/1.1  200 OK\r\n", std::nullopt},
      {"HTTP/1.1 200\tOK\r\n", std::nullopt},
      {"HTTP/1.10 200 OK\r\n", std::nullopt},
      {"HTTP/1.1 3020 Odd\r\n", std::nullopt},
      {"HTTP/1.1 30 Short\r\n", std::nullopt},
      {"HTTP/1.1 3x2 Found\r\n", std::nullopt},
      {"HTTP/ 302 Found\r\n", std::nullopt},
      {"http/1.1 302 Found\r\n", std::nullopt},
      {"ICY 200 OK\r\n", std::nullopt},
      {"<rss>302 Found</rss>", std::nullopt},
      {"", std::nullopt},
      {"\r\nHTTP/1.1 302 Found\r\n", std::nullopt},
  };
  // The response text is streamed into the failure message, so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(StatusOf(c.response), c.code) << c.response;
}

TEST(ParseHttpHeadTest, HeadEndsAtTheFirstEmptyLineOfEitherLineEnd) {
  // "HTTP/1.1 200 OK\r\n" is 17 bytes and "A: b\r\n" takes it to 23; the empty line ends at 25,
  // the first body byte.
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody"), 25u);
  // With bare LFs: 16 + 5 = 21, and the lone LF ends the head at 22.
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\nA: b\n\nbody"), 22u);
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\nA: b\n\r\nbody"), 23u);
  // Without a complete empty line there is no end yet; a trailing "\r" alone does not make one.
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n"), std::string_view::npos);
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n\r"), std::string_view::npos);
  // Bare LF header lines are lines, Content-Length and all.
  EXPECT_EQ(HeaderOf("HTTP/1.1 302 Found\nLocation: /x\nA: b\n\n", "Location"), "/x");
}

TEST(ParseHttpHeadTest, OnlyTheFiveRedirectCodesRedirect) {
  // Every code from 100 to 599 is checked, so any extra or missing redirect code fails.
  for (int code = 100; code < 600; ++code) {
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    EXPECT_EQ(IsRedirectCode(code), redirect) << code;
  }
}

TEST(ParseHttpHeadTest, FindsAHeaderByNameInAnyCaseBeforeTheBlankLine) {
  const std::string response =
      "HTTP/1.1 301 Moved\r\n"
      "Server: test\r\n"
      "X-Location: http://other.example/x\r\n"
      "location:   https://feeds.example/a?b=1 \t\r\n"
      "Location: http://second.example/\r\n"
      "\r\n"
      "Content-Length: 99\r\n";
  // The first match in order wins, and its value loses blanks and tabs on both sides; "X-Location"
  // does not match.
  EXPECT_EQ(HeaderOf(response, "Location"), "https://feeds.example/a?b=1");
  EXPECT_EQ(HeaderOf(response, "SERVER"), "test");
  // Body lines are no headers, and the status line is none either.
  EXPECT_EQ(HeaderOf(response, "Content-Length"), std::nullopt);
  // A text without a status line has no head, so even its header lines are not found.
  EXPECT_EQ(HeaderOf("Location: http://a/b\r\n\r\n", "Location"), std::nullopt);
  // Headers of a response cut before its blank line still count.
  EXPECT_EQ(HeaderOf("HTTP/1.1 200 OK\r\nContent-Length: 5", "content-length"), "5");
  // Names match whole, never as a prefix.
  EXPECT_EQ(HeaderOf("HTTP/1.1 200 OK\r\nLoc: x\r\n\r\n", "Location"), std::nullopt);
}

// Every header line with a ":" is kept in order, its value trimmed of
// blanks and tabs; lines without one are passed over.
TEST(ParseHttpHeadTest, KeepsEveryHeaderLineInOrder) {
  const std::optional<HttpHead> head = ParseHttpHead(
      "HTTP/1.1 503 Service Unavailable\r\n"
      "Retry-After:\t 120 \r\n"
      "no colon here\r\n"
      "Set-Cookie: a=1\r\n"
      "set-cookie: b=2\n"
      "X-Empty:\r\n"
      "\r\n"
      "Body-Line: no\r\n");
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->status, 503);
  // Names keep their own case, lines without ":" are skipped, and an empty value is kept.
  EXPECT_EQ(head->headers.fields(),
            (std::vector<HttpHeaderField>{{"Retry-After", "120"},
                                          {"Set-Cookie", "a=1"},
                                          {"set-cookie", "b=2"},
                                          {"X-Empty", ""}}));
  // FindAll returns every match in order, in any case.
  EXPECT_EQ(head->headers.FindAll("SET-COOKIE"), (std::vector<std::string_view>{"a=1", "b=2"}));
  EXPECT_EQ(head->headers.Find("Body-Line"), std::nullopt);
  EXPECT_EQ(RetryAfterSeconds(head->headers), 120);
}

TEST(ParseHttpHeadTest, RetryAfterIsSecondsOfDigitsAloneBoundedByADay) {
  struct Case {
    const char* value;
    std::optional<long long> seconds;
  };
  // Digits beyond a day are clamped to 86400; signs, fractions and dates give nothing.
  const Case cases[] = {{"0", 0},          {"3", 3},
                        {"86400", 86400},  {"99999999999999999999999", 86400},
                        {"", std::nullopt}, {"-1", std::nullopt},
                        {"1.5", std::nullopt}, {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt}};
  for (const Case& c : cases) {
    HttpHeaders headers;
    headers.Add("Retry-After", c.value);
    EXPECT_EQ(RetryAfterSeconds(headers), c.seconds) << c.value;
  }
  // Without the header there is no delay.
  EXPECT_EQ(RetryAfterSeconds(HttpHeaders()), std::nullopt);
}

}  // namespace
}  // namespace trawlfeed
