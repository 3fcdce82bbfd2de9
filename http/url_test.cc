#include "http/url.h"

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(UrlTest, EachSchemeHasItsDefaultPort) {
  EXPECT_EQ(DefaultPort(false), 80);
  EXPECT_EQ(DefaultPort(true), 443);
  EXPECT_EQ(Url().port, DefaultPort(false));
}

// The port is named only when it is not the scheme's own.
TEST(UrlTest, HostAndPortNamesThePortWhenItIsNotTheSchemes) {
  EXPECT_EQ((Url{false, "h", 80, "/"}).HostAndPort(), "h");
  EXPECT_EQ((Url{true, "h", 443, "/"}).HostAndPort(), "h");
  EXPECT_EQ((Url{true, "h", 80, "/"}).HostAndPort(), "h:80");
  EXPECT_EQ((Url{false, "h", 443, "/"}).HostAndPort(), "h:443");
  EXPECT_EQ((Url{false, "[::1]", 8080, "/"}).HostAndPort(), "[::1]:8080");
}

TEST(UrlTest, Text) {
  EXPECT_EQ((Url{false, "h", 80, "/a?b"}).Text(), "http://h/a?b");
  EXPECT_EQ((Url{true, "h", 443, "/"}).Text(), "https://h/");
  EXPECT_EQ((Url{true, "[::1]", 80, "/x"}).Text(), "https://[::1]:80/x");
  EXPECT_EQ((Url{false, "h", 8080, "/x"}).Text(), "http://h:8080/x");
}

TEST(UrlResolveTest, ReferencesAreResolvedAgainstTheAddressTheyCameFrom) {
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
  for (const Case& c : cases) EXPECT_EQ(from.Resolve(c.location), c.target) << c.location;
  // An empty location resolves to the address itself (and is refused by
  // the fetch's bound on redirects, never by a loop).
  EXPECT_EQ(from.Resolve("#"), from);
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
