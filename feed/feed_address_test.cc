#include "feed/feed_address.h"

#include <cstdio>
#include <string>

#include "gtest/gtest.h"

namespace trawlfeed {
namespace {

TEST(EncodeQueryTest, Cases) {
  struct Case {
    std::string query;
    std::string encoded;
  };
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
      std::snprintf(hex, sizeof(hex), "%%%02X", code);
      expected = hex;
    }
    EXPECT_EQ(EncodeQuery(std::string(1, c)), expected) << "byte " << code;
  }
}

TEST(FeedAddressTest, HostAndPath) {
  FeedLocation feed = FeedAddress("town", "cat", "red bike");
  EXPECT_EQ(feed.host, "town.craigslist.org");
  EXPECT_EQ(feed.path, "/search/cat?query=red+bike&format=rss");
}

// The category and the city label are placed as they are, and an empty
// query still gives a "query=" value.
TEST(FeedAddressTest, PartsUnchanged) {
  FeedLocation feed = FeedAddress(" sf bay", "s s?a&b", "");
  EXPECT_EQ(feed.host, " sf bay.craigslist.org");
  EXPECT_EQ(feed.path, "/search/s s?a&b?query=+&format=rss");
}

}  // namespace
}  // namespace trawlfeed
