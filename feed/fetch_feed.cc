#include "feed/fetch_feed.h"

#include <string>

#include "feed/feed_address.h"
#include "feed/rss_items.h"

namespace trawlfeed {

bool FetchFeed(std::string_view query, std::string_view city_label, std::string_view category,
               const HttpFetchOptions& options, std::vector<FeedItem>& items) {
  FeedLocation location = FeedAddress(city_label, category, query);
  std::string document = HttpGetDocument(location.host, location.path, options);
  return ExtractItems(document, items);
}

}  // namespace trawlfeed
