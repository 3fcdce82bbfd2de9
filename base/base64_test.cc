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

TEST(Base64Test, ReadsBackWhatItWrites) {
  for (std::string bytes : {std::string(), std::string("f"), std::string("fo"),
                            std::string("foo"), std::string("foobar"),
                            std::string("\0user\0p\xFF", 8)}) {
    EXPECT_EQ(FromBase64(Base64(bytes)), bytes) << Base64(bytes);
    EXPECT_EQ(FromBase64(Base64Lines(bytes, 4)), bytes) << Base64(bytes);
  }
}

TEST(Base64Test, ReadingAllowsLineBreaksButNothingElse) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {" Zm9v\r\nYmFy\n", "foobar"},  // blanks and line ends anywhere
      {"Zm\t9v", "foo"},
      {"Zg==", "f"},
      {"Zg", std::nullopt},      // a length that makes no whole bytes
      {"Zm9vY", std::nullopt},   // one digit of a group alone
      {"Zg===", std::nullopt},   // more than two "="
      {"Zg==Zg==", std::nullopt},  // a digit after the padding
      {"Zm9v-A==", std::nullopt},  // not a digit of this alphabet
      {"Zm9v\xC3\xA9", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(FromBase64(text), bytes) << text;
}

}  // namespace
}  // namespace trawlfeed
