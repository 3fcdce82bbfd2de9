// One item of a feed: its title, link and date, the price and place that a
// listing page shows beside it, and how the run recognises the listing it
// stands for.
#ifndef TRAWLFEED_FEED_FEED_ITEM_H_
#define TRAWLFEED_FEED_FEED_ITEM_H_

#include <cstddef>
#include <string>
#include <utility>

namespace trawlfeed {

// The most items a feed may hold; hundreds of times a real one. Reading a
// feed stops after one more, so that no document, whatever its shape, costs
// more than a few times its size.
inline constexpr size_t kMaxFeedItems = 10000;

// The most bytes an item keeps of one text (title, link, price, place):
// 64 KiB, hundreds of times a real one. A field whose closing marker is
// missing runs to the end of the document, and would otherwise be stored
// again for every later item that finds the same opening marker.
inline constexpr size_t kMaxFieldBytes = size_t{64} << 10;

// How an item is known from the report and from the run so far.
enum class ItemIdentity {
  // By its whole entry: date, link and title (the service's own feeds,
  // whose dates are the listings' own).
  kWholeEntry,
  // By link and title, whatever the date (RSS 2.0 and Atom feeds, whose
  // items may have no date or the time of each request).
  kLinkAndTitle,
};

struct FeedItem {
  FeedItem() = default;
  FeedItem(std::string title, std::string link, std::string date,
           ItemIdentity identity = ItemIdentity::kWholeEntry, std::string price = {},
           std::string place = {})
      : title(std::move(title)),
        link(std::move(link)),
        date(std::move(date)),
        identity(identity),
        price(std::move(price)),
        place(std::move(place)) {}

  std::string title;
  std::string link;
  std::string date;  // at most 10 bytes: "YYYY-MM-DD" as a rule
  ItemIdentity identity = ItemIdentity::kWholeEntry;
  // As the service's search page shows them ("$350", "oakland"); empty when
  // the listing has none, and for items of a feed.
  std::string price;
  std::string place;

  friend bool operator==(const FeedItem&, const FeedItem&) = default;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_ITEM_H_
