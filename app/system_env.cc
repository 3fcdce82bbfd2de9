#include "app/system_env.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/console.h"
#include "base/keys.h"
#include "base/text.h"
#include "base/tls.h"
#include "report/viewer.h"

namespace trawlfeed {

std::optional<SystemEnv> SystemEnv::FromSettings(const Settings& settings, std::string* error) {
  SystemEnv env;
  // Escape, Ctrl+C or a stop signal ends a fetch within about a second;
  // other keys are passed over, as between fetches.
  env.fetch_options_.interrupt = [] {
    return trawlfeed::PollKey() == kEscapeKey || trawlfeed::StopRequested();
  };
  if (const std::optional<Setting>& setting = settings.connect_to; setting) {
    std::optional<ConnectTargets> targets = ParseConnectTo(setting->value);
    if (!targets) {
      *error =
          setting->ErrorStart() + " must be HOST:PORT, not \"" + ShownText(setting->value) + "\"";
      return std::nullopt;
    }
    env.fetch_options_.connect_to = std::move(targets->plain);
    env.fetch_options_.connect_to_tls = std::move(targets->tls);
  }
  // An empty template is the service's own address.
  if (const std::optional<Setting>& setting = settings.feed_url;
      setting && !setting->value.empty()) {
    FeedUrlRead read = FeedUrlTemplate::Read(setting->value);
    if (!read.url) {
      *error = setting->ErrorStart() +
               " must be an http:// or https:// address with {city}, {category}, {query} or"
               " {search}, not \"" +
               ShownText(setting->value) + "\" (" + std::string(TemplateFaultText(read.fault)) +
               ")";
      return std::nullopt;
    }
    env.feed_url_ = std::move(*read.url);
  }
  if (const std::optional<Setting>& setting = settings.ca_file; setting) {
    std::optional<TrustAnchors> anchors = LoadTrustAnchors(setting->value);
    if (!anchors) {
      *error = setting->ErrorStart() + " must name a PEM file of certificates, not \"" +
               ShownText(setting->value) + "\"";
      return std::nullopt;
    }
    env.fetch_options_.trust = std::make_shared<const TrustAnchors>(std::move(*anchors));
  }
  return env;
}

void SystemEnv::PrintText(std::string_view text) { trawlfeed::PrintText(text); }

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
  const FeedLocation location = feed_url_ ? feed_url_->Fill(search) : FeedAddress(search);
  const std::optional<ConnectTarget>& target = location.https && fetch_options_.connect_to_tls
                                                   ? fetch_options_.connect_to_tls
                                                   : fetch_options_.connect_to;
  if (target) return target->host + ":" + std::to_string(target->port);
  return location.host + ":" + std::to_string(location.port);
}

LocalTime SystemEnv::Now() { return LocalNow(); }

ViewerStart SystemEnv::LaunchViewer() { return trawlfeed::LaunchViewer(); }

}  // namespace trawlfeed
