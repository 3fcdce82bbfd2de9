/*
 * Matches a tag name at an offset, looks up one attribute's value through ForEachTagAttribute, and
 * finds the ">" that ends an HTML tag with a small state machine over its attributes.
 */
#include "base/markup_tag.h"

#include <optional>
#include <string_view>

#include "base/text.h"

namespace trawlfeed {

bool HtmlTagNameAt(std::string_view text, size_t at, std::string_view name) {
  // An offset past the end would make substr throw; at equal to text.size() gives an empty rest.
  if (at > text.size()) return false;
  const std::string_view rest = text.substr(at);
  return StartsWithIgnoringCase(rest, name) &&
         (rest.size() == name.size() || EndsTagName<Markup::kHtml>(rest[name.size()]));
}

std::optional<std::string_view> XmlTagAttribute(std::string_view attributes,
                                                std::string_view name) {
  std::optional<std::string_view> value;
  // Returning true on a match stops the walk, so the first attribute with the name wins; an
  // attribute without a value gives an empty view, not nothing.
  ForEachTagAttribute<Markup::kXml>(attributes, [&](std::string_view found, std::string_view text) {
    if (found != name) return false;
    value = text;
    return true;
  });
  return value;
}

std::optional<std::string_view> HtmlTagAttribute(std::string_view attributes,
                                                 std::string_view lower_name) {
  std::optional<std::string_view> value;
  ForEachTagAttribute<Markup::kHtml>(attributes,
                                     [&](std::string_view found, std::string_view text) {
                                       if (!EqualsIgnoringCase(found, lower_name)) return false;
                                       value = text;
                                       return true;
                                     });
  return value;
}

size_t HtmlTagEnd(std::string_view text, size_t from) {
  constexpr auto IsBlank = IsTagBlank<Markup::kHtml>;
  // kBetween lies between attributes, kName and kAfterName in and behind a name, kBeforeValue
  // behind "=", kUnquoted in an unquoted value; a ">" ends the tag in every state.
  enum class State { kBetween, kName, kAfterName, kBeforeValue, kUnquoted };
  State state = State::kBetween;
  const size_t size = text.size();
  for (size_t at = from; at < size; ++at) {
    const char c = text[at];
    if (c == '>' && state != State::kBeforeValue) return at;
    switch (state) {
      case State::kBetween:
        if (!IsBlank(c) && c != '/') state = State::kName;
        break;
      case State::kName:
        if (IsBlank(c)) state = State::kAfterName;
        if (c == '/') state = State::kBetween;
        if (c == '=') state = State::kBeforeValue;
        break;
      case State::kAfterName:
        if (c == '/') state = State::kBetween;
        if (c == '=') state = State::kBeforeValue;
        if (!IsBlank(c) && c != '/' && c != '=') state = State::kName;
        break;
      case State::kBeforeValue:
        if (c == '"' || c == '\'') {
          // The loop's ++at then steps past the closing quote, so in a="x>y"> the first ">" is
          // skipped; a quote that never closes means the tag never ends.
          at = text.find(c, at + 1);
          if (at == std::string_view::npos) return std::string_view::npos;
          state = State::kBetween;
        } else if (c == '>') {
          return at;
        } else if (!IsBlank(c)) {
          state = State::kUnquoted;
        }
        break;
      case State::kUnquoted:
        if (IsBlank(c)) state = State::kBetween;
        break;
    }
  }
  return std::string_view::npos;
}

}  // namespace trawlfeed
