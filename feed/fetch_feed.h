// One attempt at one feed: its address, the fetch, and its items.
#ifndef TRAWLFEED_FEED_FETCH_FEED_H_
#define TRAWLFEED_FEED_FETCH_FEED_H_

#include <string_view>

#include "feed/feed_batch.h"
#include "feed/http_fetch.h"

namespace trawlfeed {

// Fetches the feed of `query` in `category` for the city `city_label` and
// cuts its items into `batch`. Returns the number of items n (written to
// positions 0 to n - 1), 0 for a document without items, or -1 when nothing
// was received, in which case the batch is untouched.
int FetchFeed(std::string_view query, std::string_view city_label, std::string_view category,
              FeedBatch& batch, const HttpFetchOptions& options);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FETCH_FEED_H_
