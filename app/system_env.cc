#include "app/system_env.h"

#include <cstdlib>

#include "base/console.h"
#include "feed/fetch_feed.h"
#include "report/viewer.h"

namespace trawlfeed {

std::optional<SystemEnv> SystemEnv::FromEnvironment(std::string* error) {
  SystemEnv env;
  if (const char* value = std::getenv(kConnectToSetting); value != nullptr) {
    env.fetch_options_.connect_to = ParseConnectTo(value);
    if (!env.fetch_options_.connect_to) {
      *error =
          std::string("Error: ") + kConnectToSetting + " must be HOST:PORT, not \"" + value + "\"";
      return std::nullopt;
    }
  }
  return env;
}

void SystemEnv::PrintText(std::string_view text) { trawlfeed::PrintText(text); }

void SystemEnv::SleepMs(int ms) { trawlfeed::SleepMs(ms); }

std::string SystemEnv::PollKey() { return trawlfeed::PollKey(); }

bool SystemEnv::FetchFeed(std::string_view query, std::string_view city_label,
                          std::string_view category, std::vector<FeedItem>& items) {
  return trawlfeed::FetchFeed(query, city_label, category, fetch_options_, items);
}

LocalTime SystemEnv::Now() { return LocalNow(); }

void SystemEnv::LaunchViewer() { trawlfeed::LaunchViewer(); }

}  // namespace trawlfeed
