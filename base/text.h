// Text primitives. A text is a byte string (std::string); operations that
// take a piece of a larger text return a view into their argument, so the
// caller must keep the argument alive while it uses the result. Positions
// are 1-based; a position of 0 means "not found". None of these operations
// fails: out-of-range positions, missing markers and missing fields give an
// empty text or 0.
#ifndef TRAWLFEED_BASE_TEXT_H_
#define TRAWLFEED_BASE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trawlfeed {

// The count that takes a text to its end.
inline constexpr int kTextToEnd = 2147483647;

// Number of bytes in `text` (INT_MAX for a longer text).
int TextLength(std::string_view text);

// Up to `count` bytes from position `start`. Empty when start is 0 (or
// negative) or past the end. A negative count c stands for
// TextLength(text) + c, so TextMid(t, 1, -1) is t without its last byte.
// kTextToEnd as count reaches the end.
std::string_view TextMid(std::string_view text, int start, int count);

// The last `n` bytes; the whole text when n >= its length.
std::string_view TextRight(std::string_view text, int n);

// Position of the first occurrence of `pattern` at or after `start`; 0 when
// there is none or when start is 0 or past the end.
int TextFind(std::string_view text, std::string_view pattern, int start);

// The bytes after the first `open` up to the next `close`; everything after
// `open` when no `close` follows it; empty when `open` does not occur.
std::string_view TextBetween(std::string_view text, std::string_view open, std::string_view close);

// Piece `n` (1-based) of `text` cut at every `delimiter`; empty when there
// are fewer than n pieces. Pieces may be empty and nothing is trimmed. An
// empty delimiter leaves the whole text as its one piece.
std::string_view TextField(std::string_view text, std::string_view delimiter, int n);

// `text` without the blanks (byte 32 only) at its start and end; a tab or
// line end stays and stops the removal of blanks behind it.
std::string_view TextTrim(std::string_view text);

// Plain decimal form of `value`, rounded to 15 significant digits: no
// grouping, no trailing zeros after a point, no leading "0" before it (0.5
// gives ".5", -0.5 gives "-.5"). A value with more than 15 integer digits
// is written as mantissa and exponent: 1.5e20 gives "1.5E+20". NaN and the
// infinities give "NaN", "Inf" and "-Inf".
std::string NumberText(double value);

// Decimal digits of `count` grouped by commas: 1234567 gives "1,234,567".
// A negative count gets a leading "-".
std::string CountText(int64_t count);

// Value of the number at the start of `text` (after blanks, tabs and line
// feeds): an optional sign, digits with at most one point, and an optional
// exponent after E, e, D or d; reading stops at the first byte that does
// not fit. "&H", "&B", "&O"/"&Q" and a bare "&" (octal) read a whole number
// in another base instead. 0 when no digit is read; a value too large for
// a double gives an infinity.
double NumberFromText(std::string_view text);

// `value` as a 32-bit unsigned number in upper-case hexadecimal, padded
// with "0" or cut to its last `digits` digits.
std::string HexText(uint32_t value, int digits);

// ASCII character classes, letter case and trimming. Only the letters A-Z
// and a-z have a case here; every other byte, those above 127 included, is
// its own, and no byte above 127 is a letter, digit or blank.

// True for 0-9.
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// True for A-Z.
constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

// True for A-Z and a-z.
constexpr bool IsAsciiLetter(char c) { return IsAsciiUpper(c) || (c >= 'a' && c <= 'z'); }

// True for A-Z, a-z and 0-9.
constexpr bool IsAsciiLetterOrDigit(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

// True for the characters of a name that allows "-" and "_" besides ASCII
// letters and digits: a search's category, an ntfy topic, a header name.
constexpr bool IsAsciiNameChar(char c) { return IsAsciiLetterOrDigit(c) || c == '-' || c == '_'; }

// True for the characters of a label of a host name: ASCII letters, digits
// and "-".
constexpr bool IsHostLabelChar(char c) { return IsAsciiLetterOrDigit(c) || c == '-'; }

// True for the control bytes of ASCII: 0 to 31 and 127.
constexpr bool IsAsciiControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// True for the visible characters of ASCII: "!" to "~" (33 to 126), so not
// the blank, a control byte or a byte above 127.
constexpr bool IsVisibleAscii(char c) { return c > 0x20 && c < 0x7F; }

// True when `text` is a label of a host name: one or more of its
// characters ("berlin", "new-york").
bool IsHostLabel(std::string_view text);

// The blanks, each set named after what uses it:
// a blank or a tab (the blanks of a header or settings line);
constexpr bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
// those, CR and LF (the white space of XML);
constexpr bool IsBlankOrLineEnd(char c) { return IsBlankOrTab(c) || c == '\r' || c == '\n'; }
// those and the form feed (the white space of HTML).
constexpr bool IsAsciiWhitespace(char c) { return IsBlankOrLineEnd(c) || c == '\f'; }

// `c` with A-Z turned into a-z.
constexpr char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with A-Z turned into a-z.
std::string AsciiLowerText(std::string_view text);

// True when `a` and `b` are the same but for the letter case of A-Z.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// True when `text` begins (ends) with `part`, letter case of A-Z ignored.
inline bool StartsWithIgnoringCase(std::string_view text, std::string_view part) {
  return text.size() >= part.size() && EqualsIgnoringCase(text.substr(0, part.size()), part);
}
inline bool EndsWithIgnoringCase(std::string_view text, std::string_view part) {
  return text.size() >= part.size() &&
         EqualsIgnoringCase(text.substr(text.size() - part.size()), part);
}

// Offset of the first occurrence of `pattern` in `text` at or after `from`,
// letter case of A-Z ignored; std::string_view::npos when there is none.
size_t FindIgnoringCase(std::string_view text, std::string_view pattern, size_t from = 0);

// `text` without the bytes at its start and end for which `trimmed` is
// true; the trims below name their sets.
template <typename IsTrimmed>
constexpr std::string_view TrimWhere(std::string_view text, IsTrimmed trimmed) {
  while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
  return text;
}

// `text` without the blanks and tabs at its start and end (the blanks of a
// header or settings line).
constexpr std::string_view TrimBlanksAndTabs(std::string_view text) {
  return TrimWhere(text, IsBlankOrTab);
}

// `text` without the blanks, tabs, CRs and LFs at its start and end (the
// white space of XML).
constexpr std::string_view TrimBlanksAndLineEnds(std::string_view text) {
  return TrimWhere(text, IsBlankOrLineEnd);
}

// `text` without the blanks, tabs, CRs, LFs and form feeds at its start and
// end (the white space of HTML).
constexpr std::string_view TrimAsciiWhitespace(std::string_view text) {
  return TrimWhere(text, IsAsciiWhitespace);
}

// The hexadecimal digits, by value, in either case.
inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";
inline constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

// The value of the hexadecimal digit `c` (0-9, a-f, A-F), or -1.
int HexValue(char c);

// Appends "%" and the two upper-case hex digits of `byte` to `out`, as a
// byte stands in a web address.
void AppendPercentByte(unsigned char byte, std::string& out);

// The value of `digits` when they are 1 to `max_digits` decimal digits and
// nothing else (no sign, no blank); nothing otherwise. A `max_digits` above
// 19 counts as 19, so that no value overflows.
std::optional<uint64_t> DecimalValue(std::string_view digits, size_t max_digits);

// The value of `digits` when they are one or more decimal digits and
// nothing else, as many as there are; `cap` for a value above it.
std::optional<uint64_t> DecimalValueUpTo(std::string_view digits, uint64_t cap);

// "yes" or "no" (also true/false, on/off, 1/0), in any letter case, as
// true and false; nothing for any other text.
std::optional<bool> YesOrNo(std::string_view value);

// The byte-order mark of UTF-8 that Notepad writes before a text.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// `text` without the UTF-8 byte-order mark at its start, when it has one.
constexpr std::string_view WithoutUtf8Mark(std::string_view text) {
  return text.starts_with(kUtf8ByteOrderMark) ? text.substr(kUtf8ByteOrderMark.size()) : text;
}

// The markers of a CDATA section of XML, whose text is taken as it is.
inline constexpr std::string_view kCdataOpen = "<![CDATA[";
inline constexpr std::string_view kCdataClose = "]]>";

// Lines of a text held whole. A line ends at CR LF, at a CR alone or at an
// LF alone (so LF CR is two line ends), and a byte 26 ends the data, as in
// a text file read line by line (base/sys/text_file.h).

// The byte that ends the data of a text.
inline constexpr char kEndOfData = 26;

// `text` up to its first byte 26; all of it without one.
constexpr std::string_view TextBeforeEndMark(std::string_view text) {
  return text.substr(0, text.find(kEndOfData));
}

// Takes the first line off the front of `text` and returns it without its
// line end; `text` keeps what follows that line end. Empty (and `text` left
// empty) when `text` is empty. Byte 26 is an ordinary byte here.
std::string_view TakeLine(std::string_view& text);

// Calls `line` with each line of `text` before its first byte 26; a last
// line without a line end counts, an empty text has no line.
void EachTextLine(std::string_view text, const std::function<void(std::string_view)>& line);

// `text` as an error line shows a value: each control byte (0 to 31 and
// 127) as "\x" and its two hex digits ("\x1B" for ESC), every other byte
// as it is, so that no value can move the cursor or end the line.
std::string ShownText(std::string_view text);

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_TEXT_H_
