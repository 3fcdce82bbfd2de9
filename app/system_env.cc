#include "app/system_env.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/console.h"
#include "base/tls.h"
#include "report/viewer.h"

namespace trawlfeed {
namespace {

// `value` as one line: a control byte shown as "\x" and two hexadecimal
// digits.
std::string Visible(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::optional<SystemEnv> SystemEnv::FromEnvironment(std::string* error) {
  SystemEnv env;
  // Escape ends a fetch within about a second; other keys are passed over,
  // as between fetches.
  env.fetch_options_.interrupt = [] { return trawlfeed::PollKey() == "\x1b"; };
  if (const char* value = std::getenv(kConnectToSetting); value != nullptr) {
    std::optional<ConnectTargets> targets = ParseConnectTo(value);
    if (!targets) {
      *error =
          std::string("Error: ") + kConnectToSetting + " must be HOST:PORT, not \"" + value + "\"";
      return std::nullopt;
    }
    env.fetch_options_.connect_to = std::move(targets->plain);
    env.fetch_options_.connect_to_tls = std::move(targets->tls);
  }
  if (const char* value = std::getenv(kFeedUrlSetting); value != nullptr && *value != '\0') {
    std::optional<FeedUrlTemplate> url = FeedUrlTemplate::Parse(value);
    if (!url) {
      *error = std::string("Error: ") + kFeedUrlSetting +
               " must be an http:// or https:// address with {city}, {category}, {query} or"
               " {search}, not \"" +
               Visible(value) + "\"";
      return std::nullopt;
    }
    env.feed_url_ = std::move(*url);
  }
  if (const char* path = std::getenv(kCaFileSetting); path != nullptr) {
    std::optional<TrustAnchors> anchors = LoadTrustAnchors(path);
    if (!anchors) {
      *error = std::string("Error: ") + kCaFileSetting +
               " must name a PEM file of certificates, not \"" + path + "\"";
      return std::nullopt;
    }
    env.fetch_options_.trust = std::make_shared<const TrustAnchors>(std::move(*anchors));
  }
  return env;
}

void SystemEnv::PrintText(std::string_view text) { trawlfeed::PrintText(text); }

void SystemEnv::SleepMs(int ms) { trawlfeed::SleepMs(ms); }

std::string SystemEnv::PollKey() { return trawlfeed::PollKey(); }

FetchOutcome SystemEnv::FetchFeed(const FeedSearch& search, std::vector<FeedItem>& items) {
  // An item without a readable date is dated the day it was first seen.
  const ItemDayRules days{DayText(LocalNow())};
  if (feed_url_) return trawlfeed::FetchFeed(*feed_url_, search, fetch_options_, days, items);
  return service_feeds_.Fetch(search, fetch_options_, days, items);
}

LocalTime SystemEnv::Now() { return LocalNow(); }

void SystemEnv::LaunchViewer() { trawlfeed::LaunchViewer(); }

}  // namespace trawlfeed
