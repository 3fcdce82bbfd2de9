// Item extraction done the literal way, for tests and fuzzing: every search
// from the start of the remaining text, which is copied and cut after each
// item. Slow, but its steps are the definition that ExtractRss1Items must match
// byte for byte (before ExtractRss1Items' bounds on stored field sizes).
#ifndef TRAWLFEED_TESTING_RSS_REFERENCE_H_
#define TRAWLFEED_TESTING_RSS_REFERENCE_H_

#include <optional>
#include <string_view>
#include <vector>

#include "feed/feed_item.h"

namespace trawlfeed {

// Nothing for an empty document; no items when no "<title>" follows
// "</channel>"; otherwise the items in document order.
std::optional<std::vector<FeedItem>> ReferenceExtract(std::string_view document);

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_RSS_REFERENCE_H_
