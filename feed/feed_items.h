// The items of a fetched feed in whichever layout it comes: the service's
// own RSS 1.0 layout (feed/rss_items.h), read first and exactly as always;
// RSS 2.0 (feed/rss2_items.h) and Atom (feed/atom_items.h) only when that
// reading finds no item.
#ifndef TRAWLFEED_FEED_FEED_ITEMS_H_
#define TRAWLFEED_FEED_FEED_ITEMS_H_

#include <string_view>
#include <vector>

#include "feed/feed_document.h"
#include "feed/feed_item.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// The start of the title of the item that RSS-Bridge serves in place of a
// feed when its bridge failed ("Bridge returned error 403! (20800)").
inline constexpr std::string_view kBridgeErrorTitle = "Bridge returned error ";

// Cuts the items of `document` into `items` (reusing their storage): those
// of ExtractItems; when it finds none, those of ExtractRss2Items; when that
// finds none, those of ExtractAtomItems. False, with `items` empty, for an
// empty document.
bool ExtractFeedItems(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items);

// The same for a document whose landmarks (FindFeedLandmarks) were found
// already.
bool ExtractFeedItems(std::string_view document, const FeedLandmarks& landmarks,
                      const ItemDayRules& days, std::vector<FeedItem>& items);

// True when one of `items` is known by link and title and its title starts
// with kBridgeErrorTitle: the feed is a bridge's notice of its failure.
bool HoldsBridgeError(const std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_ITEMS_H_
