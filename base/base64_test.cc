#include "base/base64.h"

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(Base64Test, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, encoded] : cases) EXPECT_EQ(Base64(bytes), encoded) << bytes;
  EXPECT_EQ(Base64(std::string("\0user\0p\xFF", 8)), "AHVzZXIAcP8=");
}

TEST(Base64Test, LinesEndInCrLf) {
  EXPECT_EQ(Base64Lines("foobarfoobar", 8), "Zm9vYmFy\r\nZm9vYmFy\r\n");
  EXPECT_EQ(Base64Lines(""), "");
}

}  // namespace
}  // namespace trawlfeed
