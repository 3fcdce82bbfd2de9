#include "feed/feed_items.h"

#include <string_view>

#include "feed/atom_items.h"
#include "feed/feed_document.h"
#include "feed/rss2_items.h"
#include "feed/rss_items.h"
#include "feed/text_search.h"

namespace trawlfeed {

bool ExtractFeedItems(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items) {
  return ExtractFeedItems(document, FindFeedLandmarks(document), days, items);
}

bool ExtractFeedItems(std::string_view document, const FeedLandmarks& landmarks,
                      const ItemDayRules& days, std::vector<FeedItem>& items) {
  if (document.empty()) {
    items.clear();
    return false;
  }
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
