#include "feed/document_encoding.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "feed/markup_items.h"

namespace trawlfeed {
namespace {

constexpr size_t kMetaSearchBytes = size_t{64} << 10;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where `lower` (lower-case letters) stands in `text` at or after `from`,
// letter case ignored; npos when nowhere.
size_t FindNoCase(std::string_view text, std::string_view lower, size_t from = 0) {
  for (size_t at = from; at + lower.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < lower.size() && Lower(text[at + i]) == lower[i]) ++i;
    if (i == lower.size()) return at;
  }
  return std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The label of an XML declaration's encoding; nothing without one.
std::optional<std::string_view> XmlDeclarationEncoding(std::string_view body) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
  if (body.substr(0, 5) != "<?xml" || body.size() < 6 || !IsBlank(body[5])) return std::nullopt;
  const size_t end = body.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  return MarkupAttribute(body.substr(5, end - 5), "encoding");
}

// The charset a <meta> element names; nothing when the first part of the
// body has none.
std::optional<std::string_view> MetaCharset(std::string_view body) {
  body = body.substr(0, kMetaSearchBytes);
  for (size_t at = FindNoCase(body, "<meta"); at != std::string_view::npos;
       at = FindNoCase(body, "<meta", at + 5)) {
    const size_t close = body.find('>', at);
    const std::string_view attributes = body.substr(
        at + 5, close == std::string_view::npos ? std::string_view::npos : close - at - 5);
    // Attribute names are compared exactly: the usual spellings.
    for (std::string_view name : {"charset", "CHARSET", "Charset"}) {
      if (std::optional<std::string_view> charset = MarkupAttribute(attributes, name)) {
        return Trimmed(*charset);
      }
    }
    for (std::string_view name : {"content", "CONTENT", "Content"}) {
      if (std::optional<std::string_view> content = MarkupAttribute(attributes, name)) {
        const std::string_view charset = CharsetParameter(*content);
        if (!charset.empty()) return charset;
      }
    }
    if (close == std::string_view::npos) break;
  }
  return std::nullopt;
}

}  // namespace

std::string_view CharsetParameter(std::string_view content_type) {
  size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view parameter = content_type.substr(semicolon + 1);
    semicolon = content_type.find(';', semicolon + 1);
    if (semicolon != std::string_view::npos) {
      parameter = parameter.substr(0, parameter.find(';'));
    }
    const size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = Trimmed(parameter.substr(0, equals));
    if (name.size() != 7 || FindNoCase(name, "charset") != 0) continue;
    std::string_view value = Trimmed(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

TextEncoding DeclaredEncoding(std::string_view body, std::string_view content_type) {
  if (std::optional<std::string_view> label = XmlDeclarationEncoding(body)) {
    return EncodingOfLabel(*label);
  }
  if (std::string_view charset = CharsetParameter(content_type); !charset.empty()) {
    return EncodingOfLabel(charset);
  }
  if (std::optional<std::string_view> charset = MetaCharset(body)) return EncodingOfLabel(*charset);
  return TextEncoding::kUtf8;
}

}  // namespace trawlfeed
