// One attempt at one feed: its address, the fetch, and its items.
#ifndef TRAWLFEED_FEED_FETCH_FEED_H_
#define TRAWLFEED_FEED_FETCH_FEED_H_

#include <string_view>
#include <vector>

#include "feed/feed_item.h"
#include "feed/fetch_outcome.h"
#include "feed/http_fetch.h"

namespace trawlfeed {

// True when `document` is a feed at all: it holds "</channel>" (RSS) or an
// Atom root element ("<feed" followed by a blank, a tab, a line end, ">" or
// "/"). An error page, or the service's own HTML search page, is none.
bool IsFeedDocument(std::string_view document);

// Fetches the feed of `query` in `category` for the city `city_label` and
// cuts its items into `items` (as ExtractItems does, reusing its storage).
// The outcome is that of HttpGetDocument, or kNotAFeed for a document that
// IsFeedDocument refuses; `items` is empty whenever it is not ok.
FetchOutcome FetchFeed(std::string_view query, std::string_view city_label,
                       std::string_view category, const HttpFetchOptions& options,
                       std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FETCH_FEED_H_
