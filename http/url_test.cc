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

}  // namespace
}  // namespace trawlfeed
