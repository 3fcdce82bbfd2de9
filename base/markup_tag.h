// What every reader of markup (feeds, search pages, the report read back)
// takes for a tag, one rule for all:
//   - A tag is "<" or "</", a name, then a byte that ends the name: a blank,
//     "/" or ">" (EndsTagName).
//   - Attributes stand between the name and the tag's ">": a name, then
//     "=" and a value quoted with '"' or "'" (to the end when the quote is
//     not closed) or unquoted up to a blank (ForEachTagAttribute).
//   - In HTML a ">" inside a quoted value does not end the tag (TagEnd).
//   - A comment runs from "<!--" to the next "-->" (CommentEnd); in HTML
//     "<!-->" and "<!--->" are whole (empty) comments.
// The blanks are the language's own: in XML (feeds) space, tab, CR and LF;
// in HTML (search pages, the report) those and FF. Which names a reader
// asks about, and what it makes of them, is its own.
#ifndef TRAWLFEED_BASE_MARKUP_TAG_H_
#define TRAWLFEED_BASE_MARKUP_TAG_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/text.h"

namespace trawlfeed {

// The language a document is read in.
enum class Markup { kXml, kHtml };

// The blanks of markup: space, tab, CR and LF; in HTML FF too.
template <Markup kLanguage>
constexpr bool IsTagBlank(char c) {
  return kLanguage == Markup::kHtml ? IsAsciiWhitespace(c) : IsBlankOrLineEnd(c);
}

namespace markup_tag_internal {
template <Markup kLanguage>
constexpr std::array<bool, 256> MakeNameEnds() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<size_t>(c)] =
        IsTagBlank<kLanguage>(static_cast<char>(c)) || c == '/' || c == '>';
  }
  return table;
}
template <Markup kLanguage>
inline constexpr std::array<bool, 256> kNameEnds = MakeNameEnds<kLanguage>();
}  // namespace markup_tag_internal

// True when `c` ends a tag's name: a blank, "/" or ">".
template <Markup kLanguage>
inline bool EndsTagName(char c) {
  return markup_tag_internal::kNameEnds<kLanguage>[static_cast<unsigned char>(c)];
}

// True when `text` holds the HTML tag name `name` at `at`, in any letter
// case, followed by a byte that ends a name or by the end of `text`.
bool HtmlTagNameAt(std::string_view text, size_t at, std::string_view name);

// Calls `visit(name, value)` for the attributes in `attributes` (the text
// between a tag's name and its ">") in order, until it returns true. A
// value is quoted with '"' or "'" (to the end when the quote is not closed)
// or unquoted up to a blank; empty when the name has none. A stray "=" with
// no name before it is passed over.
template <Markup kLanguage, typename Visit>
void ForEachTagAttribute(std::string_view attributes, Visit visit) {
  constexpr auto IsBlank = IsTagBlank<kLanguage>;
  size_t at = 0;
  const size_t size = attributes.size();
  auto skip_blanks = [&] {
    while (at < size && IsBlank(attributes[at])) ++at;
  };
  while (true) {
    skip_blanks();
    if (at >= size) return;
    const size_t name_begin = at;
    while (at < size && !IsBlank(attributes[at]) && attributes[at] != '=') ++at;
    const std::string_view found = attributes.substr(name_begin, at - name_begin);
    if (found.empty()) {
      ++at;
      continue;
    }
    skip_blanks();
    std::string_view value;
    if (at < size && attributes[at] == '=') {
      ++at;
      skip_blanks();
      if (at < size && (attributes[at] == '"' || attributes[at] == '\'')) {
        const char quote = attributes[at++];
        const size_t end = std::min(attributes.find(quote, at), size);
        value = attributes.substr(at, end - at);
        at = end == size ? size : end + 1;
      } else {
        const size_t value_begin = at;
        while (at < size && !IsBlank(attributes[at])) ++at;
        value = attributes.substr(value_begin, at - value_begin);
      }
    }
    if (visit(found, value)) return;
  }
}

// The value of the first attribute named `name` in `attributes` of XML
// (ForEachTagAttribute), names compared exactly; nothing when none has it.
std::optional<std::string_view> XmlTagAttribute(std::string_view attributes, std::string_view name);

// The value of the first attribute named `lower_name` (in lower case) in
// `attributes` of HTML, names compared without regard to letter case, as
// HTML compares them; nothing when none has it.
std::optional<std::string_view> HtmlTagAttribute(std::string_view attributes,
                                                 std::string_view lower_name);

// Offset of the ">" that ends the HTML tag whose name ends at `from`: a ">"
// inside a quoted attribute value is part of the value; npos when the tag
// does not end.
size_t HtmlTagEnd(std::string_view text, size_t from);

inline constexpr std::string_view kCommentOpen = "<!--";
inline constexpr std::string_view kCommentClose = "-->";

// The offset just behind the comment whose "<!--" stands at `at` in `text`:
// behind the next "-->" after the "<!--", or, in HTML, behind "<!-->" and
// "<!--->"; text.size() when the comment does not end.
template <Markup kLanguage>
size_t CommentEnd(std::string_view text, size_t at) {
  if constexpr (kLanguage == Markup::kHtml) {
    const std::string_view rest = text.substr(std::min(text.size(), at + 4), 2);
    if (rest.starts_with(">")) return at + 5;
    if (rest.starts_with("->")) return at + 6;
  }
  const size_t close = text.find(kCommentClose, at + kCommentOpen.size());
  return close == std::string_view::npos ? text.size() : close + kCommentClose.size();
}

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_MARKUP_TAG_H_
