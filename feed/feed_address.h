// The address of one city's RSS search feed: the host made of the city label
// and the service's domain, and the request path that carries the category
// and the form-encoded query. Pure functions; nothing here can fail.
#ifndef TRAWLFEED_FEED_FEED_ADDRESS_H_
#define TRAWLFEED_FEED_FEED_ADDRESS_H_

#include <string>
#include <string_view>

namespace trawlfeed {

// The service's domain, appended to every city label to give a feed's host.
inline constexpr std::string_view kFeedDomainSuffix = ".craigslist.org";

// Where a feed is fetched from (always TCP port 80).
struct FeedLocation {
  std::string host;
  std::string path;
};

// The query in form encoding, byte by byte: a blank becomes "+", the
// letters A-Z and a-z, the digits, "." and "-" stay as they are, and every
// other byte becomes "%" and its code in two upper-case hexadecimal digits
// ("%2B" for "+", "%E9" for byte 233). The empty query gives "+".
std::string EncodeQuery(std::string_view query);

// The feed of `query` in `category` for the city `city_label`:
// host = city_label + kFeedDomainSuffix, path = "/search/" + category +
// "?query=" + EncodeQuery(query) + "&format=rss". The city label and the
// category are used unchanged: no trimming, checking or encoding.
FeedLocation FeedAddress(std::string_view city_label, std::string_view category,
                         std::string_view query);

}  // namespace trawlfeed

#endif  // TRAWLFEED_FEED_FEED_ADDRESS_H_
