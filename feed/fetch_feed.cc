#include "feed/fetch_feed.h"

#include <string>
#include <utility>

#include "feed/feed_items.h"
#include "feed/search_page_items.h"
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
  const bool feed = IsFeedDocument(document.text);
  if (feed) {
    ExtractFeedItems(document.text, days, items);
    if (HoldsBridgeError(items)) {
      items.clear();
      return FetchOutcome::Failed(FetchFailure::kBridgeError, document.outcome.status);
    }
    if (!items.empty()) return document.outcome;
  }
  switch (ExtractSearchPageItems(document.text, document.address, days, items)) {
    case SearchPageRead::kWhole: return document.outcome;
    case SearchPageRead::kCut:
      // Listings only count once the list has ended: the rest may be missing.
      items.clear();
      return FetchOutcome::Failed(FetchFailure::kCutShort, document.outcome.status);
    case SearchPageRead::kNoList: break;
  }
  items.clear();
  if (!feed) return FetchOutcome::Failed(FetchFailure::kNotAFeed, document.outcome.status);
  return document.outcome;
}

bool RefusesFeed(const FetchOutcome& outcome) {
  if (outcome.failure == FetchFailure::kNotAFeed) return true;
  return outcome.failure == FetchFailure::kHttpStatus &&
         (outcome.status == 403 || outcome.status == 404 || outcome.status == 410);
}

ServiceFeeds::ServiceFeeds()
    : feed_url_(*FeedUrlTemplate::Parse(kDefaultFeedUrl)),
      page_url_(*FeedUrlTemplate::Parse(kSearchPageUrl)) {}

FetchOutcome ServiceFeeds::Fetch(const FeedSearch& search, const HttpFetchOptions& options,
                                 const ItemDayRules& days, std::vector<FeedItem>& items) {
  if (!reads_pages_) {
    const FetchOutcome outcome = FetchFeed(feed_url_, search, options, days, items);
    if (!RefusesFeed(outcome)) return outcome;
  }
  const FetchOutcome outcome = FetchFeed(page_url_, search, options, days, items);
  if (outcome.ok()) reads_pages_ = true;
  return outcome;
}

}  // namespace trawlfeed
