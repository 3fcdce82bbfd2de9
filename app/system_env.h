// The RunEnv of the real program: the console, the system clock, feeds
// fetched over the network, and the report shown by the system's viewer.
#ifndef TRAWLFEED_APP_SYSTEM_ENV_H_
#define TRAWLFEED_APP_SYSTEM_ENV_H_

#include <optional>
#include <string>

#include "app/run_env.h"
#include "feed/fetch_feed.h"
#include "feed/http_fetch.h"

namespace trawlfeed {

// The setting that sends every connection to a local mirror or test server:
// "HOST:PORT", or "HOST:PORT,HOST:PORT" to send https hops to the second.
inline constexpr char kConnectToSetting[] = "TRAWLFEED_CONNECT_TO";

// The setting that gives the feed address as a template with the
// placeholders {city}, {category}, {query} and {search} (feed/feed_address.h);
// unset or empty: the service's own address.
inline constexpr char kFeedUrlSetting[] = "TRAWLFEED_FEED_URL";

// The setting that names a PEM file of further trust anchors for https.
inline constexpr char kCaFileSetting[] = "TRAWLFEED_CA_FILE";

class SystemEnv final : public RunEnv {
 public:
  // Reads the settings from the environment. On a malformed setting, or a
  // trust anchor file that cannot be read or holds no certificate, it
  // returns nothing and sets *error to the line to print.
  static std::optional<SystemEnv> FromEnvironment(std::string* error);

  void PrintText(std::string_view text) override;
  void SleepMs(int ms) override;
  std::string PollKey() override;
  FetchOutcome FetchFeed(const FeedSearch& search, std::vector<FeedItem>& items) override;
  LocalTime Now() override;
  void LaunchViewer() override;

 private:
  // The user's feed address; none: the service's own feeds, read from its
  // search pages when it refuses them.
  std::optional<FeedUrlTemplate> feed_url_;
  ServiceFeeds service_feeds_;
  HttpFetchOptions fetch_options_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_SYSTEM_ENV_H_
