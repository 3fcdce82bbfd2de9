#include "app/system_env.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/sys/console.h"
#include "base/sys/desktop_notice.h"
#include "base/keys.h"
#include "base/text.h"
#include "base/sys/tls.h"
#include "report/viewer.h"

namespace trawlfeed {
namespace {

// The addresses of the notify setting, or false with the line about the
// first that cannot be used (its password hidden).
bool ReadNotifySetting(const Setting& setting, std::vector<NotifyAddress>& addresses,
                       std::string* error) {
  for (std::string_view url : SplitNotifyUrls(setting.value)) {
    NotifyUrlRead read = ReadNotifyUrl(url, DesktopNoticesExist());
    if (!read.address) {
      *error = setting.ErrorStart() + " cannot use \"" + ShownText(ShownNotifyUrl(url)) + "\" (" +
               std::string(NotifyUrlFaultText(read.fault)) + ")";
      return false;
    }
    addresses.push_back(std::move(*read.address));
  }
  return true;
}

}  // namespace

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
    std::string cause;
    std::optional<TrustAnchors> anchors = LoadTrustAnchors(setting->value, &cause);
    if (!anchors) {
      *error = "Error: Could not read ca_file " + ShownText(setting->value) + " (" + cause + ")";
      return std::nullopt;
    }
    env.fetch_options_.trust = std::make_shared<const TrustAnchors>(std::move(*anchors));
  }
  if (settings.notify && !ReadNotifySetting(*settings.notify, env.notify_addresses_, error)) {
    return std::nullopt;
  }
  if (const std::optional<Setting>& setting = settings.notify_failures; setting) {
    const std::optional<bool> yes = YesOrNo(setting->value);
    if (!yes) {
      *error = setting->ErrorStart() + " must be yes or no, not \"" + ShownText(setting->value) +
               "\"";
      return std::nullopt;
    }
    env.notify_failures_ = *yes;
  }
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
  std::vector<std::string> failures;
  for (const NotifyAddress& address : notify_addresses_) {
    const SendResult result = SendNotice(address, notice, notify_options_);
    if (!result.ok()) failures.push_back(NotifyFailureLine(address, result));
  }
  return failures;
}

}  // namespace trawlfeed
