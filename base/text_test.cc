/*
 * Tests of the text primitives in base/text.h, mostly as tables of cases run in a loop, with
 * SCOPED_TRACE or a streamed message naming the input of a failing row. Functions that return a
 * view are also passed to ExpectViewInto, so a result built in separate memory fails even when its
 * bytes are right. Each character class is checked against all 256 byte values and an explicit
 * string of its members. The tests share no state and may run in any order.
 */
#include "base/text.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

using std::string_view_literals::operator""sv;

// A piece must be a view into the text it was cut from, not a copy.
void ExpectViewInto(std::string_view whole, std::string_view piece) {
  // An empty piece may carry any data pointer, a null one included, so only a piece with bytes is
  // held to the range of the whole.
  if (piece.empty()) return;
  // Together with the next check this bounds the piece: for "Hello" at address d, "llo" starts at
  // d+2 and ends at d+5, both within d to d+5.
  EXPECT_GE(piece.data(), whole.data());
  EXPECT_LE(piece.data() + piece.size(), whole.data() + whole.size());
}

TEST(TextTest, Length) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("Hello"), 5);
  // The sv suffix keeps the zero byte; a plain "a\0b" would become a view through const char*,
  // measured up to the zero, and have length 1.
  EXPECT_EQ(TextLength("a\0b"sv), 3);  // a zero byte is an ordinary byte
}

TEST(TextTest, Mid) {
  struct Case {
    std::string_view text;
    int start;
    int count;
    std::string_view want;
  };
  // A negative count is taken from the length: for "Hello", start 2 with count -1 gives count
  // 5-1=4 and so "ello", while -5 gives 0 and -9 a negative count, both empty. INT_MIN and INT_MAX
  // probe the extremes of each argument.
  const Case cases[] = {
      {"Hello", 0, 3, ""},
      {"Hello", 6, 1, ""},
      {"Hello", 3, kTextToEnd, "llo"},
      {"Hello", 5, kTextToEnd, "o"},
      {"Hello", 1, 9, "Hello"},
      {"Hello", 3, 0, ""},
      {"Hello", 2, 3, "ell"},
      {"Hello", 1, -1, "Hell"},
      {"Hello", 2, -1, "ello"},  // count 4 from position 2
      {"Hello", 1, -2, "Hel"},
      {"Hello", 1, -5, ""},
      {"Hello", 1, -9, ""},
      {"Hello", 1, INT_MIN, ""},
      {"Hello", -1, 3, ""},
      {"Hello", INT_MAX, INT_MAX, ""},
      {"", 1, -1, ""},
      {"", 1, kTextToEnd, ""},
      {"a\0b"sv, 2, 2, "\0b"sv},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE attaches the row's input to every failure inside this iteration.
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.start << ' ' << c.count);
    std::string_view got = TextMid(c.text, c.start, c.count);
    EXPECT_EQ(got, c.want);
    ExpectViewInto(c.text, got);
  }
}

TEST(TextTest, Right) {
  struct Case {
    std::string_view text;
    int n;
    std::string_view want;
  };
  // The last row takes 11 bytes from a 16-byte text: 16-11=5 bytes are dropped, so the result
  // starts with the blank before "<b>".
  const Case cases[] = {
      {"Hello", 11, "Hello"},
      {"Hello", 5, "Hello"},
      {"Hello", 3, "llo"},
      {"Hello", 0, ""},
      {"Hello", -2, ""},
      {"", 11, ""},
      {"entry <b>NEW</b>", 11, " <b>NEW</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.n);
    std::string_view got = TextRight(c.text, c.n);
    EXPECT_EQ(got, c.want);
    ExpectViewInto(c.text, got);
  }
}

TEST(TextTest, Find) {
  struct Case {
    std::string_view text;
    std::string_view pattern;
    int start;
    int want;
  };
  // Positions are 1-based. "abcabd" and "aab" check that a partial match which fails ("ab" then
  // "c", or "a" then "a") does not make the search skip past the real match.
  const Case cases[] = {
      {"Hello", "l", 1, 3},
      {"Hello", "l", 4, 4},
      {"Hello", "l", 5, 0},
      {"Hello", "o", 5, 5},
      {"Hello", "o", 6, 0},  // just past the end
      {"Hello", "h", 1, 0},  // case counts
      {"Hello", "H", 0, 0},
      {"Hello", "H", -1, 0},
      {"Hello", "H", INT_MAX, 0},
      {"Hello", "Hello!", 1, 0},  // must lie wholly inside the text
      {"Hello", "lo!", 1, 0},
      {"Hello", "Hello", 1, 1},
      {"Hello", "llo", 3, 3},
      {"abcabd", "abd", 1, 4},  // a false start does not skip the match
      {"aab", "ab", 1, 2},
      {"x</item><item>", "<item>", 1, 9},
      {"a\0b\0c"sv, "\0c"sv, 1, 4},
      {"", "a", 1, 0},
      {"", "a", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" \"" << c.pattern << "\" " << c.start);
    EXPECT_EQ(TextFind(c.text, c.pattern, c.start), c.want);
  }
}

TEST(TextTest, FindInLongText) {
  // One mebibyte of 'x' puts the match far beyond any small block or 16-bit position.
  std::string text(1 << 20, 'x');
  text += "<item>";
  text += std::string(100, 'y');
  // 2^20 bytes come before "<item>", so its 1-based position is 1048577.
  const int at = (1 << 20) + 1;
  EXPECT_EQ(TextFind(text, "<item>", 1), at);
  // A start right at the match finds it; a start one byte later finds nothing, since the 100 'y'
  // bytes hold no "<item>".
  EXPECT_EQ(TextFind(text, "<item>", at), at);
  EXPECT_EQ(TextFind(text, "<item>", at + 1), 0);
}

TEST(TextTest, Between) {
  struct Case {
    std::string_view text;
    std::string_view open;
    std::string_view close;
    std::string_view want;
  };
  // The close is searched only after the first open: in "</a>x<a>y</a>" the leading "</a>" is
  // passed over, and with the same marker on both sides the close search starts after the opening
  // quote.
  const Case cases[] = {
      {"x<a>1</a><a>2</a>", "<a>", "</a>", "1"},
      {"<a>rest", "<a>", "</a>", "rest"},
      {"</a><a>", "<a>", "</a>", ""},
      {"<a></a>", "<a>", "</a>", ""},
      {"<a>", "<a>", "</a>", ""},
      {"no marker", "<a>", "</a>", ""},
      {"", "<a>", "</a>", ""},
      {"</a>x<a>y</a>", "<a>", "</a>", "y"},     // a close before open is ignored
      {"<t>a<t>b</t>", "<t>", "</t>", "a<t>b"},  // only the first open counts
      {"[ab]", "[", "]", "ab"},
      {"\"x\"", "\"", "\"", "x"},  // same marker on both sides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    std::string_view got = TextBetween(c.text, c.open, c.close);
    EXPECT_EQ(got, c.want);
    ExpectViewInto(c.text, got);
  }
}

TEST(TextTest, Field) {
  struct Case {
    std::string_view text;
    std::string_view delimiter;
    int n;
    std::string_view want;
  };
  // Pieces are counted between delimiters, so ",b" has an empty first piece and "a," an empty
  // second one. An empty text has only one empty piece, so n=1 and n=2 both give "".
  const Case cases[] = {
      {"cat,query", ",", 1, "cat"},
      {"cat,query", ",", 2, "query"},
      {"cat,query", ",", 3, ""},
      {"catquery", ",", 1, "catquery"},
      {"catquery", ",", 2, ""},
      {"a,b,c", ",", 2, "b"},
      {"a,b,c", ",", 3, "c"},
      {"a,b,c", ",", 4, ""},
      {",b", ",", 1, ""},
      {",b", ",", 2, "b"},
      {"a,,b", ",", 2, ""},
      {"a,,b", ",", 3, "b"},
      {"a,", ",", 2, ""},
      {"\"a,b\",c", ",", 1, "\"a"},        // quotes mean nothing
      {" sss , cars ", ",", 2, " cars "},  // nothing is trimmed
      {"a::b::c", "::", 2, "b"},
      {"a,b", ",", 0, ""},
      {"a,b", ",", -1, ""},
      {"", ",", 1, ""},
      {"", ",", 2, ""},
      {"a,b", "", 1, "a,b"},
      {"a,b", "", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" \"" << c.delimiter << "\" " << c.n);
    std::string_view got = TextField(c.text, c.delimiter, c.n);
    EXPECT_EQ(got, c.want);
    ExpectViewInto(c.text, got);
  }
}

TEST(TextTest, Trim) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Only byte 32 is removed: in " \t ab" the tab stops the removal and keeps the blank behind it,
  // and in " \0 " the zero byte stays.
  const Case cases[] = {
      {"  ab  ", "ab"},
      {"\tab", "\tab"},  // only blanks count
      {"   ", ""},
      {"", ""},
      {"ab", "ab"},
      {" a b ", "a b"},
      {"  ab\r\n  ", "ab\r\n"},
      {" \t ab", "\t ab"},  // a tab stops the removal
      {" \0 "sv, "\0"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    std::string_view got = TextTrim(c.text);
    EXPECT_EQ(got, c.want);
    ExpectViewInto(c.text, got);
  }
}

TEST(TextTest, NumberText) {
  struct Case {
    double value;
    std::string_view want;
  };
  // 0.1+0.2 is stored as slightly more than .3 and rounds to ".3" at 15 digits. 999999999999999.9
  // rounds to 1000000000000000, which has 16 integer digits and so takes the exponent form. -2^53
  // keeps 15 significant digits of its mantissa, 9.00719925474099. 1e14 has 15 integer digits and
  // stays plain.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {5, "5"},
      {12, "12"},
      {25, "25"},
      {1500, "1500"},
      {-3, "-3"},
      {2.5, "2.5"},
      {0.5, ".5"},
      {-0.5, "-.5"},
      {0.001, ".001"},
      {1234.5678, "1234.5678"},
      {0.1 + 0.2, ".3"},  // rounded to 15 significant digits
      {1.0 / 3, ".333333333333333"},
      {2.0 / 3, ".666666666666667"},
      {100.0 / 3, "33.3333333333333"},
      {123456789012345.0, "123456789012345"},
      {99999999999999.9, "99999999999999.9"},
      {-123456789012345.0, "-123456789012345"},
      {1e15, "1E+15"},               // 16 integer digits
      {999999999999999.9, "1E+15"},  // rounds up to 16 digits
      {1.5e20, "1.5E+20"},
      {-9007199254740992.0, "-9.00719925474099E+15"},
      {1e14, "100000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value);
    EXPECT_EQ(NumberText(c.value), c.want);
  }
}

TEST(TextTest, CountText) {
  struct Case {
    int64_t count;
    std::string_view want;
  };
  // Commas go every three digits from the right: 1234567 becomes "1", ",234", ",567". The
  // magnitude of INT64_MIN is one more than INT64_MAX, so that row checks the lowest value gets
  // its full digits and sign.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1500, "1,500"},
      {12345, "12,345"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {-1234, "-1,234"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count);
    EXPECT_EQ(CountText(c.count), c.want);
  }
}

TEST(TextTest, NumberFromText) {
  struct Case {
    std::string_view text;
    double want;
  };
  // Blanks, tabs and LFs are skipped but not CR, so "\r7" reads 0. A bare "&" reads octal: "&17"
  // is 1*8+7=15, and "&9" is 0 because 9 is no octal digit. "&b102" reads binary "10", which is 2,
  // and stops at "2". A sign before "&" gives 0, and "1e-400" is too small for a double and reads
  // 0.
  const Case cases[] = {
      {"05", 5},
      {"12", 12},
      {"09", 9},
      {"", 0},
      {"0x", 0},
      {"1a", 1},
      {"a1", 0},
      {" 7", 7},
      {" \t\n 7", 7},
      {"\r7", 0},  // a carriage return is not skipped
      {"-5", -5},
      {"+5", 5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5-", 5},
      {"1.2.3", 1.2},  // a second point ends the number
      {"007.50", 7.5},
      {"0.1", 0.1},
      {"1.5e2", 150},
      {"1.5E+2", 150},
      {"15D-1", 1.5},
      {"2d1", 20},
      {"1e", 1},  // an exponent without digits counts for nothing
      {"1e+", 1},
      {"1ex", 1},
      {".", 0},
      {"-", 0},
      {"e5", 0},
      {".e5", 0},
      {"- 5", 0},
      {"0.000123", 0.000123},
      {"12345678901234567890", 12345678901234567890.0},
      {"&7", 7},
      {"&9", 0},
      {"&17", 15},
      {"&O17", 15},
      {"&q17", 15},
      {"&H1F", 31},
      {"&hff", 255},
      {"&HFFFFFFFF", 4294967295.0},
      {"&B101", 5},
      {"&b102", 2},  // stops at the first non-digit of the base
      {"&B2", 0},
      {"&H", 0},
      {"&HG", 0},
      {"&", 0},
      {" &H10", 16},
      {"-&H10", 0},
      {"1e-400", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(NumberFromText(c.text), c.want);
  }
  // A value beyond the range of a double reads as HUGE_VAL, which is infinity, or as its negative.
  EXPECT_EQ(NumberFromText("1e400"), HUGE_VAL);
  EXPECT_EQ(NumberFromText("-1e999999999999999"), -HUGE_VAL);
  // A zero mantissa gives 0 even with an exponent far too large for any double.
  EXPECT_EQ(NumberFromText("0e999999999999999"), 0);
}

TEST(TextTest, NumberTextReadsBack) {
  // The ".5" and "-.5" forms, written without a leading "0", must read back to the same double;
  // each value here is exactly representable or short enough for 15 digits.
  for (double value : {0.0, 5.0, -3.0, 0.5, -0.5, 2.5, 1234.5678, 31.0}) {
    EXPECT_EQ(NumberFromText(NumberText(value)), value) << value;
  }
}

TEST(TextTest, HexText) {
  struct Case {
    uint32_t value;
    int digits;
    std::string_view want;
  };
  // 511 is 0x1FF, and two digits keep only "FF". Ten digits pad 0xFFFFFFFF with two zeros, and
  // zero digits give an empty text. static_cast<uint32_t>(-1) wraps to 0xFFFFFFFF.
  const Case cases[] = {
      {0, 2, "00"},
      {9, 2, "09"},
      {44, 2, "2C"},
      {255, 2, "FF"},
      {511, 2, "FF"},  // only the last digits remain
      {0x1234ABCD, 4, "ABCD"},
      {0xDEADBEEF, 8, "DEADBEEF"},
      {static_cast<uint32_t>(-1), 8, "FFFFFFFF"},
      {0xFFFFFFFF, 10, "00FFFFFFFF"},
      {1, 1, "1"},
      {5, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << ' ' << c.digits);
    EXPECT_EQ(HexText(c.value, c.digits), c.want);
  }
}

// Only A-Z and a-z have a case: bytes above 127 and other ASCII bytes
// (such as "@" and "[", next to the letters) compare as themselves.
TEST(AsciiCaseTest, OnlyTheAsciiLettersFold) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // "@" and "`" differ by 32 just as "A" and "a" do, as do 0xC9 and 0xE9, so these rows catch a
  // fold that adds 32 to a byte without checking that it is a letter.
  const Case cases[] = {
      {"Content-Length", "content-length", true},
      {"CHUNKED", "chunked", true},
      {"", "", true},
      {"a", "", false},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC9", "\xE9", false},
      {"chunked ", "chunked", false},
  };
  for (const Case& c : cases) {
    // Each pair is also compared in reverse order, so the comparison must give the same answer
    // both ways.
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
  EXPECT_TRUE(StartsWithIgnoringCase("HTTPS://x", "https://"));
  // A text shorter than the part can neither start nor end with it, whatever the case.
  EXPECT_FALSE(StartsWithIgnoringCase("http", "https"));
  EXPECT_TRUE(EndsWithIgnoringCase("sfbay.CRAIGSLIST.org", ".craigslist.org"));
  EXPECT_FALSE(EndsWithIgnoringCase("org", ".org"));
  // FindIgnoringCase returns a 0-based offset, unlike TextFind: "<HTML>" is 6 bytes, so "<META"
  // lies at offset 6.
  EXPECT_EQ(FindIgnoringCase("<HTML><META charset=x>", "<meta"), 6u);
  // Starting at offset 1 skips the "<meta" at offset 0 and finds the upper-case one.
  EXPECT_EQ(FindIgnoringCase("<meta><META>", "<meta", 1), 6u);
  EXPECT_EQ(FindIgnoringCase("<met", "<meta"), std::string_view::npos);
  EXPECT_EQ(AsciiLower('Z'), 'z');
  EXPECT_EQ(AsciiLower('\xC9'), '\xC9');
}

// Each trim removes its own set and nothing else.
TEST(TrimTest, EachTrimsItsOwnSet) {
  // Form feeds sit at both ends outside the other white space, so TrimBlanksAndLineEnds stops at
  // once and returns the text whole, while only TrimAsciiWhitespace reaches "x y".
  const std::string_view text = "\f\n\t x y \t\r\f";
  EXPECT_EQ(TextTrim(" \tx\t "), "\tx\t");
  EXPECT_EQ(TrimBlanksAndTabs(" \t x y\t "), "x y");
  EXPECT_EQ(TrimBlanksAndTabs("\r\nx\r\n"), "\r\nx\r\n");
  EXPECT_EQ(TrimBlanksAndLineEnds(" \t\r\nx y\r\n\t "), "x y");
  EXPECT_EQ(TrimBlanksAndLineEnds(text), text);
  EXPECT_EQ(TrimAsciiWhitespace(text), "x y");
  // The three trims share one signature, so the loop can hold them as function pointers and check
  // each on an empty text and on one made only of trimmed bytes.
  for (auto trim : {TrimBlanksAndTabs, TrimBlanksAndLineEnds, TrimAsciiWhitespace}) {
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim(" \t"), "");
  }
}

TEST(ShownTextTest, ControlBytesAreShownEscaped) {
  EXPECT_EQ(ShownText("plain C:\\ca.pem"), "plain C:\\ca.pem");
  // The explicit length of 13 keeps the zero byte. Every control byte, zero, CR, LF, ESC and DEL
  // among them, becomes "\x" and two upper-case hex digits, while "[2J" after ESC and the bytes
  // from 0x80 up pass through unchanged.
  EXPECT_EQ(ShownText(std::string_view("a\0b\r\n\x1b[2J\x7f\x80\xC3\xA9", 13)),
            "a\\x00b\\x0D\\x0A\\x1B[2J\\x7F\x80\xC3\xA9");
  EXPECT_EQ(ShownText(""), "");
}

TEST(HexValueTest, DigitsOfEitherCase) {
  // Each digit's index in the two strings is its value.
  const std::string_view lower = "0123456789abcdef", upper = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(HexValue(lower[i]), i);
    EXPECT_EQ(HexValue(upper[i]), i);
  }
  // The non-digits are the neighbours of each range: "/" and ":" around 0-9, "@" and "`" before A
  // and a, and "g" and "G" after f and F. The view leaves out the literal's terminating zero byte.
  for (char c : std::string_view("gG/:@`x \xE0")) EXPECT_EQ(HexValue(c), -1) << c;
}

// Each class holds exactly its members: every one of the 256 bytes is
// asked, so that no byte above 127, no control byte and no neighbour of a
// range ("/", ":", "@", "[", "`", "{") slips in.
// The bytes from `first` to `last`.
std::string Bytes(int first, int last) {
  // The counter is an int, so a range ending at 255 stops instead of overflowing a char.
  std::string bytes;
  for (int byte = first; byte <= last; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

// For every class and every one of the 256 bytes, membership must equal presence in the member
// string. The members are held as std::string, so byte 0 from Bytes(0, 31) can be found as a
// member.
TEST(CharacterClassTest, EachClassHoldsExactlyItsMembers) {
  const std::string digits = "0123456789";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string letters = upper + "abcdefghijklmnopqrstuvwxyz";
  struct Case {
    const char* name;
    bool (*is)(char);
    std::string members;
  };
  const Case cases[] = {
      {"IsAsciiDigit", IsAsciiDigit, digits},
      {"IsAsciiUpper", IsAsciiUpper, upper},
      {"IsAsciiLetter", IsAsciiLetter, letters},
      {"IsAsciiLetterOrDigit", IsAsciiLetterOrDigit, letters + digits},
      {"IsAsciiNameChar", IsAsciiNameChar, letters + digits + "-_"},
      {"IsHostLabelChar", IsHostLabelChar, letters + digits + "-"},
      {"IsAsciiControl", IsAsciiControl, Bytes(0, 31) + "\x7F"},
      {"IsVisibleAscii", IsVisibleAscii, Bytes(33, 126)},
      {"IsBlankOrTab", IsBlankOrTab, " \t"},
      {"IsBlankOrLineEnd", IsBlankOrLineEnd, " \t\r\n"},
      {"IsAsciiWhitespace", IsAsciiWhitespace, " \t\r\n\f"},
  };
  for (const Case& c : cases) {
    for (int byte = 0; byte < 256; ++byte) {
      const char ch = static_cast<char>(byte);
      EXPECT_EQ(c.is(ch), c.members.find(ch) != std::string::npos) << c.name << " " << byte;
    }
  }
}

TEST(CharacterClassTest, HostLabel) {
  struct Case {
    std::string_view text;
    bool want;
  };
  // Only the characters are checked, so "-" alone is a label; the empty text is not, because at
  // least one character is needed.
  const Case cases[] = {
      {"", false},         {"berlin", true}, {"New-York2", true}, {"-", true},
      {"san_jose", false}, {"a.b", false},   {"a b", false},      {"k\xC3\xB6ln", false},
      {"x\0y"sv, false},   {"x:", false},
  };
  // ShownText writes the input in the failure message with its control bytes escaped, so a zero
  // byte cannot cut the message short.
  for (const Case& c : cases) EXPECT_EQ(IsHostLabel(c.text), c.want) << ShownText(c.text);
}

TEST(AsciiCaseTest, LowerTextFoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"SCRIPT", "script"},
      {"MiXeD 09-_", "mixed 09-_"},
      {"@[`{", "@[`{"},                            // the neighbours of A-Z and a-z
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // "ÉTÉ": only the T folds
      {"A\0B"sv, "a\0b"sv},
  };
  for (const Case& c : cases) EXPECT_EQ(AsciiLowerText(c.text), c.want) << ShownText(c.text);
}

TEST(PercentTest, AppendsAnUpperCaseEscape) {
  struct Case {
    unsigned char byte;
    std::string_view want;
  };
  // AppendPercentByte appends without clearing, so "q=" must still lead the result.
  const Case cases[] = {
      {0x00, "%00"}, {0x0A, "%0A"}, {'/', "%2F"}, {0x7F, "%7F"}, {0x80, "%80"}, {0xFF, "%FF"},
  };
  for (const Case& c : cases) {
    std::string out = "q=";
    AppendPercentByte(c.byte, out);
    EXPECT_EQ(out, "q=" + std::string(c.want)) << int{c.byte};
  }
}

TEST(DecimalTest, DecimalValue) {
  struct Case {
    std::string_view digits;
    size_t max_digits;
    std::optional<uint64_t> want;
  };
  // Leading zeros count toward max_digits: "00012" has 5 digits. A max_digits of 0 rejects every
  // text. 30 counts as 19, so the 20-digit UINT64_MAX is rejected even though its value fits.
  const Case cases[] = {
      {"", 5, std::nullopt},
      {"0", 1, 0},
      {"00012", 5, 12},
      {"65535", 5, 65535},
      {"123456", 5, std::nullopt},  // one digit too many
      {"7", 0, std::nullopt},
      {"+1", 5, std::nullopt},
      {"-1", 5, std::nullopt},
      {" 1", 5, std::nullopt},
      {"1 ", 5, std::nullopt},
      {"1a", 5, std::nullopt},
      {"1.5", 5, std::nullopt},
      {"\xD9\xA3", 5, std::nullopt},  // ARABIC-INDIC DIGIT THREE is no digit here
      {"1\0"sv, 5, std::nullopt},
      // The most digits that always fit: 19.
      {"9999999999999999999", 19, 9999999999999999999u},
      {"9999999999999999999", 30, 9999999999999999999u},
      {"18446744073709551615", 30, std::nullopt},  // fits, but has 20 digits
      {"99999999999999999999", 30, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalValue(c.digits, c.max_digits), c.want)
        << ShownText(c.digits) << " max " << c.max_digits;
  }
}

TEST(DecimalTest, DecimalValueUpTo) {
  constexpr uint64_t kDay = 86400;
  constexpr uint64_t kMost = UINT64_MAX;
  struct Case {
    std::string_view digits;
    uint64_t cap;
    std::optional<uint64_t> want;
  };
  // A value above the cap, even one too large for 64 bits, gives the cap rather than a wrapped
  // value; leading zeros count toward no limit. With a cap of 0, every number gives 0.
  const Case cases[] = {
      {"", kDay, std::nullopt},
      {"0", kDay, 0},
      {"86399", kDay, 86399},
      {"86400", kDay, kDay},
      {"86401", kDay, kDay},
      {"000000000000000000000000000042", kDay, 42},  // leading zeros cost nothing
      {"99999999999999999999999999999999", kDay, kDay},
      {"18446744073709551615", kMost, kMost},
      {"18446744073709551614", kMost, kMost - 1},
      {"18446744073709551616", kMost, kMost},  // one above: held at the cap
      {"99999999999999999999", kMost, kMost},
      {"5", 0, 0},
      {"0", 0, 0},
      {"9", 10, 9},
      {"11", 10, 10},
      {"1x", kDay, std::nullopt},
      {"-1", kDay, std::nullopt},
      {" 1", kDay, std::nullopt},
      {"1\xEF\xBC\x92", kDay, std::nullopt},  // FULLWIDTH DIGIT TWO
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalValueUpTo(c.digits, c.cap), c.want) << ShownText(c.digits) << " cap " << c.cap;
  }
}

TEST(YesOrNoTest, NamesOfTrueAndFalse) {
  struct Case {
    std::string_view text;
    std::optional<bool> want;
  };
  // The whole text must match a name, with nothing trimmed or added, so " yes", "yess" and "01"
  // give nothing.
  const Case cases[] = {
      {"yes", true},
      {"YES", true},
      {"True", true},
      {"on", true},
      {"1", true},
      {"no", false},
      {"FALSE", false},
      {"Off", false},
      {"0", false},
      {"", std::nullopt},
      {" yes", std::nullopt},
      {"y", std::nullopt},
      {"yess", std::nullopt},
      {"01", std::nullopt},
      {"n\xC3\xB6", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(YesOrNo(c.text), c.want) << ShownText(c.text);
}

TEST(ByteOrderMarkTest, OneUtf8MarkAtTheStartGoes) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"\xEF\xBB\xBF", ""},
      {"\357\273\277city", "city"},  // the mark in octal: "\xEF\xBB\xBFc" would read as one escape
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // only the first
      {"\xEF\xBBx", "\xEF\xBBx"},                      // a cut mark is text
      {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF"},
      {"\xFF\xFEx", "\xFF\xFEx"},  // UTF-16's mark is not UTF-8's
  };
  for (const Case& c : cases) {
    // The kept text is a suffix of the input, so it must stay a view into it.
    const std::string_view kept = WithoutUtf8Mark(c.text);
    EXPECT_EQ(kept, c.want) << ShownText(c.text);
    ExpectViewInto(c.text, kept);
  }
}

TEST(LinesTest, TextBeforeEndMark) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // "\x1a" and "\032" are both byte 26; the text is cut at the first one, and a zero byte is
  // ordinary.
  const Case cases[] = {
      {"", ""}, {"ab", "ab"}, {"\x1a", ""}, {"a\032b\032c", "a"}, {"a\0b"sv, "a\0b"sv},
  };
  for (const Case& c : cases) EXPECT_EQ(TextBeforeEndMark(c.text), c.want) << ShownText(c.text);
}

TEST(LinesTest, TakeLine) {
  struct Case {
    std::string_view text;
    std::string_view line;
    std::string_view rest;
  };
  // Only one line end is taken: from "a\r\n\r\nb" the rest keeps the second CR LF, and "\n" gives
  // an empty line and an empty rest.
  const Case cases[] = {
      {"", "", ""},
      {"a", "a", ""},
      {"a\nb", "a", "b"},
      {"a\r\nb", "a", "b"},
      {"a\rb", "a", "b"},
      {"a\n\rb", "a", "\rb"},  // LF CR is two line ends
      {"a\r\n\r\nb", "a", "\r\nb"},
      {"a\r", "a", ""},
      {"\n", "", ""},
      {"a\x1a\nb", "a\x1a", "b"},  // byte 26 is ordinary here
  };
  for (const Case& c : cases) {
    // TakeLine shortens its argument through the reference, so it works on a copy and leaves the
    // table row as it is.
    std::string_view rest = c.text;
    const std::string_view line = TakeLine(rest);
    EXPECT_EQ(line, c.line) << ShownText(c.text);
    EXPECT_EQ(rest, c.rest) << ShownText(c.text);
    ExpectViewInto(c.text, line);
  }
}

TEST(LinesTest, EachTextLine) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  // A final line end adds no empty line ("a\n" gives one line), but LF then CR are two ends with
  // an empty line between. A byte 26 at the start leaves no line, and the UTF-8 mark and the
  // trailing blank and tab are kept.
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\nb\x1a\nc\n", {"a", "b"}},  // byte 26 ends the data
      {"\032a\n", {}},
      {"\357\273\277x \t\n\xC3\xA9", {"\357\273\277x \t", "\xC3\xA9"}},  // bytes kept as they are
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> lines;
    EachTextLine(c.text, [&](std::string_view line) { lines.push_back(line); });
    EXPECT_EQ(lines, c.lines) << ShownText(c.text);
  }
}

}  // namespace
}  // namespace trawlfeed
