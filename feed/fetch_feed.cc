#include "feed/fetch_feed.h"

#include <string>

#include "feed/feed_address.h"
#include "feed/rss_items.h"

namespace trawlfeed {

bool IsFeedDocument(std::string_view document) {
  if (document.find("</channel>") != std::string_view::npos) return true;
  constexpr std::string_view kAtomRoot = "<feed";
  for (size_t at = document.find(kAtomRoot); at != std::string_view::npos;
       at = document.find(kAtomRoot, at + 1)) {
    const size_t next = at + kAtomRoot.size();
    if (next < document.size() &&
        std::string_view(" \t\r\n>/").find(document[next]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

FetchOutcome FetchFeed(std::string_view query, std::string_view city_label,
                       std::string_view category, const HttpFetchOptions& options,
                       std::vector<FeedItem>& items) {
  FeedLocation location = FeedAddress(city_label, category, query);
  HttpDocument document = HttpGetDocument(location.host, location.path, options);
  if (!document.outcome.ok()) {
    items.clear();
    return document.outcome;
  }
  if (!IsFeedDocument(document.text)) {
    items.clear();
    return FetchOutcome::Failed(FetchFailure::kNotAFeed, document.outcome.status);
  }
  ExtractItems(document.text, items);
  return document.outcome;
}

}  // namespace trawlfeed
