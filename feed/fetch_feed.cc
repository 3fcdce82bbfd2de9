#include "feed/fetch_feed.h"

#include <string>
#include <utility>

#include "base/utf8.h"
#include "feed/document_encoding.h"
#include "feed/feed_items.h"
#include "http/http_response.h"
#include "feed/search_page_items.h"
#include "feed/text_search.h"

namespace trawlfeed {
namespace {

// The document of a response: what follows the blank line that ends its
// head (a response without a status line is all document).
std::string_view ResponseBody(std::string_view response) {
  if (!HttpStatusCode(response)) return response;
  const size_t crlf = response.find("\r\n\r\n");
  const size_t lf = response.find("\n\n");
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf + 1 < lf)) {
    return response.substr(crlf + 4);
  }
  return lf == std::string_view::npos ? std::string_view() : response.substr(lf + 2);
}

// The text of `items` in UTF-8, from the encoding that the response and
// its document `body` declare.
void MakeItemsUtf8(std::string_view response, std::string_view body, std::vector<FeedItem>& items) {
  const TextEncoding encoding =
      DeclaredEncoding(body, HttpHeader(response, "Content-Type").value_or(std::string_view()));
  if (encoding == TextEncoding::kOther) return;
  for (FeedItem& item : items) {
    for (std::string* text : {&item.title, &item.link, &item.date, &item.price, &item.place}) {
      MakeUtf8(*text, encoding);
    }
  }
}

}  // namespace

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
  // Only the document is read: a header line is never feed text.
  const std::string_view body = ResponseBody(document.text);
  const bool feed = IsFeedDocument(body);
  const auto too_many = [&] {
    items.clear();
    return FetchOutcome::Failed(FetchFailure::kTooManyItems, document.outcome.status);
  };
  if (feed) {
    ExtractFeedItems(body, days, items);
    if (items.size() > kMaxFeedItems) return too_many();
    if (HoldsBridgeError(items)) {
      items.clear();
      return FetchOutcome::Failed(FetchFailure::kBridgeError, document.outcome.status);
    }
    if (!items.empty()) {
      MakeItemsUtf8(document.text, body, items);
      return document.outcome;
    }
  }
  switch (ExtractSearchPageItems(body, document.address, days, items)) {
    case SearchPageRead::kWhole:
      if (items.size() > kMaxFeedItems) return too_many();
      MakeItemsUtf8(document.text, body, items);
      return document.outcome;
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
