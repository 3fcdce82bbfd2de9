/*
 * Tests for the feed-address functions, driven mostly by tables of cases. EncodeQuery is checked
 * on chosen queries and on all 256 single bytes against rules restated in the test, and
 * EncodeSearch on its double encoding. FeedAddress, a default-built FeedUrlTemplate and one parsed
 * from kDefaultFeedUrl must give the same Url. User templates are checked once for the Url they
 * fill and once for the first fault Read reports, together with the words TemplateFaultText gives
 * for each fault.
 */
#include "feed/feed_address.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace trawlfeed {
namespace {

TEST(EncodeQueryTest, Cases) {
  struct Case {
    // A std::string field, not a C string, so that the case built with std::string(1, '\0') keeps
    // its NUL byte and checks that it encodes to "%00".
    std::string query;
    std::string encoded;
  };
  // "50%" gives "50%25": the "%" is itself encoded, so an encoded query never holds a "%" that
  // does not begin an escape.
  const Case cases[] = {
      {"red bike", "red+bike"},
      {"", "+"},
      {"  ", "++"},
      {"c++", "c%2B%2B"},
      {"50%", "50%25"},
      {"a&b=c", "a%26b%3Dc"},
      {"\t", "%09"},
      {"\xE9", "%E9"},
      {"caf\xC3\xA9", "caf%C3%A9"},  // a multi-byte character, byte by byte
      {std::string(1, '\0'), "%00"},
      {"Hello-World.2", "Hello-World.2"},
      {"_~*/,", "%5F%7E%2A%2F%2C"},
      {" x ", "+x+"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeQuery(c.query), c.encoded) << "query: " << c.query;
  }
}

// Every byte on its own: only ASCII letters, digits, "." and "-" stay, the
// blank becomes "+", all others become "%" and two upper-case hex digits.
TEST(EncodeQueryTest, EveryByte) {
  // The expected value is worked out here without the encoder's byte tables, so adding a byte to
  // kQuerySafeCharacters or dropping one from it makes this loop fail.
  for (int code = 0; code < 256; ++code) {
    char c = static_cast<char>(code);
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-';
    std::string expected;
    if (c == ' ') {
      expected = "+";
    } else if (kept) {
      expected = std::string(1, c);
    } else {
      char hex[4];
      // "%%%02X" writes a "%" and then two upper-case hex digits; byte 233 gives "%E9". Four chars
      // hold those three and the terminator.
      std::snprintf(hex, sizeof(hex), "%%%02X", code);
      expected = hex;
    }
    EXPECT_EQ(EncodeQuery(std::string(1, c)), expected) << "byte " << code;
  }
}

TEST(FeedAddressTest, HostAndPath) {
  const SearchLine line{"cat", "red bike"};
  Url feed = FeedAddress({"town", line});
  // The port is 80 because the default template is http and names no port.
  EXPECT_EQ(feed, (Url{false, "town.craigslist.org", 80,
                                "/search/cat?query=red+bike&format=rss"}));
}

// The category and the city label are placed as they are, and an empty
// query still gives a "query=" value.
TEST(FeedAddressTest, PartsUnchanged) {
  const SearchLine line{"s s?a&b", ""};
  // The leading blank of the city is kept in the host, and the category's "?" stays as it is, so
  // the path holds two "?".
  Url feed = FeedAddress({" sf bay", line});
  EXPECT_EQ(feed.host, " sf bay.craigslist.org");
  EXPECT_EQ(feed.path, "/search/s s?a&b?query=+&format=rss");
}

TEST(EncodeSearchTest, Cases) {
  struct Case {
    std::string category, query, encoded;
  };
  // The query is encoded twice. For "c++ 50%", EncodeQuery gives "c%2B%2B+50%25", and then each
  // "%" becomes "%25" and the "+" becomes "%2B", which gives "c%252B%252B%2B50%2525".
  const Case cases[] = {
      {"bia", "c++ 50%", "bia%3Fquery%3Dc%252B%252B%2B50%2525"},
      {"sss", "red bike", "sss%3Fquery%3Dred%2Bbike"},
      {"sss", "caf\xE9", "sss%3Fquery%3Dcaf%25E9"},
      {"sss", "", "sss%3Fquery%3D%2B"},
      // The bytes a parameter keeps, in the category too; all others go.
      {"a-b.c_d~e", "x", "a-b.c_d~e%3Fquery%3Dx"},
      {"a b/&\xFF", "x", "a%20b%2F%26%FF%3Fquery%3Dx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeSearch(c.category, c.query), c.encoded) << c.category << "|" << c.query;
  }
}

// The service's template fills the service's own address byte for byte,
// whatever the city label and the category hold.
TEST(FeedUrlTemplateTest, TheDefaultIsTheServicesAddress) {
  const struct {
    std::string city;
    SearchLine line;
  } searches[] = {
      {"town", {"cat", "red bike"}},
      {" sf bay", {"s s?a&b", ""}},
      {"a/b:8080", {"x/y", "c++ 50%"}},
      {"caf\xE9", {"{query}", "caf\xE9"}},
      {"", {"", "  "}},
  };
  // The template from the default constructor, the parsed default and FeedAddress must each match
  // a Url built by hand. A city such as "a/b:8080" stays in the host and never becomes a path or
  // port, because the template itself fixes the scheme, host and port. A category "{query}" is
  // placed literally, because Join does not split placeholder values again.
  const FeedUrlTemplate url;
  const std::optional<FeedUrlTemplate> parsed = FeedUrlTemplate::Parse(kDefaultFeedUrl);
  ASSERT_TRUE(parsed.has_value());
  for (const auto& c : searches) {
    const FeedSearch search{c.city, c.line};
    const Url want{
        false, c.city + ".craigslist.org", 80,
        "/search/" + c.line.category + "?query=" + EncodeQuery(c.line.query) + "&format=rss"};
    EXPECT_EQ(url.Fill(search), want) << search.city;
    EXPECT_EQ(parsed->Fill(search), want) << search.city;
    EXPECT_EQ(FeedAddress(search), want) << search.city;
  }
}

TEST(FeedUrlTemplateTest, PlaceholdersSchemesPortsAndPaths) {
  struct Case {
    std::string url;
    FeedSearch search;
    Url location;
  };
  const SearchLine bike_line{"bia", "red bike"};
  const SearchLine symbols_line{"bia", "c++ 50%"};
  const SearchLine accent_line{"sss", "caf\xE9"};
  const FeedSearch bike{"sfbay", bike_line};
  const FeedSearch symbols{"sfbay", symbols_line};
  const FeedSearch accent{"sfbay", accent_line};
  // An explicit port of "080" reads as 80, and an empty port after ":" takes the scheme's own
  // port, 80 or 443.
  const Case cases[] = {
      {"http://feeds.example/{city}", bike, {false, "feeds.example", 80, "/sfbay"}},
      {"http://feeds.example/{category}", bike, {false, "feeds.example", 80, "/bia"}},
      {"http://feeds.example/{query}", bike, {false, "feeds.example", 80, "/red+bike"}},
      {"http://feeds.example/{query}", symbols, {false, "feeds.example", 80, "/c%2B%2B+50%25"}},
      {"http://feeds.example/{query}", accent, {false, "feeds.example", 80, "/caf%E9"}},
      {"http://feeds.example/{search}",
       bike,
       {false, "feeds.example", 80, "/bia%3Fquery%3Dred%2Bbike"}},
      {"http://feeds.example/{search}",
       symbols,
       {false, "feeds.example", 80, "/bia%3Fquery%3Dc%252B%252B%2B50%2525"}},
      {"http://feeds.example/{search}",
       accent,
       {false, "feeds.example", 80, "/sss%3Fquery%3Dcaf%25E9"}},
      {"http://127.0.0.1:3000/?action=display&bridge=Craigslist&region={city}"
       "&search={search}&format=Atom",
       bike,
       {false, "127.0.0.1", 3000,
        "/?action=display&bridge=Craigslist&region=sfbay&search=bia%3Fquery%3Dred%2Bbike"
        "&format=Atom"}},
      // Each placeholder as often as it stands, in the host too.
      {"http://{city}.feeds.example/{city}/{city}",
       bike,
       {false, "sfbay.feeds.example", 80, "/sfbay/sfbay"}},
      // Scheme letters in any case; each scheme's own port.
      {"HTTPS://feeds.example/{city}", bike, {true, "feeds.example", 443, "/sfbay"}},
      {"Http://feeds.example/{city}", bike, {false, "feeds.example", 80, "/sfbay"}},
      {"https://feeds.example:8443/{city}", bike, {true, "feeds.example", 8443, "/sfbay"}},
      {"http://feeds.example:1/{city}", bike, {false, "feeds.example", 1, "/sfbay"}},
      {"http://feeds.example:65535/{city}", bike, {false, "feeds.example", 65535, "/sfbay"}},
      {"http://feeds.example:080/{city}", bike, {false, "feeds.example", 80, "/sfbay"}},
      // The path: "/" when empty, "/" in front of a leading "?".
      {"http://{city}.example", bike, {false, "sfbay.example", 80, "/"}},
      {"http://{city}.example:3000", bike, {false, "sfbay.example", 3000, "/"}},
      // The fragment is never sent.
      {"http://feeds.example/{city}#top", bike, {false, "feeds.example", 80, "/sfbay"}},
      {"http://feeds.example/?q={query}#x{y", bike, {false, "feeds.example", 80, "/?q=red+bike"}},
      {"http://feeds.example?q={query}", bike, {false, "feeds.example", 80, "/?q=red+bike"}},
      {"http://feeds.example:3000?q={query}", bike, {false, "feeds.example", 3000, "/?q=red+bike"}},
      // An IPv6 address in brackets, kept with them as a Host line names it;
      // a ":" without a port names the scheme's own.
      {"http://[::1]:8080/{search}", bike, {false, "[::1]", 8080, "/bia%3Fquery%3Dred%2Bbike"}},
      {"https://[2001:db8::7]/f?q={query}", bike, {true, "[2001:db8::7]", 443, "/f?q=red+bike"}},
      {"http://feeds.example:/{city}", bike, {false, "feeds.example", 80, "/sfbay"}},
  };
  // ASSERT_TRUE ends the test at the first template that does not parse, so Fill is never reached
  // through an empty optional.
  for (const Case& c : cases) {
    std::optional<FeedUrlTemplate> url = FeedUrlTemplate::Parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(url->Fill(c.search), c.location) << c.url;
  }
}

TEST(FeedUrlTemplateTest, MalformedTemplatesAreRefusedWithWhatIsWrong) {
  using F = TemplateTextFault;
  using A = AuthorityFault;
  struct Case {
    const char* url;
    TemplateFault fault;
  };
  const Case cases[] = {
      {"", F::kNoScheme},
      {"feeds.example/{search}", F::kNoScheme},
      {"ftp://feeds.example/{search}", F::kNoScheme},
      {"http:/feeds.example/x", F::kNoScheme},
      {"http//feeds.example/x", F::kNoScheme},
      {"http://", A::kNoHost},
      {"http:///x", A::kNoHost},
      {"http://?x", A::kNoHost},
      {"http://:3000/x", A::kNoHost},
      {"http://feeds.example:0/x", A::kBadPort},
      {"http://feeds.example:65536/x", A::kBadPort},
      {"http://feeds.example:123456/x", A::kBadPort},
      {"http://feeds.example:80a/x", A::kBadPort},
      {"http://feeds.example:-1/x", A::kBadPort},
      {"http://feeds.example:{city}/x", A::kBadPort},
      {"http://{city}:{query}/", A::kBadPort},
      {"http://user@feeds.example/{search}", A::kCredentials},
      {"http://[::1/{search}", A::kBadIpv6},
      {"http://[]:8080/{search}", A::kBadIpv6},
      {"http://[::1]8080/{search}", A::kBadIpv6},
      {"http://::1:8080/{search}", A::kIpv6Unbracketed},
      {"http://feeds.example/{town}", F::kBadBrace},
      {"http://feeds.example/{Query}", F::kBadBrace},
      {"http://feeds.example/{query", F::kBadBrace},
      {"http://feeds.example/query}", F::kBadBrace},
      {"http://feeds.example/{}", F::kBadBrace},
      {"http://feeds.example/{{query}}", F::kBadBrace},
      {"http://{city/x", F::kBadBrace},
      // No placeholder: every feed would be the same one.
      {"http://feeds.example/x", F::kNoPlaceholder},
      {"http://feeds.example:/x", F::kNoPlaceholder},
      {"http://feeds.example/x#{city}", F::kNoPlaceholder},
      {"http://[::1]:8080/x", F::kNoPlaceholder},
      // A control byte, a blank or a byte above 126 would go on the wire.
      {" http://feeds.example/x", F::kNotVisible},
      {"http://feeds.example/{city}\r\nX-Injected: yes", F::kNotVisible},
      {"http://feeds.example/{city}\r", F::kNotVisible},
      {"http://feeds.example/{city}\n", F::kNotVisible},
      {"http://feeds.example/{city}\t", F::kNotVisible},
      {"http://feeds.example/{city} x", F::kNotVisible},
      {"http://feeds.example/{city}\x7f", F::kNotVisible},
      {"http://feeds.example/caf\xe9/{city}", F::kNotVisible},
      {"http://feeds\x01.example/{city}", F::kNotVisible},
  };
  // The cases use 9 distinct faults: the four TemplateTextFault values and five AuthorityFault
  // values. The size check on this set therefore shows that no two of them share their words.
  std::set<std::string_view> texts;
  for (const Case& c : cases) {
    const FeedUrlRead read = FeedUrlTemplate::Read(c.url);
    // Read and Parse must agree: no template on any fault.
    EXPECT_FALSE(read.url.has_value()) << c.url;
    EXPECT_EQ(read.fault, c.fault) << c.url;
    EXPECT_FALSE(FeedUrlTemplate::Parse(c.url).has_value()) << c.url;
    texts.insert(TemplateFaultText(c.fault));
  }
  // Each fault has words of its own; only a missing placeholder says so.
  EXPECT_EQ(texts.size(), 9u);
  EXPECT_EQ(TemplateFaultText(F::kNoPlaceholder), "it holds no placeholder");
  EXPECT_EQ(TemplateFaultText(A::kBadPort), "its port is not a number from 1 to 65535");
}

}  // namespace
}  // namespace trawlfeed
