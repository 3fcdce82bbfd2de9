// RSS 2.0 and Atom items read the literal way, for tests and fuzzing: the
// tags are listed first, then every item and every field is looked for
// from the start of that list again. Slow, but its steps are the rules of
// feed/markup_items.h, feed/rss2_items.h and feed/atom_items.h, which the
// readers must match item for item.
#ifndef TRAWLFEED_TESTING_MARKUP_REFERENCE_H_
#define TRAWLFEED_TESTING_MARKUP_REFERENCE_H_

#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "feed/item_dates.h"

namespace trawlfeed {

enum class MarkupLayout { kRss2, kAtom };

std::vector<FeedItem> ReferenceMarkupItems(std::string_view document, MarkupLayout layout,
                                           const ItemDayRules& days);

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_MARKUP_REFERENCE_H_
