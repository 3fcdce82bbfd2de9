/*
 * Works out a document's text encoding from its bytes and its Content-Type. DeclaredEncoding
 * tries, in order, a UTF-8 byte order mark, the XML declaration's encoding, the header's charset
 * parameter and a meta charset in the first 64 KiB, then falls back to UTF-8. Utf16DocumentText is
 * a separate step that turns a UTF-16 body into UTF-8 text.
 */
#include "feed/document_encoding.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "feed/markup_items.h"

namespace trawlfeed {
namespace {

// 64 KiB, that is 65536 bytes; a meta tag that starts later is never seen.
constexpr size_t kMetaSearchBytes = size_t{64} << 10;

// The label of an XML declaration's encoding; nothing without one.
std::optional<std::string_view> XmlDeclarationEncoding(std::string_view body) {
  body = WithoutUtf8Mark(body);
  while (!body.empty() && IsBlankOrLineEnd(body.front())) body.remove_prefix(1);
  // The blank after "<?xml" keeps names such as "<?xml-stylesheet" from counting as a declaration;
  // the size check guards the read of body[5].
  if (body.substr(0, 5) != "<?xml" || body.size() < 6 || !IsBlankOrLineEnd(body[5])) {
    return std::nullopt;
  }
  const size_t end = body.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  // A declaration without an encoding attribute gives nothing, so the header and meta checks still
  // run.
  return MarkupAttribute(body.substr(5, end - 5), "encoding");
}

// The charset a <meta> element names; nothing when the first part of the
// body has none.
std::optional<std::string_view> MetaCharset(std::string_view body) {
  body = body.substr(0, kMetaSearchBytes);
  for (size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
    if (body.substr(at, 4) == "<!--") {
      // A comment ends at "-->", or at once as "<!-->" and "<!--->" do.
      const std::string_view rest = body.substr(at + 4, 2);
      // Two examples: for "<!-->" at 0, end is 2 and the scan resumes after position 4; for
      // "<!--->", end is 3. Skipping comments keeps a meta tag inside one from being read.
      const size_t end = rest.starts_with(">")    ? at + 2
                         : rest.starts_with("->") ? at + 3
                                                  : body.find("-->", at + 4);
      // After an unclosed comment, nothing in the rest of the window is searched.
      if (end == std::string_view::npos) break;
      at = end + 2;
      continue;
    }
    // "<meta" matches in any case, but it must be followed by a blank, "/" or ">", so "<metadata"
    // is skipped.
    if (!StartsWithIgnoringCase(body.substr(at), "<meta") || at + 5 >= body.size() ||
        !(IsBlankOrLineEnd(body[at + 5]) || body[at + 5] == '/' || body[at + 5] == '>')) {
      continue;
    }
    // A tag without ">" takes the rest of the window as its attributes; the loop then ends after
    // reading it.
    const size_t close = body.find('>', at);
    const std::string_view attributes = body.substr(
        at + 5, close == std::string_view::npos ? std::string_view::npos : close - at - 5);
    // Attribute names are compared exactly: the usual spellings.
    for (std::string_view name : {"charset", "CHARSET", "Charset"}) {
      if (std::optional<std::string_view> charset = MarkupAttribute(attributes, name)) {
        return TrimBlanksAndLineEnds(*charset);
      }
    }
    for (std::string_view name : {"content", "CONTENT", "Content"}) {
      if (std::optional<std::string_view> content = MarkupAttribute(attributes, name)) {
        // A content without a charset parameter does not stop the search; the next spelling, then
        // the next tag, is tried.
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
  // Every ";"-separated parameter after the media type is tried, and the first one named charset
  // in any case wins. For example, "text/html; Charset = \"utf-8\"" gives utf-8. The value comes
  // back even when it is empty, which callers read as none.
  size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    std::string_view parameter = content_type.substr(semicolon + 1);
    semicolon = content_type.find(';', semicolon + 1);
    if (semicolon != std::string_view::npos) {
      parameter = parameter.substr(0, parameter.find(';'));
    }
    const size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = TrimBlanksAndLineEnds(parameter.substr(0, equals));
    if (!EqualsIgnoringCase(name, "charset")) continue;
    std::string_view value = TrimBlanksAndLineEnds(parameter.substr(equals + 1));
    // Quotes are removed only when they stand at both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

std::optional<std::string> Utf16DocumentText(std::string_view body) {
  // Text from Utf16TextOf is taken first. Otherwise a leading "<" followed by a zero byte means
  // little-endian, and a zero byte followed by "<" means big-endian.
  if (std::string text; Utf16TextOf(body, text)) return text;
  if (body.starts_with(std::string_view("<\0", 2))) {
    return Utf16ToUtf8(body, /*big_end_first=*/false);
  }
  if (body.starts_with(std::string_view("\0<", 2))) {
    return Utf16ToUtf8(body, /*big_end_first=*/true);
  }
  return std::nullopt;
}

TextEncoding DeclaredEncoding(std::string_view body, std::string_view content_type) {
  // The mark outranks any declaration, header or meta tag.
  if (body.starts_with(kUtf8ByteOrderMark)) return TextEncoding::kUtf8;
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
