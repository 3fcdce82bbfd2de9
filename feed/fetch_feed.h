// One attempt at one feed: its address, the fetch, and its items.
#ifndef TRAWLFEED_FEED_FETCH_FEED_H_
#define TRAWLFEED_FEED_FETCH_FEED_H_

#include <string_view>
#include <vector>

#include "feed/feed_address.h"
#include "feed/feed_document.h"
#include "feed/feed_item.h"
#include "http/fetch_outcome.h"
#include "http/http_fetch.h"
#include "feed/item_dates.h"

namespace trawlfeed {

// Fetches the feed of `search` at its address in `url` and cuts its items
// into `items`, reusing their storage: the items of a feed (ExtractFeedItems
// with `days`); when a feed holds none, or the answer is no feed, the
// listings of the service's search page (ExtractSearchPageItems, relative
// links resolved against the address that answered). The outcome is that of
// HttpGetDocument (which is given FeedDocumentEnd, and hands on the body
// alone); kNotAFeed for a document that is neither a feed
// (IsFeedDocument) nor a page holding the result list; kCutShort for a page
// whose result list never ends; kBridgeError, with the bridge's message as
// its detail, for a feed bridge's notice of a failure (BridgeErrorMessage).
// An answer of the service's own host (IsServiceHost, after redirects)
// that holds no feed and no result list but says "This IP has been
// automatically blocked", in any status, is kBlocked; its 404 is
// kNoSuchSearch; both keep the answer's status. `items` is empty whenever
// it is not ok.
FetchOutcome FetchFeed(const FeedUrlTemplate& url, const FeedSearch& search,
                       const HttpFetchOptions& options, const ItemDayRules& days,
                       std::vector<FeedItem>& items);

// True when `outcome` shows the service refusing a feed address itself: an
// answer of 403, 404 (kNoSuchSearch too) or 410, or a page that is no feed.
// A block is no refusal of the address: the service would block its page
// too.
bool RefusesFeed(const FetchOutcome& outcome);

// The service's own feeds of a run (kDefaultFeedUrl), read from the search
// pages (kSearchPageUrl) when the service refuses them. One object lives for
// one run.
class ServiceFeeds {
 public:
  ServiceFeeds();

  // One attempt at the feed of `search`, as FetchFeed does. When the feed
  // address is refused (RefusesFeed), the same attempt asks at once for the
  // search page of the same search, and the outcome is the page's. Once one
  // feed was read from its page, every later feed asks its page alone, so a
  // run asks a refused feed address once, not once a feed. A block
  // (kBlocked) on the feed address is the outcome at once: its page is not
  // asked.
  FetchOutcome Fetch(const FeedSearch& search, const HttpFetchOptions& options,
                     const ItemDayRules& days, std::vector<FeedItem>& items);

  // True once a feed of the run was read from its search page.
  bool reads_pages() const { return reads_pages_; }

 private:
  FeedUrlTemplate feed_url_;
  FeedUrlTemplate page_url_;
  bool reads_pages_ = false;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FETCH_FEED_H_
