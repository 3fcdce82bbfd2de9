// Item extraction done the literal way, for tests and fuzzing: every search
// from the start of the remaining text, which is copied and cut after each
// item. Slow, but its steps are the definition that ExtractItems must match
// byte for byte (before ExtractItems' bounds on stored field sizes).
#ifndef TRAWLFEED_TESTING_RSS_REFERENCE_H_
#define TRAWLFEED_TESTING_RSS_REFERENCE_H_

#include <string_view>

#include "feed/feed_batch.h"

namespace trawlfeed {

// -1 for an empty document, 0 when no "<title>" follows "</channel>",
// otherwise the number of items, written to positions 0 to n - 1 of `batch`.
int ReferenceExtract(std::string_view document, FeedBatch& batch);

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_RSS_REFERENCE_H_
