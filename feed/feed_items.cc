#include "feed/feed_items.h"

#include <string_view>

#include "feed/atom_items.h"
#include "feed/rss2_items.h"
#include "feed/rss_items.h"
#include "feed/text_search.h"

namespace trawlfeed {

namespace {

constexpr std::string_view kChannelEnd = "</channel>";
constexpr std::string_view kItemTag = "<item";

// Where the first "</channel>" stands (the service's layout starts there)
// and whether "<item" stands anywhere (the RSS 2.0 reading can find items
// only then): both from one look at each "<".
struct Landmarks {
  size_t channel_end = std::string_view::npos;
  bool item_tag = false;
};

Landmarks FindLandmarks(std::string_view document) {
  Landmarks found;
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
    if (found.item_tag && found.channel_end != std::string_view::npos) break;
    // Of a run of "<" only the last can start either.
    at = at + 1 < n && document[at + 1] == '<' ? EndOfRun(document, at + 1, '<') - 1 : at + 1;
  }
  return found;
}

}  // namespace

bool ExtractFeedItems(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items) {
  if (document.empty()) {
    items.clear();
    return false;
  }
  const Landmarks landmarks = FindLandmarks(document);
  // The service's layout can have items only when a "<title>" follows its
  // "</channel>" (and an item ends after it). Asked first, so that a feed of
  // another layout keeps the storage of the items before for its own.
  if (landmarks.channel_end != std::string_view::npos &&
      FindMarkup(document, "<title>", landmarks.channel_end) != std::string_view::npos) {
    ExtractItemsAt(document, landmarks.channel_end, items);
    if (!items.empty()) return true;
  }
  // An Atom feed holds no "<item", and is spared a whole pass.
  if (landmarks.item_tag) {
    ExtractRss2Items(document, days, items);
    if (!items.empty()) return true;
  }
  ExtractAtomItems(document, days, items);
  return true;
}

bool HoldsBridgeError(const std::vector<FeedItem>& items) {
  for (const FeedItem& item : items) {
    if (item.identity == ItemIdentity::kLinkAndTitle &&
        std::string_view(item.title).substr(0, kBridgeErrorTitle.size()) == kBridgeErrorTitle) {
      return true;
    }
  }
  return false;
}

}  // namespace trawlfeed
