// The entries of an Atom feed (as feed bridges serve them): every <entry>
// element in document order, read by the rules of feed/markup_items.h.
#ifndef TRAWLFEED_FEED_ATOM_ITEMS_H_
#define TRAWLFEED_FEED_ATOM_ITEMS_H_

#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// Cuts the Atom entries of `document` into `items` (reusing their
// storage); each is known by link and title. Of each entry:
//   - title: its <title> as AssignTitle keeps it, of the kind its type
//     names (AtomTitleKind), cut at 64 KiB;
//   - link: the href of its first <link> whose rel is "alternate" or
//     absent, blanks trimmed, cut at 64 KiB; empty when there is none;
//   - date: ItemDay of its <published> (ParseIsoDate) when that has any
//     text, else of its <updated>; of nothing when neither has.
// Entities stay as written (but in a title that holds markup). Time linear in the size of the document.
void ExtractAtomItems(std::string_view document, const ItemDayRules& days,
                      std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_ATOM_ITEMS_H_
