#include "base/web_link.h"

#include <string_view>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(IsWebLink, OnlyHttpAndHttpsInAnyCase) {
  struct Case {
    std::string_view link;
    bool web;
  };
  const Case cases[] = {
      {"http://sfbay.craigslist.org/bik/1.html", true},
      {"https://sfbay.craigslist.org/bik/1.html", true},
      {"HTTP://X", true},
      {"hTtPs://x", true},
      {"http://", true},
      {"", false},
      {"http:/x", false},
      {"http:x", false},
      {"https:", false},
      {"httpx://x", false},
      {"httpss://x", false},
      {"http:://x", false},
      // Bytes that differ from a letter of the scheme only in bits other
      // than its case.
      {"\xc8ttp://x", false},
      {"http\xd3://x", false},
      {"\x08ttp://x", false},
      {"http\x13://x", false},
      {"ftp://x", false},
      {"javascript:alert(1)", false},
      {"JavaScript:http://x", false},
      {"data:text/html,http://x", false},
      {"/bik/1.html", false},
      {"//x/1.html", false},
      {" http://x", false},
      {"\thttp://x", false},
      {std::string_view("h\0ttp://x", 9), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebLink(c.link), c.web) << c.link;
}

}  // namespace
}  // namespace trawlfeed
