// The items of a fetched feed in whichever layout it comes: the service's
// own RSS 1.0 layout (feed/rss1_items.h), read first and exactly as always;
// RSS 2.0 (feed/rss2_items.h) and Atom (feed/atom_items.h) only when that
// reading finds no item.
#ifndef TRAWLFEED_FEED_FEED_ITEMS_H_
#define TRAWLFEED_FEED_FEED_ITEMS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_document.h"
#include "feed/feed_item.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// Cuts the items of `document` into `items` (reusing their storage): those
// of ExtractRss1Items; when it finds none, those of ExtractRss2Items; when that
// finds none, those of ExtractAtomItems. False, with `items` empty, for an
// empty document.
bool ExtractFeedItems(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items);

// The same for a document whose landmarks (FindFeedLandmarks) were found
// already.
bool ExtractFeedItems(std::string_view document, const FeedLandmarks& landmarks,
                      const ItemDayRules& days, std::vector<FeedItem>& items);

// When `items`, read from `document`, are RSS-Bridge's notice that its
// bridge failed, the bridge's own message; else nothing. The notice is a
// feed of one item, known by link and title, titled "Bridge returned error
// N! (T)" or "Bridge encountered an unexpected situation! (T)", N and T
// digits; its message is what its content names after "Error message: `"
// up to the next "`", with XML's escaping undone once, cut at its first
// line end or "<br" (the message is HTML) and at 200 bytes, its control bytes shown escaped (ShownText);
// empty when the content names none.
std::optional<std::string> BridgeErrorMessage(const std::vector<FeedItem>& items,
                                              std::string_view document);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_ITEMS_H_
