#include "feed/feed_document.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/markup_tag.h"
#include "base/text.h"
#include "base/utf8.h"
#include "feed/document_encoding.h"
#include "feed/text_search.h"

namespace trawlfeed {
namespace {

bool IsTagNameEnd(char c) { return EndsTagName<Markup::kXml>(c); }

bool IsNameByte(char c) {
  return IsAsciiLetterOrDigit(c) || c == ':' || c == '_' || c == '-' || c == '.';
}

// Where the markup that opens at `at` ("<!--", "<?", "<!") ends: just
// behind its closing text; npos when that has not come. A comment ends at
// the first "-->", or at once as HTML's empty comments "<!-->" and "<!--->"
// do; a doctype's internal subset ("[...]") may hold ">".
size_t EndOfSkippedMarkup(std::string_view body, size_t at) {
  const std::string_view rest = body.substr(at);
  if (rest.starts_with("<!--")) {
    if (rest.starts_with("<!-->")) return at + 5;
    if (rest.starts_with("<!--->")) return at + 6;
    const size_t close = body.find("-->", at + 4);
    return close == std::string_view::npos ? close : close + 3;
  }
  if (rest.starts_with("<?")) {
    const size_t close = body.find("?>", at + 2);
    return close == std::string_view::npos ? close : close + 2;
  }
  if (rest.starts_with(kCdataOpen)) {
    const size_t close = body.find(kCdataClose, at + kCdataOpen.size());
    return close == std::string_view::npos ? close : close + kCdataClose.size();
  }
  // "<!DOCTYPE ...>", "</...>" before any element, and other declarations.
  bool in_subset = false;
  for (size_t i = at + 2; i < body.size(); ++i) {
    if (body[i] == '[') in_subset = true;
    if (body[i] == ']') in_subset = false;
    if (body[i] == '>' && !in_subset) return i + 1;
  }
  return std::string_view::npos;
}

// True when `name`, after its prefix, is a feed root's: "RDF", "rss" or
// "feed".
bool IsFeedRootName(std::string_view name) {
  const size_t colon = name.rfind(':');
  const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  return local == "RDF" || local == "rss" || local == "feed";
}

// The root's name when a start tag with a feed root's name begins at `at`
// ("<", the name, then a blank, a tab, a line end, ">" or "/"); empty
// otherwise.
std::string_view RootNameAt(std::string_view body, size_t at) {
  constexpr size_t kLongestName = 64;
  size_t end = at + 1;
  while (end < body.size() && end - at <= kLongestName && IsNameByte(body[end])) ++end;
  if (end >= body.size() || !IsTagNameEnd(body[end])) return {};
  const std::string_view name = body.substr(at + 1, end - at - 1);
  return IsFeedRootName(name) ? name : std::string_view();
}

}  // namespace

DocumentRoot FindDocumentRoot(std::string_view body) {
  constexpr size_t kLongestName = 64;
  DocumentRoot root;
  size_t at = body.size() - WithoutUtf8Mark(body).size();
  while ((at = FindByteNear(body, '<', at)) != std::string_view::npos) {
    if (at + 1 >= body.size()) return root;
    const char next = body[at + 1];
    if (next == '!' && StartsWithIgnoringCase(body.substr(at), "<!DOCTYPE html") &&
        at + 14 < body.size() && (IsBlankOrLineEnd(body[at + 14]) || body[at + 14] == '>')) {
      root.page = true;
      return root;
    }
    if (next == '!' || next == '?' || next == '/') {
      at = EndOfSkippedMarkup(body, at);
      if (at == std::string_view::npos) return root;
      continue;
    }
    if (!IsNameByte(next) || next == ':' || next == '-' || next == '.' || IsAsciiDigit(next)) {
      ++at;  // a "<" that starts no tag is text
      continue;
    }
    size_t end = at + 1;
    while (end < body.size() && end - at <= kLongestName && IsNameByte(body[end])) ++end;
    if (end >= body.size() || !IsTagNameEnd(body[end])) return root;
    const std::string_view name = body.substr(at + 1, end - at - 1);
    if (IsFeedRootName(name)) {
      root.feed = true;
      root.at = at;
      root.name = name;
    }
    root.page = EqualsIgnoringCase(name, "html") || EqualsIgnoringCase(name, "head") ||
                EqualsIgnoringCase(name, "body");
    return root;
  }
  return root;
}

namespace {

// Where the document of `body`, text in UTF-8 or an encoding that shares
// ASCII's bytes, ends, as FeedDocumentEnd says.
std::optional<size_t> TextDocumentEnd(std::string_view body) {
  const DocumentRoot found = FindDocumentRoot(body);
  if (found.page) return body.size();
  size_t root_at = found.at;
  std::string_view root = found.name;
  // Neither feed nor page: the first start tag of a feed root's name.
  for (size_t at = FindByteNear(body, '<', 0); !found.feed && at != std::string_view::npos;
       at = FindByteNear(body, '<', at + 1)) {
    // Of a run of "<" only the last can start a tag.
    if (at + 1 < body.size() && body[at + 1] == '<') at = EndOfRun(body, at + 1, '<') - 1;
    root = RootNameAt(body, at);
    if (!root.empty()) {
      root_at = at;
      break;
    }
  }
  if (root_at == std::string_view::npos) return body.size();
  const size_t tag_end = body.find('>', root_at);
  if (tag_end == std::string_view::npos) return std::nullopt;
  if (body[tag_end - 1] == '/') {  // <feed/>: nothing inside
    size_t next = tag_end + 1;
    while (next < body.size() && IsBlankOrLineEnd(body[next])) ++next;
    return next;
  }
  // The last end tag of the root's name ends it, so that one inside an
  // item's CDATA cannot end it early.
  const std::string close = "</" + std::string(root);
  for (size_t at = body.rfind(close); at != std::string_view::npos && at > tag_end;
       at = body.rfind(close, at - 1)) {
    size_t next = at + close.size();
    while (next < body.size() && IsBlankOrLineEnd(body[next])) ++next;
    if (next < body.size() && body[next] == '>') {
      for (++next; next < body.size() && IsBlankOrLineEnd(body[next]);) ++next;
      return next;
    }
  }
  return std::nullopt;
}

// The offset in `body`, UTF-16 that `text` is the UTF-8 of, of the code
// unit that the first `length` bytes of `text` end before: each character
// of one to three UTF-8 bytes (U+FFFD for a lone surrogate or a last odd
// byte included) is one unit, one of four bytes two. At most the body's
// size.
size_t Utf16Offset(std::string_view body, std::string_view text, size_t length) {
  size_t offset = StartsWithUtf16Mark(body) ? kUtf16LittleEndMark.size() : 0;
  for (size_t i = 0; i < length && i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    offset += byte >= 0xF0 ? 4 : 2;
  }
  return std::min(offset, body.size());
}

}  // namespace

std::optional<size_t> FeedDocumentEnd(std::string_view body) {
  // A document in UTF-16 ends where its text ends: its bytes hide every tag
  // from a look at ASCII.
  if (const std::optional<std::string> text = Utf16DocumentText(body)) {
    const std::optional<size_t> end = TextDocumentEnd(*text);
    if (!end) return std::nullopt;
    return Utf16Offset(body, *text, *end);
  }
  return TextDocumentEnd(body);
}

namespace {

constexpr std::string_view kChannelEnd = "</channel>";
constexpr std::string_view kItemTag = "<item";
constexpr std::string_view kAtomRoot = "<feed";

}  // namespace

FeedLandmarks FindFeedLandmarks(std::string_view document) {
  FeedLandmarks found;
  const DocumentRoot root = FindDocumentRoot(document);
  found.feed = root.feed;
  bool atom_root = false;
  const size_t n = document.size();
  for (size_t at = 0; at < n;) {
    at = FindByteNear(document, '<', at);
    if (at == std::string_view::npos) break;
    const std::string_view rest = document.substr(at);
    if (found.channel_end == std::string_view::npos &&
        rest.substr(0, kChannelEnd.size()) == kChannelEnd) {
      found.channel_end = at;
    }
    found.item_tag = found.item_tag || rest.substr(0, kItemTag.size()) == kItemTag;
    atom_root = atom_root || (rest.size() > kAtomRoot.size() &&
                              rest.substr(0, kAtomRoot.size()) == kAtomRoot &&
                              IsTagNameEnd(rest[kAtomRoot.size()]));
    // The Atom root matters only for a document without "</channel>".
    if (found.item_tag && found.channel_end != std::string_view::npos) break;
    // Of a run of "<" only the last can start any of them.
    at = at + 1 < n && document[at + 1] == '<' ? EndOfRun(document, at + 1, '<') - 1 : at + 1;
  }
  if (!root.feed && !root.page) {
    found.feed = found.channel_end != std::string_view::npos || atom_root;
  }
  return found;
}

bool IsFeedDocument(std::string_view document) { return FindFeedLandmarks(document).IsFeed(); }

}  // namespace trawlfeed
