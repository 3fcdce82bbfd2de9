#include "app/system_env.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/sys/console.h"
#include "base/keys.h"
#include "base/text.h"
#include "report/viewer.h"

namespace trawlfeed {

SystemEnv SystemEnv::FromSettings(SettingValues values) {
  SystemEnv env;
  // Escape, Ctrl+C or a stop signal ends a fetch within about a second;
  // other keys are passed over, as between fetches.
  env.fetch_options_.interrupt = [] {
    return trawlfeed::PollKey() == kEscapeKey || trawlfeed::StopRequested();
  };
  if (values.connect_to) {
    env.fetch_options_.connect_to = std::move(values.connect_to->plain);
    env.fetch_options_.connect_to_tls = std::move(values.connect_to->tls);
  }
  env.feed_url_ = std::move(values.feed_url);
  env.fetch_options_.trust = std::move(values.trust);
  env.notify_addresses_ = std::move(values.notify);
  env.notify_failures_ = values.notify_failures;
  env.notify_options_.trust = env.fetch_options_.trust;
  env.notify_options_.interrupt = env.fetch_options_.interrupt;
  return env;
}

void SystemEnv::PrintText(std::string_view text) { trawlfeed::PrintText(text); }

void SystemEnv::PrintLine(std::string_view text) { trawlfeed::PrintLine(text); }

void SystemEnv::PrintErrorLine(std::string_view text) { trawlfeed::PrintErrorLine(text); }

void SystemEnv::SleepMs(int ms) { trawlfeed::SleepMs(ms); }

std::string SystemEnv::PollKey() { return trawlfeed::PollKey(); }

bool SystemEnv::StopRequested() { return trawlfeed::StopRequested(); }

FetchOutcome SystemEnv::FetchFeed(const FeedSearch& search, std::vector<FeedItem>& items) {
  // An item without a readable date is dated the day it was first seen.
  const ItemDayRules days{YearMonthDayText(LocalNow())};
  if (feed_url_) return trawlfeed::FetchFeed(*feed_url_, search, fetch_options_, days, items);
  return service_feeds_.Fetch(search, fetch_options_, days, items);
}

std::string SystemEnv::FeedHost(const FeedSearch& search) {
  // The service's search page, which stands in for its refused feed, is on
  // the feed's own host.
  const ConnectTarget target =
      ConnectTargetOf(feed_url_ ? feed_url_->Fill(search) : FeedAddress(search), fetch_options_);
  return target.host + ":" + std::to_string(target.port);
}

bool SystemEnv::AsksService(const FeedSearch& search) {
  // The search page that stands in for a refused feed is on the same host.
  return IsServiceHost((feed_url_ ? feed_url_->Fill(search) : FeedAddress(search)).host);
}

LocalTime SystemEnv::Now() { return LocalNow(); }

ViewerStart SystemEnv::LaunchViewer() { return trawlfeed::LaunchViewer(); }

NotifyWhen SystemEnv::NotifyPlan() {
  if (notify_addresses_.empty()) return NotifyWhen::kNever;
  return notify_failures_ ? NotifyWhen::kNewOrFailed : NotifyWhen::kNewListings;
}

std::vector<std::string> SystemEnv::SendNotices(const Notice& notice) {
  // Composed once for every address, attempt and topic.
  const NoticeTexts texts = ComposeNotice(notice);
  std::vector<std::string> failures;
  for (const NotifyAddress& address : notify_addresses_) {
    const SendResult result = SendNotice(address, texts, notify_options_);
    if (!result.ok()) failures.push_back(NotifyFailureLine(address, result));
  }
  return failures;
}

}  // namespace trawlfeed
