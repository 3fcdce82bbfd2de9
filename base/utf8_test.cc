/*
 * Tests label lookup, UTF-8 repair, Windows-1252 conversion, kOther pass-through and UTF-16 mark
 * detection. Each test is a table of inputs and expected results, checked in a loop.
 */
#include "base/utf8.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

TEST(Utf8Test, LabelsNameTheirEncoding) {
  struct Case {
    const char* label;
    TextEncoding encoding;
  };
  // The upper-case and padded rows check that case and surrounding blanks are ignored. Near names
  // such as "iso-8859-15", "utf-16" and "utf-8x" must stay kOther.
  const Case cases[] = {
      {"utf-8", TextEncoding::kUtf8},
      {"UTF-8", TextEncoding::kUtf8},
      {" utf8 ", TextEncoding::kUtf8},
      {"ISO-8859-1", TextEncoding::kWindows1252},
      {"iso_8859-1", TextEncoding::kWindows1252},
      {"latin1", TextEncoding::kWindows1252},
      {"windows-1252", TextEncoding::kWindows1252},
      {"US-ASCII", TextEncoding::kWindows1252},
      {"shift_jis", TextEncoding::kOther},
      {"utf-16", TextEncoding::kOther},
      {"iso-8859-15", TextEncoding::kOther},
      {"", TextEncoding::kOther},
      {"utf-8x", TextEncoding::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodingOfLabel(c.label), c.encoding) << c.label;
}

// Each ill-formed part becomes one U+FFFD, as browsers decode; well-formed
// text is kept byte for byte.
TEST(Utf8Test, Utf8TextKeepsWhatIsWellFormedAndReplacesTheRest) {
  struct Case {
    std::string in;
    std::string out;
  };
  // These are the three bytes written for each ill-formed part; rows build their expected output
  // by repeating r once per part.
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"Caf\xC3\xA9 racer", "Caf\xC3\xA9 racer"},
      {"\xE2\x82\xAC 5 \xF0\x9F\x9A\xB2", "\xE2\x82\xAC 5 \xF0\x9F\x9A\xB2"},
      {"Caf\xE9 racer", "Caf" + r + " racer"},  // a Latin-1 byte
      {"a\x80"
       "b",
       "a" + r + "b"},                      // a stray continuation byte
      {"\xC0\xAF", r + r},                  // an overlong lead
      {"\xE0\x80\xAF", r + r + r},          // an overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xE2\x82", r},                      // cut at the end
      {"\xE2\x82x", r + "x"},               // cut, then ASCII
      {"\xF0\x9F\x9A", r},                  // a four-byte form cut
      {"\xFF\xFE", r + r},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    MakeUtf8(text, TextEncoding::kUtf8);
    EXPECT_EQ(text, c.out) << c.in;
    // A row whose output equals its input is exactly a row IsUtf8 must accept, so the one table
    // tests both functions.
    EXPECT_EQ(IsUtf8(c.in), c.in == c.out) << c.in;
    // Whatever came in, the repaired text must pass the check itself.
    EXPECT_TRUE(IsUtf8(text));
  }
}

TEST(Utf8Test, Windows1252BytesBecomeTheirCharacters) {
  // Mixes bytes below 0xA0, which go through the table, with bytes 0xA0 and up, which keep their
  // number. Byte 0x81 must become the control character of the same number.
  std::string text = "Caf\xE9 \x80 \x93quoted\x94 \x81 Z\xFCrich \xFF";
  MakeUtf8(text, TextEncoding::kWindows1252);
  EXPECT_EQ(text,
            "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC2\x81 Z\xC3\xBCrich "
            "\xC3\xBF");
  // ASCII text must come through MakeUtf8's early return unchanged.
  std::string ascii = "plain &amp; text";
  MakeUtf8(ascii, TextEncoding::kWindows1252);
  EXPECT_EQ(ascii, "plain &amp; text");
}

TEST(Utf8Test, AnotherEncodingIsKeptAsItCame) {
  std::string text = "\x83\x4E\x83\x8A";  // Shift_JIS
  // kOther keeps even bytes that are not well-formed UTF-8.
  MakeUtf8(text, TextEncoding::kOther);
  EXPECT_EQ(text, "\x83\x4E\x83\x8A");
}

TEST(Utf8Test, Utf16MarkEitherWayRound) {
  struct Case {
    std::string_view bytes;
    bool want;
  };
  const Case cases[] = {
      {"", false},         {"\xFF", false},      {"\xFF\xFE", true},
      {"\xFE\xFF", true},  {"\xFF\xFEx", true},  {"\xFF\xFF", false},
      {"\xFE\xFE", false}, {"x\xFF\xFE", false}, {"\xEF\xBB\xBF", false},  // UTF-8's mark
  };
  for (const Case& c : cases) {
    // On failure this prints the case's size rather than its bytes, which are mostly not
    // printable.
    EXPECT_EQ(StartsWithUtf16Mark(c.bytes), c.want) << c.bytes.size();
    std::string text = "kept";
    EXPECT_EQ(Utf16TextOf(c.bytes, text), c.want);
    // On false, Utf16TextOf must leave its output as it was; on true, the converted text is not
    // checked here.
    if (!c.want) {
      EXPECT_EQ(text, "kept");
    }
  }
}

}  // namespace
}  // namespace trawlfeed
