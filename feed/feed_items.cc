#include "feed/feed_items.h"

#include "feed/atom_items.h"
#include "feed/rss2_items.h"
#include "feed/rss_items.h"

namespace trawlfeed {

bool ExtractFeedItems(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items) {
  if (!ExtractItems(document, items)) return false;
  if (!items.empty()) return true;
  ExtractRss2Items(document, days, items);
  if (!items.empty()) return true;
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
