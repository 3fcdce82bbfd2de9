// One attempt at one feed: its address, the fetch, and its items.
#ifndef TRAWLFEED_FEED_FETCH_FEED_H_
#define TRAWLFEED_FEED_FETCH_FEED_H_

#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "feed/http_fetch.h"

namespace trawlfeed {

// Fetches the feed of `query` in `category` for the city `city_label` and
// cuts its items into `items` (as ExtractItems does, reusing its storage).
// False, with `items` empty, when nothing was received.
bool FetchFeed(std::string_view query, std::string_view city_label, std::string_view category,
               const HttpFetchOptions& options, std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FETCH_FEED_H_
