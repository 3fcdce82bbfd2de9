/*
 * Checks the response readers against literal responses: the status code taken only from the first
 * line, the exact set of redirect codes, header lookup limited to the lines between the first line
 * and the blank line, and redirect targets resolved against a hop whose port is neither default.
 * Each table case pairs an input with its expected result, and a failing case prints its input.
 */
#include "feed/http_response.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(HttpStatusCodeTest, ReadsTheCodeOfTheFirstLineOnly) {
  struct Case {
    const char* response;
    std::optional<int> code;
  };
  // Body text that looks like a status does not count, and "HTTP/2" without a minor version is
  // read. A four- or two-digit code, a lowercase "http/", or a line before the status line gives
  // nothing.
  const Case cases[] = {
      {"HTTP/1.1 301 Moved Permanently\r\n\r\n", 301},
      {"HTTP/1.1 302 Moved Temporarily\r\nServer: nginx\r\n\r\n", 302},
      {"HTTP/1.0 200 OK\r\n\r\n<title>302 Found</title>", 200},
      {"HTTP/1.1 308\r\n\r\n", 308},
      {"HTTP/1.1 307", 307},
      {"HTTP/2 303 See Other\r\n", 303},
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
  for (const Case& c : cases) EXPECT_EQ(HttpStatusCode(c.response), c.code) << c.response;
}

// Sweeps every code from 100 to 599, so any extra code taken as a redirect fails here too.
TEST(HttpStatusCodeTest, OnlyTheFiveRedirectCodesRedirect) {
  for (int code = 100; code < 600; ++code) {
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    EXPECT_EQ(IsRedirectCode(code), redirect) << code;
  }
}

// The two Location lines, the first in lower case, show that the first match wins and that the
// blanks and tab after its value are cut.
TEST(HttpHeaderTest, FindsAHeaderByNameInAnyCaseBeforeTheBlankLine) {
  const std::string response =
      "HTTP/1.1 301 Moved\r\n"
      "Server: test\r\n"
      "X-Location: http://other.example/x\r\n"
      "location:   https://feeds.example/a?b=1 \t\r\n"
      "Location: http://second.example/\r\n"
      "\r\n"
      "Content-Length: 99\r\n";
  EXPECT_EQ(HttpHeader(response, "Location"), "https://feeds.example/a?b=1");
  EXPECT_EQ(HttpHeader(response, "SERVER"), "test");
  // Body lines are no headers, and the status line is none either.
  EXPECT_EQ(HttpHeader(response, "Content-Length"), std::nullopt);
  // The only line here is the first, which is read as the status line, so no header is found.
  EXPECT_EQ(HttpHeader("Location: http://a/b\r\n\r\n", "Location"), std::nullopt);
  // Headers of a response cut before its blank line still count.
  EXPECT_EQ(HttpHeader("HTTP/1.1 200 OK\r\nContent-Length: 5", "content-length"), "5");
  EXPECT_EQ(HttpHeader("HTTP/1.1 200 OK\r\nLoc: x\r\n\r\n", "Location"), std::nullopt);
}

TEST(RedirectTargetTest, AbsoluteAndPathLocations) {
  // Port 8443 is neither default. The cases show that an absolute URL takes its scheme's default
  // port, 443 even for the same host, while a path keeps the hop's port.
  const HttpHop from{true, "sfbay.craigslist.org", 8443, "/search/sss?query=a&format=rss"};
  struct Case {
    const char* location;
    std::optional<HttpHop> target;
  };
  const Case cases[] = {
      {"http://second.example/feed?x=1", HttpHop{false, "second.example", 80, "/feed?x=1"}},
      {"https://sfbay.craigslist.org/search/sss?query=a&format=rss",
       HttpHop{true, "sfbay.craigslist.org", 443, "/search/sss?query=a&format=rss"}},
      {"HTTPS://Mixed.Example:8443/", HttpHop{true, "Mixed.Example", 8443, "/"}},
      {"http://h.example:65535/p", HttpHop{false, "h.example", 65535, "/p"}},
      {"/other?y=2", HttpHop{true, "sfbay.craigslist.org", 8443, "/other?y=2"}},
      {"/", HttpHop{true, "sfbay.craigslist.org", 8443, "/"}},
      {"http://hostonly.example", std::nullopt},
      {"http:///path", std::nullopt},
      {"http://h.example:0/p", std::nullopt},
      {"http://h.example:65536/p", std::nullopt},
      {"http://h.example:/p", std::nullopt},
      {"http://h.example:8a/p", std::nullopt},
      {"//other.example/p", std::nullopt},
      {"ftp://files.example/x", std::nullopt},
      {"feed.rss", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(RedirectTarget(from, c.location), c.target) << c.location;
}

}  // namespace
}  // namespace trawlfeed
