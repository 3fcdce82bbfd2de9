#include "feed/fetch_feed.h"

#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "base/utf8.h"
#include "feed/document_encoding.h"
#include "feed/feed_address.h"
#include "feed/feed_document.h"
#include "feed/feed_items.h"
#include "feed/search_page_items.h"
#include "http/http_response.h"

namespace trawlfeed {
namespace {

// The text of `items` in UTF-8, from the encoding that the answer's
// Content-Type and its document `body` declare; nothing to do for a body
// that was turned into UTF-8 from UTF-16 (`from_utf16`).
void MakeItemsUtf8(const HttpResponse& response, std::string_view body, bool from_utf16,
                   std::vector<FeedItem>& items) {
  if (from_utf16) return;
  const TextEncoding encoding =
      DeclaredEncoding(body, response.headers.Find("Content-Type").value_or(std::string_view()));
  if (encoding == TextEncoding::kOther) return;
  for (FeedItem& item : items) {
    for (std::string* text : {&item.title, &item.link, &item.date, &item.price, &item.place}) {
      MakeUtf8(*text, encoding);
    }
  }
}

// The words of the page by which the service answers an address it has
// blocked, whatever the status of the answer.
constexpr std::string_view kBlockPageWords = "This IP has been automatically blocked";

// True when `response`, an answer that held no feed, is the service's own
// page saying that it has blocked this address.
bool IsServiceBlockPage(const HttpResponse& response) {
  return IsServiceHost(response.address.host) &&
         FindIgnoringCase(response.body, kBlockPageWords) != std::string_view::npos;
}

// The outcome of a refusal `refused` (kHttpStatus) whose answer is
// `response`: the service's block or its 404 are told as such; any other is
// passed on as it is.
FetchOutcome RefusalOutcome(const FetchOutcome& refused, const HttpResponse& response) {
  if (IsServiceBlockPage(response)) {
    return FetchOutcome::Failed(FailureKind::kBlocked, refused.status);
  }
  if (refused.status == 404 && IsServiceHost(response.address.host)) {
    return FetchOutcome::Failed(FailureKind::kNoSuchSearch, refused.status);
  }
  return refused;
}

}  // namespace

FetchOutcome FetchFeed(const FeedUrlTemplate& url, const FeedSearch& search,
                       const HttpFetchOptions& options, const ItemDayRules& days,
                       std::vector<FeedItem>& items) {
  // A feed is whole once its root element has ended, whatever the framing.
  HttpFetchOptions feed_options = options;
  feed_options.document_end = FeedDocumentEnd;
  HttpDocument document = HttpGetDocument(url.Fill(search), feed_options);
  const FetchOutcome read = document.outcome;
  if (!read.ok()) {
    items.clear();
    if (read.failure == FailureKind::kHttpStatus) return RefusalOutcome(read, document.response);
    return read;
  }
  // Only the body is read: a header line is never feed text.
  const HttpResponse& response = document.response;
  // A document in UTF-16 is read as its text in UTF-8.
  const std::optional<std::string> utf16_text = Utf16DocumentText(response.body);
  const std::string_view body = utf16_text ? std::string_view(*utf16_text) : response.body;
  const bool from_utf16 = utf16_text.has_value();
  const FeedLandmarks landmarks = FindFeedLandmarks(body);
  const bool feed = landmarks.IsFeed();
  const auto too_many = [&] {
    items.clear();
    return FetchOutcome::Failed(FailureKind::kTooManyItems, read.status);
  };
  if (feed) {
    ExtractFeedItems(body, landmarks, days, items);
    if (items.size() > kMaxFeedItems) return too_many();
    if (std::optional<std::string> message = BridgeErrorMessage(items, body)) {
      items.clear();
      FetchOutcome failed = FetchOutcome::Failed(FailureKind::kBridgeError, read.status);
      failed.detail = std::move(*message);
      return failed;
    }
    if (!items.empty()) {
      MakeItemsUtf8(response, body, from_utf16, items);
      return read;
    }
  }
  switch (ExtractSearchPageItems(body, response.address, days, items)) {
    case SearchPageRead::kWhole:
      if (items.size() > kMaxFeedItems) return too_many();
      MakeItemsUtf8(response, body, from_utf16, items);
      return read;
    case SearchPageRead::kCut:
      // Listings only count once the list has ended: the rest may be missing.
      items.clear();
      return FetchOutcome::Failed(FailureKind::kCutShort, read.status);
    case SearchPageRead::kNoList: break;
  }
  items.clear();
  if (feed) return read;
  if (IsServiceBlockPage(response)) return FetchOutcome::Failed(FailureKind::kBlocked, read.status);
  return FetchOutcome::Failed(FailureKind::kNotAFeed, read.status);
}

bool RefusesFeed(const FetchOutcome& outcome) {
  if (outcome.failure == FailureKind::kNotAFeed || outcome.failure == FailureKind::kNoSuchSearch) {
    return true;
  }
  return outcome.failure == FailureKind::kHttpStatus &&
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
