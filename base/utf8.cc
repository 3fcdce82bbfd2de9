/*
 * Checks text for well-formed UTF-8 and converts UTF-8, Windows-1252 and UTF-16 text into it.
 * SequenceAt is the one validator: IsUtf8 stops at the first ill-formed part it reports, and
 * AppendUtf8 writes U+FFFD for that part and skips as many bytes as SequenceAt gives. MakeUtf8
 * tries the cheap checks first (kOther, all ASCII, already valid) and only then builds a converted
 * copy through AppendUtf8. AppendCodePoint is the shared encoder for the Windows-1252 path and for
 * Utf16ToUtf8, which Utf16TextOf feeds the bytes after a byte-order mark.
 */
#include "base/utf8.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"


namespace trawlfeed {
namespace {

// The characters of Windows-1252's bytes 0x80 to 0x9F; the rest of its
// bytes are the characters of the same number.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed sequence at `at` (1 to 4), or 0 when the
// bytes there start none; then `*bad` is the length of the ill-formed part
// to replace: its lead byte and the continuation bytes that could still
// have belonged to it.
size_t SequenceAt(std::string_view text, size_t at, size_t* bad) {
  // Reads bytes as unsigned so they compare against 0x80 and above; a plain char may be signed.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // Only the second byte's range depends on the lead; every later byte must be 0x80 to 0xBF, as
  // the loop below checks.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    *bad = 1;
    // Any other lead (a continuation byte, 0xC0, 0xC1, or 0xF5 and up) is one bad byte by itself.
    return 0;
  }
  size_t i = 1;
  // Stops at the first byte that cannot continue, or at the end of the text; i then counts the
  // lead plus the bytes that fit. For E2 82 then 'x', i ends at 2.
  for (; i < length && at + i < text.size(); ++i) {
    const unsigned char b = byte(at + i);
    const bool fits = i == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
    if (!fits) break;
  }
  if (i == length) return length;
  *bad = i;
  return 0;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

// Picks the form by size: under 0x80 one byte, under 0x800 two, under 0x10000 three, otherwise
// four. For example, 0x20AC gives E2 82 AC.
void AppendCodePoint(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Trims and lowers the label first, so " UTF8 " matches "utf8". Matching is exact after that, so
// "utf-8x" gives kOther.
TextEncoding EncodingOfLabel(std::string_view label) {
  const std::string name = AsciiLowerText(TrimBlanksAndTabs(label));
  static constexpr std::string_view kUtf8Labels[] = {
      "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
  static constexpr std::string_view kWindows1252Labels[] = {
      "windows-1252", "cp1252",        "x-cp1252",        "iso-8859-1",  "iso8859-1",
      "iso88591",     "iso_8859-1",    "iso_8859-1:1987", "iso-ir-100",  "latin1",
      "l1",           "ibm819",        "cp819",           "csisolatin1", "us-ascii",
      "ascii",        "ansi_x3.4-1968"};
  for (std::string_view known : kUtf8Labels) {
    if (name == known) return TextEncoding::kUtf8;
  }
  for (std::string_view known : kWindows1252Labels) {
    if (name == known) return TextEncoding::kWindows1252;
  }
  return TextEncoding::kOther;
}

// Empty text counts as well-formed; the loop returns false at the first ill-formed part.
bool IsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    size_t bad = 0;
    const size_t length = SequenceAt(text, at, &bad);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendUtf8(std::string_view text, TextEncoding encoding, std::string& out) {
  switch (encoding) {
    case TextEncoding::kOther: out += text; return;
    case TextEncoding::kWindows1252:
      for (char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
          out += c;
        } else {
          // Bytes 0x80 to 0x9F go through the table. Bytes 0xA0 to 0xFF are the character of the
          // same number, so 0xE9 becomes U+00E9, written as two bytes.
          AppendCodePoint(b < 0xA0 ? kWindows1252High[b - 0x80] : b, out);
        }
      }
      return;
    case TextEncoding::kUtf8:
      for (size_t at = 0; at < text.size();) {
        size_t bad = 0;
        const size_t length = SequenceAt(text, at, &bad);
        // Writes one U+FFFD for the bad part and resumes at the byte that did not fit, so a cut
        // sequence followed by ASCII keeps the ASCII.
        if (length == 0) {
          out += kReplacement;
          at += bad;
        } else {
          out.append(text, at, length);
          at += length;
        }
      }
      return;
  }
}

void MakeUtf8(std::string& text, TextEncoding encoding) {
  // ASCII bytes come out of either conversion unchanged, so such text needs no copy.
  if (encoding == TextEncoding::kOther || IsAscii(text)) return;
  // Valid UTF-8 would come back byte for byte, so it is left alone.
  if (encoding == TextEncoding::kUtf8 && IsUtf8(text)) return;
  std::string converted;
  // Each Windows-1252 byte of 0x80 and up grows to two or three bytes, so the copy reserves half
  // again the input's size.
  converted.reserve(text.size() + text.size() / 2);
  AppendUtf8(text, encoding, converted);
  text = std::move(converted);
}

std::string Utf16ToUtf8(std::string_view bytes, bool big_end_first) {
  constexpr uint32_t kReplacementCode = 0xFFFD;
  // Builds a 16-bit unit from two bytes in the chosen order; every caller first checks that i + 1
  // is inside bytes.
  auto unit_at = [&](size_t i) -> uint32_t {
    const uint32_t first = static_cast<unsigned char>(bytes[i]);
    const uint32_t second = static_cast<unsigned char>(bytes[i + 1]);
    return big_end_first ? (first << 8 | second) : (second << 8 | first);
  };
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  // Runs while a whole unit remains; a last odd byte is left to the check after the loop.
  while (i + 1 < bytes.size()) {
    const uint32_t unit = unit_at(i);
    i += 2;
    // A high surrogate joins the next unit only when that unit is a low surrogate. Otherwise the
    // next unit is not consumed and is read on its own.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
      const uint32_t low = unit_at(i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 2;
        // For example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendCodePoint(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        continue;
      }
    }
    // Any surrogate that reaches this line is unpaired and becomes U+FFFD.
    AppendCodePoint(unit >= 0xD800 && unit <= 0xDFFF ? kReplacementCode : unit, out);
  }
  if (i < bytes.size()) AppendCodePoint(kReplacementCode, out);
  return out;
}

bool StartsWithUtf16Mark(std::string_view bytes) {
  return bytes.starts_with(kUtf16LittleEndMark) || bytes.starts_with(kUtf16BigEndMark);
}

bool Utf16TextOf(std::string_view bytes, std::string& text) {
  if (!StartsWithUtf16Mark(bytes)) return false;
  // Both marks are two bytes long, so either mark's size skips the mark. The unit order follows
  // which mark was seen.
  text = Utf16ToUtf8(bytes.substr(kUtf16BigEndMark.size()),
                     /*big_end_first=*/bytes.starts_with(kUtf16BigEndMark));
  return true;
}

}  // namespace trawlfeed
