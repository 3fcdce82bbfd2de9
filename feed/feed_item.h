// One item of a feed: its title, link and date. Extraction cuts them out of
// the response, the date to its first 10 bytes.
#ifndef TRAWLFEED_FEED_FEED_ITEM_H_
#define TRAWLFEED_FEED_FEED_ITEM_H_

#include <string>

namespace trawlfeed {

struct FeedItem {
  std::string title;
  std::string link;
  std::string date;

  friend bool operator==(const FeedItem&, const FeedItem&) = default;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_ITEM_H_
