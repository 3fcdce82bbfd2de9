// One attempt at one feed: its address, the fetch, and its items.
#ifndef TRAWLFEED_FEED_FETCH_FEED_H_
#define TRAWLFEED_FEED_FETCH_FEED_H_

#include <string_view>
#include <vector>

#include "feed/feed_address.h"
#include "feed/feed_item.h"
#include "feed/fetch_outcome.h"
#include "feed/http_fetch.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// True when `document` is a feed at all: it holds "</channel>" (RSS) or an
// Atom root element ("<feed" followed by a blank, a tab, a line end, ">" or
// "/"). An error page, or the service's own HTML search page, is none.
bool IsFeedDocument(std::string_view document);

// Fetches the feed of `search` at its address in `url` and cuts its items
// into `items` (as ExtractFeedItems does with `days`, reusing its storage).
// The outcome is that of HttpGetDocument, kNotAFeed for a document that
// IsFeedDocument refuses, or kBridgeError for a feed bridge's notice of a
// failure (HoldsBridgeError); `items` is empty whenever it is not ok.
FetchOutcome FetchFeed(const FeedUrlTemplate& url, const FeedSearch& search,
                       const HttpFetchOptions& options, const ItemDayRules& days,
                       std::vector<FeedItem>& items);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FETCH_FEED_H_
