#include "testing/scripted_env.h"

namespace trawlfeed {

void ScriptedEnv::ScriptFeed(std::string_view city, std::string_view category,
                             std::string_view query, std::vector<FetchResult> results) {
  auto& queue = feeds_[FeedKey(city, category, query)];
  for (auto& result : results) queue.push_back(std::move(result));
}

void ScriptedEnv::ScriptKeys(std::vector<std::string> keys) {
  for (auto& key : keys) keys_.push_back(std::move(key));
}

void ScriptedEnv::PrintText(std::string_view text) { output_ += text; }

void ScriptedEnv::SleepMs(int ms) { calls_.push_back("sleep " + std::to_string(ms)); }

std::string ScriptedEnv::PollKey() {
  calls_.push_back("poll");
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

FetchOutcome ScriptedEnv::FetchFeed(std::string_view query, std::string_view city_label,
                                    std::string_view category, std::vector<FeedItem>& items) {
  std::string call = "fetch ";
  call += city_label;
  call += "|";
  call += category;
  call += "|";
  call += query;
  calls_.push_back(call);
  items.clear();
  auto it = feeds_.find(FeedKey(city_label, category, query));
  if (it == feeds_.end() || it->second.empty()) {
    return FetchOutcome::Failed(FetchFailure::kNoAnswer);
  }
  FetchResult result = std::move(it->second.front());
  it->second.pop_front();
  if (result.outcome.ok()) items = std::move(result.items);
  return result.outcome;
}

LocalTime ScriptedEnv::Now() {
  calls_.push_back("now");
  return time_;
}

void ScriptedEnv::LaunchViewer() { calls_.push_back("launch"); }

std::string ScriptedEnv::CallText() const {
  std::string text;
  for (const auto& call : calls_) {
    if (!text.empty()) text += ", ";
    text += call;
  }
  return text;
}

}  // namespace trawlfeed
