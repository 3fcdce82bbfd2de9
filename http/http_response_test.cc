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
  const std::optional<HttpHead> head = ParseHttpHead(response);
  if (!head) return std::nullopt;
  return head->status;
}

// The value of the header `name` of the head of `response`.
std::optional<std::string> HeaderOf(std::string_view response, std::string_view name) {
  const std::optional<HttpHead> head = ParseHttpHead(response);
  if (!head) return std::nullopt;
  const std::optional<std::string_view> value = head->headers.Find(name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

TEST(ParseHttpHeadTest, ReadsTheCodeOfTheFirstLineOnly) {
  struct Case {
    const char* response;
    std::optional<int> code;
  };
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
  for (const Case& c : cases) EXPECT_EQ(StatusOf(c.response), c.code) << c.response;
}

TEST(ParseHttpHeadTest, HeadEndsAtTheFirstEmptyLineOfEitherLineEnd) {
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody"), 25u);
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\nA: b\n\nbody"), 22u);
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\nA: b\n\r\nbody"), 23u);
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n"), std::string_view::npos);
  EXPECT_EQ(HeadEnd("HTTP/1.1 200 OK\r\nA: b\r\n\r"), std::string_view::npos);
  // Bare LF header lines are lines, Content-Length and all.
  EXPECT_EQ(HeaderOf("HTTP/1.1 302 Found\nLocation: /x\nA: b\n\n", "Location"), "/x");
}

TEST(ParseHttpHeadTest, OnlyTheFiveRedirectCodesRedirect) {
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
  EXPECT_EQ(HeaderOf(response, "Location"), "https://feeds.example/a?b=1");
  EXPECT_EQ(HeaderOf(response, "SERVER"), "test");
  // Body lines are no headers, and the status line is none either.
  EXPECT_EQ(HeaderOf(response, "Content-Length"), std::nullopt);
  EXPECT_EQ(HeaderOf("Location: http://a/b\r\n\r\n", "Location"), std::nullopt);
  // Headers of a response cut before its blank line still count.
  EXPECT_EQ(HeaderOf("HTTP/1.1 200 OK\r\nContent-Length: 5", "content-length"), "5");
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
  EXPECT_EQ(head->headers.fields(),
            (std::vector<HttpHeaderField>{{"Retry-After", "120"},
                                          {"Set-Cookie", "a=1"},
                                          {"set-cookie", "b=2"},
                                          {"X-Empty", ""}}));
  EXPECT_EQ(head->headers.FindAll("SET-COOKIE"), (std::vector<std::string_view>{"a=1", "b=2"}));
  EXPECT_EQ(head->headers.Find("Body-Line"), std::nullopt);
  EXPECT_EQ(RetryAfterSeconds(head->headers), 120);
}

TEST(ParseHttpHeadTest, RetryAfterIsSecondsOfDigitsAloneBoundedByADay) {
  struct Case {
    const char* value;
    std::optional<long long> seconds;
  };
  const Case cases[] = {{"0", 0},          {"3", 3},
                        {"86400", 86400},  {"99999999999999999999999", 86400},
                        {"", std::nullopt}, {"-1", std::nullopt},
                        {"1.5", std::nullopt}, {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt}};
  for (const Case& c : cases) {
    HttpHeaders headers;
    headers.Add("Retry-After", c.value);
    EXPECT_EQ(RetryAfterSeconds(headers), c.seconds) << c.value;
  }
  EXPECT_EQ(RetryAfterSeconds(HttpHeaders()), std::nullopt);
}

TEST(RedirectTargetTest, LocationsAreResolvedAgainstTheAddressThatAnswered) {
  const Url from{true, "sfbay.craigslist.org", 8443, "/search/sss?query=a&format=rss"};
  const std::string kHost = "sfbay.craigslist.org";
  struct Case {
    std::string location;
    std::optional<Url> target;
  };
  const Case cases[] = {
      {"http://second.example/feed?x=1", Url{false, "second.example", 80, "/feed?x=1"}},
      {"https://sfbay.craigslist.org/search/sss?query=a&format=rss",
       Url{true, kHost, 443, "/search/sss?query=a&format=rss"}},
      {"HTTPS://Mixed.Example:8443/", Url{true, "Mixed.Example", 8443, "/"}},
      {"hTTp://h.example:65535/p", Url{false, "h.example", 65535, "/p"}},
      {"http://hostonly.example", Url{false, "hostonly.example", 80, "/"}},
      {"http://hostonly.example?q=1", Url{false, "hostonly.example", 80, "/?q=1"}},
      {"http://h.example:/p", Url{false, "h.example", 80, "/p"}},
      {"http://[::1]:3000/feed", Url{false, "[::1]", 3000, "/feed"}},
      {"https://[::1]/feed", Url{true, "[::1]", 443, "/feed"}},
      // Scheme-relative: the scheme of the address that answered.
      {"//other.example/p", Url{true, "other.example", 443, "/p"}},
      {"//other.example:81", Url{true, "other.example", 81, "/"}},
      // On the same scheme, host and port.
      {"/other?y=2", Url{true, kHost, 8443, "/other?y=2"}},
      {"/", Url{true, kHost, 8443, "/"}},
      {"feed.rss", Url{true, kHost, 8443, "/search/feed.rss"}},
      {"feed?x", Url{true, kHost, 8443, "/search/feed?x"}},
      {"../x", Url{true, kHost, 8443, "/x"}},
      {"../../../x", Url{true, kHost, 8443, "/x"}},
      {"./a/./b/../c", Url{true, kHost, 8443, "/search/a/c"}},
      {"/a/b/../../c/.", Url{true, kHost, 8443, "/c/"}},
      {"?query=b", Url{true, kHost, 8443, "/search/sss?query=b"}},
      {"#top", Url{true, kHost, 8443, "/search/sss?query=a&format=rss"}},
      {"/p#top", Url{true, kHost, 8443, "/p"}},
      {"/p?q=1#top?x", Url{true, kHost, 8443, "/p?q=1"}},
      // Bytes over 127 are sent percent-encoded.
      {"/caf\xc3\xa9", Url{true, kHost, 8443, "/caf%C3%A9"}},
      {"http://h.example/\xe9", Url{false, "h.example", 80, "/%E9"}},
      // Bad redirects.
      {"https://host/p\nX-Injected: 1", std::nullopt},
      {"https://host/p\r\nX-Injected: 1", std::nullopt},
      {"/a b", std::nullopt},
      {"/a\tb", std::nullopt},
      {std::string("/a\0b", 4), std::nullopt},
      {"/a\x7f", std::nullopt},
      {"http://user:pass@host.example/p", std::nullopt},
      {"http://user@host.example/p", std::nullopt},
      {"http:///path", std::nullopt},
      {"http:/path", std::nullopt},
      {"http://h.example:0/p", std::nullopt},
      {"http://h.example:65536/p", std::nullopt},
      {"http://h.example:8a/p", std::nullopt},
      {"http://[::1/p", std::nullopt},
      {"ftp://files.example/x", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"mailto:a@b.example", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RedirectTarget(from, c.location), c.target) << c.location;
  // An empty location resolves to the address itself (and is refused by
  // the fetch's bound on redirects, never by a loop).
  EXPECT_EQ(RedirectTarget(from, "#"), from);
}

TEST(RemoveDotSegmentsTest, AsTheStandardsExamplesShow) {
  EXPECT_EQ(RemoveDotSegments("/a/b/c/./../../g"), "/a/g");
  EXPECT_EQ(RemoveDotSegments("mid/content=5/../6"), "mid/6");
  EXPECT_EQ(RemoveDotSegments("/.."), "/");
  EXPECT_EQ(RemoveDotSegments("/a/.."), "/");
  EXPECT_EQ(RemoveDotSegments("/a/b/"), "/a/b/");
}

}  // namespace
}  // namespace trawlfeed
