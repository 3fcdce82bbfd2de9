// Text primitives: measuring, cutting, searching and splitting byte texts,
// the conversions between numbers and their decimal and hexadecimal forms,
// and the letter case and lines of a text. Searches use
// std::string_view::find, which scans for the first byte of the pattern with
// memchr.
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace trawlfeed {

namespace {

// The 1-based position of the 0-based offset `offset`; 0 when the position
// cannot be expressed as an int (only in texts longer than INT_MAX).
int PositionOf(size_t offset) {
  // Offsets from INT_MAX up give 0, the same value callers read as not found.
  if (offset >= static_cast<size_t>(INT_MAX)) return 0;
  return static_cast<int>(offset) + 1;
}

// The 0-based offset of the 1-based position `start` when it lies inside
// `text`; false for 0, negative positions and positions past the end.
bool OffsetOf(std::string_view text, int start, size_t* offset) {
  // Position 1 is offset 0; in "abc" positions 1 to 3 are valid, while 0 and 4 are not.
  if (start <= 0) return false;
  size_t at = static_cast<size_t>(start) - 1;
  if (at >= text.size()) return false;
  *offset = at;
  return true;
}

// Reads the "&" forms: "&H" hexadecimal, "&B" binary, "&O"/"&Q" octal and
// "&" followed directly by octal digits. `text` starts just after the "&".
double NumberInBase(std::string_view text) {
  // With no letter the base stays 8: "&17" gives 15, "&H1F" gives 31, and "&" alone gives 0.
  int base = 8;
  size_t i = 0;
  if (!text.empty()) {
    switch (text[0]) {
      case 'H':
      case 'h':
        base = 16;
        i = 1;
        break;
      case 'B':
      case 'b':
        base = 2;
        i = 1;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        base = 8;
        i = 1;
        break;
      default: break;
    }
  }
  double value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexValue(text[i]);
    // Reading stops at the first byte that is not a digit of the base, such as '8' in octal or '2'
    // in binary; the value read so far is returned.
    if (digit < 0 || digit >= base) break;
    // Accumulated in a double, so long digit strings lose precision instead of wrapping.
    value = value * base + digit;
  }
  return value;
}

}  // namespace

int TextLength(std::string_view text) {
  // Texts longer than INT_MAX report INT_MAX.
  if (text.size() > static_cast<size_t>(INT_MAX)) return INT_MAX;
  return static_cast<int>(text.size());
}

std::string_view TextMid(std::string_view text, int start, int count) {
  size_t at;
  if (!OffsetOf(text, start, &at)) return {};
  int64_t n = count;
  // A negative count is taken from the text's length: "abcdef" with start 2 and count -2 gives n =
  // 4, so "bcde".
  if (n < 0) n += static_cast<int64_t>(text.size());
  if (n <= 0) return {};
  return text.substr(at, static_cast<size_t>(n));  // substr stops at the end
}

std::string_view TextRight(std::string_view text, int n) {
  if (n <= 0) return {};
  // Asking for at least the whole length gives the whole text.
  if (static_cast<size_t>(n) >= text.size()) return text;
  return text.substr(text.size() - static_cast<size_t>(n));
}

int TextFind(std::string_view text, std::string_view pattern, int start) {
  size_t at;
  if (!OffsetOf(text, start, &at)) return 0;
  // An empty pattern is found at `at` itself, so the result is `start`.
  size_t found = text.find(pattern, at);
  if (found == std::string_view::npos) return 0;
  return PositionOf(found);
}

std::string_view TextBetween(std::string_view text, std::string_view open, std::string_view close) {
  size_t open_at = text.find(open);
  if (open_at == std::string_view::npos) return {};
  size_t inner = open_at + open.size();
  // An opener that ends the text leaves nothing inside it; a missing closer gives everything after
  // the opener, so "a[bc" gives "bc".
  if (inner >= text.size()) return {};
  size_t close_at = text.find(close, inner);
  if (close_at == std::string_view::npos) return text.substr(inner);
  return text.substr(inner, close_at - inner);
}

std::string_view TextField(std::string_view text, std::string_view delimiter, int n) {
  if (n <= 0) return {};
  // Without a delimiter nothing cuts the text: it is one piece.
  if (delimiter.empty()) return n == 1 ? text : std::string_view();
  size_t begin = 0;
  for (int piece = 1;; ++piece) {
    size_t end = text.find(delimiter, begin);
    if (piece == n) {
      // Pieces are counted from 1, and adjacent delimiters give empty pieces: in "a,b,,c" with ","
      // piece 3 is empty, piece 4 is "c", and piece 5 does not exist.
      return end == std::string_view::npos ? text.substr(begin) : text.substr(begin, end - begin);
    }
    if (end == std::string_view::npos) return {};
    // The search resumes past the whole delimiter, so a delimiter of several bytes is never
    // matched inside itself.
    begin = end + delimiter.size();
  }
}

std::string_view TextTrim(std::string_view text) {
  // Only spaces are trimmed; tabs and line ends stay.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string NumberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (value == 0) return "0";  // also -0

  // Fifteen significant digits, "d.dddddddddddddde±x", rounded once here.
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, 14);
  std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
  bool negative = !sci.empty() && sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (IsAsciiDigit(c)) digits += c;
  }
  int exponent = 0;
  std::string_view exponent_text = sci.substr(e_at + 1);
  // The '+' is dropped because std::from_chars takes no leading plus for integers.
  if (!exponent_text.empty() && exponent_text[0] == '+') {
    exponent_text.remove_prefix(1);
  }
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // 1e15 gives "1E+15" and 1.5e20 gives "1.5E+20"; negative exponents never use E, so 1e-20 is "."
  // followed by 19 zeros and "1".
  if (exponent >= 15) {
    // More than 15 integer digits: "d.dddE+xx".
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += "E+";
    out += std::to_string(exponent);
  } else if (exponent >= 0) {
    size_t integer_digits = static_cast<size_t>(exponent) + 1;
    // Fewer digits than integer places are padded with zeros: 1200 has digits "12" and exponent 3,
    // giving "1200"; 1234.5 has digits "12345", giving "1234.5".
    if (digits.size() <= integer_digits) {
      out += digits;
      out.append(integer_digits - digits.size(), '0');
    } else {
      out.append(digits, 0, integer_digits);
      out += '.';
      out.append(digits, integer_digits);
    }
  } else {
    // Below 1: no "0" before the point, zeros up to the first digit.
    out += '.';
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string CountText(int64_t count) {
  // The magnitude as unsigned, so that the most negative count is safe.
  uint64_t magnitude = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
  std::string digits = std::to_string(magnitude);
  std::string out = count < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each group of three digits counted from the right: 1234567 gives
    // "1,234,567", and -1000 gives "-1,000".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

double NumberFromText(std::string_view text) {
  size_t i = 0;
  // Leading blanks, tabs and line feeds are skipped before an '&' form or a sign.
  while (i < text.size() && (IsBlankOrTab(text[i]) || text[i] == '\n')) {
    ++i;
  }
  if (i < text.size() && text[i] == '&') return NumberInBase(text.substr(i + 1));

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The digits without leading zeros and with the point left out; the
  // point moves into the decimal exponent instead, so the value is
  // mantissa * 10^exponent.
  std::string mantissa;
  int64_t exponent = 0;
  bool any_digit = false;
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // A second point is not a digit, so it ends the number: "1.2.3" reads as 1.2.
    if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (IsAsciiDigit(c)) {
      any_digit = true;
      // Leading zeros are dropped, but after the point each still moves the exponent: "-0.0250"
      // gives mantissa "250" and exponent -4, so -0.025.
      if (c == '0' && mantissa.empty()) {
        if (seen_point) --exponent;
      } else {
        mantissa += c;
        if (seen_point) --exponent;
      }
    } else {
      break;
    }
  }
  // Text with no digit, such as "abc" or ".", is 0.
  if (!any_digit) return 0;
  // D marks an exponent like E: "1.5D3" gives 1500, and a letter with no digits after it adds
  // nothing, so "2e" is 2.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    bool exponent_negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      exponent_negative = text[j] == '-';
      ++j;
    }
    // The written exponent saturates far beyond any double's range.
    int64_t written = 0;
    for (; j < text.size() && IsAsciiDigit(text[j]); ++j) {
      // Once past 10^9 the exponent stops growing, so it stays below 10^10 and the sum cannot
      // overflow int64_t.
      if (written < 1000000000) written = written * 10 + (text[j] - '0');
    }
    exponent += exponent_negative ? -written : written;
  }
  // Only zeros, such as "0.000", leave the mantissa empty and give 0.
  if (mantissa.empty()) return 0;

  std::string plain = mantissa + "e" + std::to_string(exponent);
  double value = 0;
  auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                                std::chars_format::scientific);
  // from_chars leaves `value` as it was when out of range, so it is set here: "1e400" has
  // magnitude 401 and gives HUGE_VAL, while "1e-400" has -399 and gives 0.
  if (result.ec == std::errc::result_out_of_range) {
    // The decimal magnitude tells overflow from underflow.
    int64_t magnitude = static_cast<int64_t>(mantissa.size()) + exponent;
    value = magnitude > 0 ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

std::string HexText(uint32_t value, int digits) {
  if (digits <= 0) return {};
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i) {
    hex[static_cast<size_t>(i)] = kUpperHexDigits[value & 0xF];
    value >>= 4;
  }
  // Eight digits are built and the last `digits` kept: 0x1A2B with 2 gives "2B"; with 10 gives
  // "0000001A2B".
  if (digits <= 8) return hex.substr(8 - static_cast<size_t>(digits));
  return std::string(static_cast<size_t>(digits) - 8, '0') + hex;
}

size_t FindIgnoringCase(std::string_view text, std::string_view pattern, size_t from) {
  // An empty pattern matches at `from` while that is within the text, at its end too.
  if (pattern.empty()) return from <= text.size() ? from : std::string_view::npos;
  const char first = AsciiLower(pattern[0]);
  // The loop stops once fewer bytes remain than the pattern has, so the substr calls never run
  // past the end.
  for (size_t at = from; at < text.size() && text.size() - at >= pattern.size(); ++at) {
    if (AsciiLower(text[at]) == first &&
        EqualsIgnoringCase(text.substr(at + 1, pattern.size() - 1), pattern.substr(1))) {
      return at;
    }
  }
  return std::string_view::npos;
}

bool IsHostLabel(std::string_view text) {
  // The empty text is no label.
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsHostLabelChar(c)) return false;
  }
  return true;
}

std::string AsciiLowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

int HexValue(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Any byte that is not a hexadecimal digit gives -1, which NumberInBase uses to stop.
  return -1;
}

void AppendPercentByte(unsigned char byte, std::string& out) {
  out += '%';
  // Byte 47 gives "%2F": the high four bits, then the low four, as uppercase digits.
  out += kUpperHexDigits[byte >> 4];
  out += kUpperHexDigits[byte & 15];
}

std::optional<uint64_t> DecimalValue(std::string_view digits, size_t max_digits) {
  // More digits than either limit are refused before any arithmetic: "123" with max_digits 2 gives
  // nullopt.
  constexpr size_t kMostDigits = 19;  // 10^19 - 1 still fits in 64 bits
  if (digits.empty() || digits.size() > std::min(max_digits, kMostDigits)) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (!IsAsciiDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::optional<uint64_t> DecimalValueUpTo(std::string_view digits, uint64_t cap) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (!IsAsciiDigit(c)) return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // value * 10 + digit > cap, asked without overflowing.
    value = digit > cap || value > (cap - digit) / 10 ? cap : value * 10 + digit;
  }
  return value;
}

// Compared ignoring case; the empty text and any other word give nullopt.
std::optional<bool> YesOrNo(std::string_view value) {
  for (std::string_view yes : {"yes", "true", "on", "1"}) {
    if (EqualsIgnoringCase(value, yes)) return true;
  }
  for (std::string_view no : {"no", "false", "off", "0"}) {
    if (EqualsIgnoringCase(value, no)) return false;
  }
  return std::nullopt;
}

std::string_view TakeLine(std::string_view& text) {
  // A CR, an LF, or a CR with the LF right after it each end one line: "a\r\rb" gives "a", "" and
  // "b".
  const size_t stop = text.find_first_of("\r\n");
  if (stop == std::string_view::npos) {
    const std::string_view line = text;
    text = {};
    return line;
  }
  const std::string_view line = text.substr(0, stop);
  const bool crlf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
  text.remove_prefix(stop + (crlf ? 2 : 1));
  return line;
}

void EachTextLine(std::string_view text, const std::function<void(std::string_view)>& line) {
  // Lines come only from what TextBeforeEndMark keeps; a final line end adds no empty line, so
  // "a\n" gives one line and "\n" gives one empty line.
  text = TextBeforeEndMark(text);
  while (!text.empty()) line(TakeLine(text));
}

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (IsAsciiControl(c)) {
      shown += "\\x";
      // Control bytes are shown as two uppercase hexadecimal digits: a tab, byte 9, becomes
      // "\x09".
      shown += HexText(static_cast<unsigned char>(c), 2);
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace trawlfeed
