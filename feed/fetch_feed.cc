#include "feed/fetch_feed.h"

#include <string>
#include <utility>

#include "feed/feed_items.h"
#include "feed/text_search.h"

namespace trawlfeed {

bool IsFeedDocument(std::string_view document) {
  // FindMarkup, not find: a flood of "<" would cost find a call per byte.
  if (FindMarkup(document, "</channel>") != std::string_view::npos) return true;
  constexpr std::string_view kAtomRoot = "<feed";
  for (size_t at = FindMarkup(document, kAtomRoot); at != std::string_view::npos;
       at = FindMarkup(document, kAtomRoot, at + 1)) {
    const size_t next = at + kAtomRoot.size();
    if (next < document.size() &&
        std::string_view(" \t\r\n>/").find(document[next]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

FetchOutcome FetchFeed(const FeedUrlTemplate& url, const FeedSearch& search,
                       const HttpFetchOptions& options, const ItemDayRules& days,
                       std::vector<FeedItem>& items) {
  FeedLocation location = url.Fill(search);
  HttpDocument document = HttpGetDocument(
      HttpHop{location.https, std::move(location.host), location.port, std::move(location.path)},
      options);
  if (!document.outcome.ok()) {
    items.clear();
    return document.outcome;
  }
  if (!IsFeedDocument(document.text)) {
    items.clear();
    return FetchOutcome::Failed(FetchFailure::kNotAFeed, document.outcome.status);
  }
  ExtractFeedItems(document.text, days, items);
  if (HoldsBridgeError(items)) {
    items.clear();
    return FetchOutcome::Failed(FetchFailure::kBridgeError, document.outcome.status);
  }
  return document.outcome;
}

}  // namespace trawlfeed
