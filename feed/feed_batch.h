// The items of one feed as three parallel lists, as a fetch cut them out of
// the response. Item i (0-based here) is titles[i], links[i], dates[i].
#ifndef TRAWLFEED_FEED_FEED_BATCH_H_
#define TRAWLFEED_FEED_FEED_BATCH_H_

#include <string>
#include <vector>

namespace trawlfeed {

struct FeedBatch {
  std::vector<std::string> titles;
  std::vector<std::string> links;
  std::vector<std::string> dates;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_BATCH_H_
