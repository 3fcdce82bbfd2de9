// References are rare in a listing's text: the bytes up to each "&" are
// copied as one run.
#include "report/readable_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/utf8.h"
#include "base/web_link.h"

namespace trawlfeed {
namespace {

constexpr size_t kNone = std::string_view::npos;

struct NamedReference {
  std::string_view name;  // without ";"
  std::string_view text;  // UTF-8
  bool without_semicolon;
};

constexpr NamedReference kNamedReferences[] = {
#include "report/html_references.inc"
};

// The longest name that HTML reads without ";".
constexpr size_t kLongestBareName = 6;

const NamedReference* FindName(std::string_view name) {
  const auto found = std::lower_bound(
      std::begin(kNamedReferences), std::end(kNamedReferences), name,
      [](const NamedReference& reference, std::string_view key) { return reference.name < key; });
  return found != std::end(kNamedReferences) && found->name == name ? found : nullptr;
}

// What HTML puts for the characters 0x80 to 0x9F when a numeric reference
// names them: Windows-1252's characters, where it has one.
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes the numeric reference at `at` (just behind "&#") into `out`;
// returns where the text goes on, or kNone when no digit follows (then it
// is no reference).
size_t AppendNumeric(std::string_view text, size_t at, std::string& out) {
  const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
  if (hex) ++at;
  uint32_t code = 0;
  const size_t digits = at;
  for (; at < text.size(); ++at) {
    const int value = hex ? HexValue(text[at]) : IsAsciiDigit(text[at]) ? text[at] - '0' : -1;
    if (value < 0) break;
    // Past U+10FFFF all is one: stop growing before it can overflow.
    code = std::min<uint32_t>(code * (hex ? 16 : 10) + static_cast<uint32_t>(value), 0x110000);
  }
  if (at == digits) return kNone;
  if (at < text.size() && text[at] == ';') ++at;
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    code = 0xFFFD;
  } else if (code >= 0x80 && code <= 0x9F) {
    code = kWindows1252[code - 0x80];
  }
  AppendCodePoint(code, out);
  return at;
}

// Decodes the named reference at `at` (just behind "&") into `out`; returns
// where the text goes on, or kNone when none stands there.
size_t AppendNamed(std::string_view text, size_t at, ReadableIn where, std::string& out) {
  size_t end = at;
  while (end < text.size() && IsAsciiLetterOrDigit(text[end])) ++end;
  if (end == at) return kNone;
  if (end < text.size() && text[end] == ';') {
    if (const NamedReference* found = FindName(text.substr(at, end - at))) {
      out += found->text;
      return end + 1;
    }
  }
  // Without ";": the longest name that HTML reads so.
  for (size_t size = std::min(end - at, kLongestBareName); size > 0; --size) {
    const NamedReference* found = FindName(text.substr(at, size));
    if (found == nullptr || !found->without_semicolon) continue;
    const size_t after = at + size;
    if (where == ReadableIn::kAttribute && after < text.size() &&
        (text[after] == '=' || IsAsciiLetterOrDigit(text[after]))) {
      return kNone;
    }
    out += found->text;
    return after;
  }
  return kNone;
}

}  // namespace

std::string ReadableText(std::string_view html_text, ReadableIn where) {
  std::string out;
  out.reserve(html_text.size());
  size_t at = 0;
  while (at < html_text.size()) {
    const size_t amp = html_text.find('&', at);
    out.append(html_text.substr(at, (amp == kNone ? html_text.size() : amp) - at));
    if (amp == kNone) break;
    const bool numeric = amp + 1 < html_text.size() && html_text[amp + 1] == '#';
    const size_t next = numeric ? AppendNumeric(html_text, amp + 2, out)
                                : AppendNamed(html_text, amp + 1, where, out);
    if (next == kNone) {
      out += '&';
      at = amp + 1;
    } else {
      at = next;
    }
  }
  return out;
}

std::string ReadableLink(std::string_view link) {
  if (!IsWebLink(link)) return {};
  std::string shown = ReadableText(link, ReadableIn::kAttribute);
  std::erase_if(shown, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
  while (!shown.empty() && static_cast<unsigned char>(shown.back()) <= 0x20) shown.pop_back();
  return shown;
}

std::string AmpersandsEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace trawlfeed
