// The RunEnv of the real program: the console, the system clock, feeds
// fetched over the network, and the report shown by the system's viewer.
#ifndef TRAWLFEED_APP_SYSTEM_ENV_H_
#define TRAWLFEED_APP_SYSTEM_ENV_H_

#include <optional>
#include <string>
#include <vector>

#include "app/run_env.h"
#include "app/settings.h"
#include "feed/fetch_feed.h"
#include "http/http_fetch.h"
#include "notify/notify_send.h"
#include "notify/notify_url.h"

namespace trawlfeed {

class SystemEnv final : public RunEnv {
 public:
  // The environment of a run with the settings' checked values `values`
  // (CheckSettings, app/settings.h).
  static SystemEnv FromSettings(SettingValues values);

  void PrintText(std::string_view text) override;
  void PrintLine(std::string_view text) override;
  void PrintErrorLine(std::string_view text) override;
  void SleepMs(int ms) override;
  std::string PollKey() override;
  bool StopRequested() override;
  FetchOutcome FetchFeed(const FeedSearch& search, std::vector<FeedItem>& items) override;
  std::string FeedHost(const FeedSearch& search) override;
  bool AsksService(const FeedSearch& search) override;
  LocalTime Now() override;
  ViewerStart LaunchViewer() override;
  NotifyWhen NotifyPlan() override;
  std::vector<std::string> SendNotices(const Notice& notice) override;

 private:
  // The user's feed address; none: the service's own feeds, read from its
  // search pages when it refuses them.
  std::optional<FeedUrlTemplate> feed_url_;
  ServiceFeeds service_feeds_;
  HttpFetchOptions fetch_options_;
  std::vector<NotifyAddress> notify_addresses_;
  bool notify_failures_ = false;
  // The feeds' trust anchors and interrupt check; never their connection
  // target.
  NotifyOptions notify_options_;
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_SYSTEM_ENV_H_
