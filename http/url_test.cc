#include "http/url.h"

#include <optional>
#include <string>
#include <string_view>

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

// Each part as Parse reads it: the login up to the last "@", the
// password after the first ":", an IPv6 host in brackets, escapes kept.
TEST(UrlParseTest, ReadsEachPartOfAnAddress) {
  struct Case {
    std::string_view text;
    std::string_view scheme;
    std::optional<UrlLogin> login;
    std::string_view host;
    int port;
    std::string_view path;
    std::optional<int> named_port;
    std::optional<AuthorityFault> fault;
  };
  const Case cases[] = {
      {"http://h.example/a?b", "http", std::nullopt, "h.example", 80, "/a?b", std::nullopt,
       std::nullopt},
      {"HTTPS://H.example", "HTTPS", std::nullopt, "H.example", 443, "/", std::nullopt,
       std::nullopt},
      {"https://h:8443?q=1", "https", std::nullopt, "h", 8443, "/?q=1", 8443, std::nullopt},
      {"http://h:/p", "http", std::nullopt, "h", 80, "/p", std::nullopt, std::nullopt},
      {"http://[::1]:8080/x", "http", std::nullopt, "[::1]", 8080, "/x", 8080, std::nullopt},
      {"https://[2001:db8::1]/", "https", std::nullopt, "[2001:db8::1]", 443, "/", std::nullopt,
       std::nullopt},
      {"json://u:p@ss@[::1]:8080/hook?+X-Token=s", "json", UrlLogin{"u", "p@ss"}, "[::1]", 8080,
       "/hook?+X-Token=s", 8080, std::nullopt},
      {"mailto://me:se:cret@example.com/a@b.example", "mailto", UrlLogin{"me", "se:cret"},
       "example.com", 0, "/a@b.example", std::nullopt, std::nullopt},
      {"ntfy://us%40r@host/t", "ntfy", UrlLogin{"us%40r", std::nullopt}, "host", 0, "/t",
       std::nullopt, std::nullopt},
      {"json://@host", "json", UrlLogin{"", std::nullopt}, "host", 0, "/", std::nullopt,
       std::nullopt},
      {"http://h/a%20b?c=%2F", "http", std::nullopt, "h", 80, "/a%20b?c=%2F", std::nullopt,
       std::nullopt},
      {"http://h/a#f?g", "http", std::nullopt, "h", 80, "/a#f?g", std::nullopt, std::nullopt},
      {"http:///p", "http", std::nullopt, "", 80, "/p", std::nullopt, AuthorityFault::kNoHost},
      {"http://[::1/p", "http", std::nullopt, "", 80, "/p", std::nullopt,
       AuthorityFault::kBadIpv6},
      {"http://::1/p", "http", std::nullopt, "", 80, "/p", std::nullopt,
       AuthorityFault::kIpv6Unbracketed},
      {"http://h:65536/", "http", std::nullopt, "", 80, "/", std::nullopt,
       AuthorityFault::kBadPort},
  };
  for (const Case& c : cases) {
    const UrlRead read = Url::Parse(c.text);
    EXPECT_TRUE(read.has_scheme) << c.text;
    EXPECT_EQ(read.scheme, c.scheme) << c.text;
    EXPECT_EQ(read.url.login, c.login) << c.text;
    EXPECT_EQ(read.url.host, c.host) << c.text;
    EXPECT_EQ(read.url.port, c.port) << c.text;
    EXPECT_EQ(read.url.path, c.path) << c.text;
    EXPECT_EQ(read.named_port, c.named_port) << c.text;
    EXPECT_EQ(read.fault, c.fault) << c.text;
  }
}

TEST(UrlParseTest, KeepsThePartsAsWritten) {
  const UrlRead read = Url::Parse("ntfy://User:Pw@Host:0099/t1?priority=high&tags=a");
  EXPECT_EQ(read.login, "User:Pw");
  EXPECT_TRUE(read.has_login);
  EXPECT_EQ(read.authority, "Host:0099");
  EXPECT_EQ(read.named_port, 99);
  EXPECT_EQ(read.path, "/t1");
  EXPECT_EQ(read.query, "priority=high&tags=a");
  // A text without "://" is read as an authority and what follows it.
  const UrlRead bare = Url::Parse("u:p@host/x");
  EXPECT_FALSE(bare.has_scheme);
  EXPECT_EQ(bare.login, "u:p");
  EXPECT_EQ(bare.authority, "host");
  EXPECT_EQ(Url::Parse("json://h/p").query, std::nullopt);
  EXPECT_EQ(Url::Parse("json://h/p?").query, "");
}

TEST(UrlParseTest, RedactedUpToQueryHidesThePasswordOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"json://u:p@ss@[::1]:8080/hook?x=1", "json://u:***@[::1]:8080/hook"},
      {"JSON://u@h/p", "JSON://u@h/p"},
      {"mailto://me:@h", "mailto://me:***@h"},
      {"ntfys://topic", "ntfys://topic"},
      {"u:p@host/x", "u:***@host/x"},
      {"://a:b@c", "://a:***@c"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(Url::Parse(text).RedactedUpToQuery(), shown) << text;
  }
}

TEST(UrlTest, HostnameDropsTheBracketsOfAnIpv6Address) {
  EXPECT_EQ((Url{false, "[::1]", 80, "/"}).Hostname(), "::1");
  EXPECT_EQ((Url{false, "h.example", 80, "/"}).Hostname(), "h.example");
  EXPECT_EQ(Url::Parse("https://[fe80::1]:8443/").url.Hostname(), "fe80::1");
}

TEST(UrlTest, TextWithAndWithoutTheLogin) {
  const Url url = Url::Parse("https://us%40r:p%3Ass@h.example:8443/a?b").url;
  EXPECT_EQ(url.Text(), "https://h.example:8443/a?b");
  EXPECT_EQ(url.TextWithLogin(), "https://us%40r:p%3Ass@h.example:8443/a?b");
  EXPECT_EQ(url.Redacted(), "https://us%40r:***@h.example:8443/a?b");
  const Url user_only = Url::Parse("http://me@h/").url;
  EXPECT_EQ(user_only.Redacted(), "http://me@h/");
  EXPECT_EQ((Url{false, "h", 80, "/"}).Redacted(), "http://h/");
  EXPECT_EQ(url.PathWithoutQuery(), "/a");
  EXPECT_EQ(url.Query(), "b");
  EXPECT_EQ((Url{false, "h", 80, "/a"}).Query(), "");
}

// What the redirect reader gave before it was Url::Resolve, for the
// reference forms and hosts that the address readers took apart apiece.
TEST(UrlResolveTest, GivesWhatTheRedirectReaderGave) {
  const Url from{true, "base.example", 8443, "/a/b?c=d"};
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"http://[::1]:8080/a", "http://[::1]:8080/a"},
      {"https://[2001:db8::1]/x?y", "https://[2001:db8::1]/x?y"},
      {"//host/x", "https://host/x"},
      {"/x", "https://base.example:8443/x"},
      {"x", "https://base.example:8443/a/x"},
      {"../x", "https://base.example:8443/x"},
      {"?q", "https://base.example:8443/a/b?q"},
      {"#f", "https://base.example:8443/a/b?c=d"},
      {"//h.example:8443", "https://h.example:8443/"},
      {"/a%20b/c?d=%2F", "https://base.example:8443/a%20b/c?d=%2F"},
      {"https://H.Example:443/p/../q", "https://H.Example/q"},
      {"http://u:p@h/x", std::nullopt},
      {"//u@h/x", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://h:0/", std::nullopt},
  };
  for (const auto& [reference, text] : cases) {
    const std::optional<Url> target = from.Resolve(reference);
    ASSERT_EQ(target.has_value(), text.has_value()) << reference;
    if (target) {
      EXPECT_EQ(target->Text(), *text) << reference;
      EXPECT_EQ(target->login, std::nullopt) << reference;
    }
  }
  // A base with a login lends it to no reference.
  const Url with_login = Url::Parse("http://u:p@h/a/b").url;
  EXPECT_EQ(with_login.Resolve("c")->login, std::nullopt);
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
