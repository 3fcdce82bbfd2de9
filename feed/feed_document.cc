#include "feed/feed_document.h"

#include <optional>
#include <string>
#include <string_view>

#include "feed/text_search.h"

namespace trawlfeed {
namespace {

bool IsBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsTagNameEnd(char c) { return IsBlankOrLineEnd(c) || c == '>' || c == '/'; }

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '_' || c == '-' || c == '.';
}

// The root's name when a start tag with a feed's root name begins at `at`
// ("<" then a name whose part after its last ":" is "RDF", "rss" or "feed",
// then a blank, a tab, a line end, ">" or "/"); empty otherwise.
std::string_view RootNameAt(std::string_view body, size_t at) {
  constexpr size_t kLongestName = 64;
  size_t end = at + 1;
  while (end < body.size() && end - at <= kLongestName && IsNameByte(body[end])) ++end;
  if (end >= body.size() || !IsTagNameEnd(body[end])) return {};
  const std::string_view name = body.substr(at + 1, end - at - 1);
  const size_t colon = name.rfind(':');
  const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
  return local == "RDF" || local == "rss" || local == "feed" ? name : std::string_view();
}

}  // namespace

std::optional<size_t> FeedDocumentEnd(std::string_view body) {
  size_t root_at = std::string_view::npos;
  std::string_view root;
  for (size_t at = FindByteNear(body, '<', 0); at != std::string_view::npos;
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


namespace {

constexpr std::string_view kChannelEnd = "</channel>";
constexpr std::string_view kItemTag = "<item";
constexpr std::string_view kAtomRoot = "<feed";

}  // namespace

FeedLandmarks FindFeedLandmarks(std::string_view document) {
  FeedLandmarks found;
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
    found.atom_root = found.atom_root || (rest.size() > kAtomRoot.size() &&
                                          rest.substr(0, kAtomRoot.size()) == kAtomRoot &&
                                          IsTagNameEnd(rest[kAtomRoot.size()]));
    // The Atom root matters only for a document without "</channel>".
    if (found.item_tag && found.channel_end != std::string_view::npos) break;
    // Of a run of "<" only the last can start any of them.
    at = at + 1 < n && document[at + 1] == '<' ? EndOfRun(document, at + 1, '<') - 1 : at + 1;
  }
  return found;
}

bool IsFeedDocument(std::string_view document) { return FindFeedLandmarks(document).IsFeed(); }

}  // namespace trawlfeed
