// The items of an RSS 2.0 feed (as feed bridges serve them): every <item>
// element in document order, read by the rules of feed/markup_items.h.
#ifndef TRAWLFEED_FEED_RSS2_ITEMS_H_
#define TRAWLFEED_FEED_RSS2_ITEMS_H_

#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// Cuts the RSS 2.0 items of `document` into `items` (reusing their
// storage); each is known by link and title. Of each item:
//   - title: its <title> as AssignTitle keeps it (TitleKind::kGuess), cut
//     at 64 KiB;
//   - link: the MarkupText of its <link>; when that is missing or empty, of
//     its <guid> when its isPermaLink is not "false" and it is a web link
//     (base/web_link.h); else empty; cut at 64 KiB (kMaxFieldBytes);
//   - date: ItemDay of its <pubDate> (ParseRfc822Date) when that has any
//     text, else of its <dc:date> (ParseIsoDate); of nothing when neither
//     has.
// Entities stay as written (but in a title that holds markup). Time linear in the size of the document.
void ExtractRss2Items(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_RSS2_ITEMS_H_
