/*
 * Pops scripted fetch results per search and scripted keys front first. Every call other than
 * printing appends a short tag to calls_. Console text builds up in output_, and error lines are
 * also copied to error_output_. Kept notices have their searches repointed at copies this object
 * owns.
 */
#include "testing/scripted_env.h"

namespace trawlfeed {

void ScriptedEnv::ScriptFeed(const FeedKey& feed, std::vector<FetchResult> results) {
  auto& queue = feeds_[feed];
  // Appends to any queue already scripted for this feed, so repeated calls extend the sequence.
  for (auto& result : results) queue.push_back(std::move(result));
}

void ScriptedEnv::ScriptKeys(std::vector<std::string> keys) {
  for (auto& key : keys) keys_.push_back(std::move(key));
}

void ScriptedEnv::PrintText(std::string_view text) { output_ += text; }

void ScriptedEnv::PrintLine(std::string_view text) {
  output_ += text;
  output_ += "\r\n";
}

void ScriptedEnv::PrintErrorLine(std::string_view text) {
  PrintLine(text);
  error_output_ += text;
  error_output_ += "\r\n";
}

void ScriptedEnv::SleepMs(int ms) { calls_.push_back("sleep " + std::to_string(ms)); }

std::string ScriptedEnv::PollKey() {
  calls_.push_back("poll");
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  // Ctrl+C is still returned as an ordinary key, and it also sets the stop flag, which nothing
  // clears.
  if (key == "\x03") stop_requested_ = true;
  return key;
}

FetchOutcome ScriptedEnv::FetchFeed(const FeedSearch& search, std::vector<FeedItem>& items) {
  calls_.push_back("fetch " + std::string(search.city) + "|" + search.line->category + "|" +
                   search.line->query);
  items.clear();
  auto it = feeds_.find(KeyOf(search));
  if (it == feeds_.end() || it->second.empty()) {
    return FetchOutcome::Failed(FailureKind::kNoAnswer);
  }
  FetchResult result = std::move(it->second.front());
  it->second.pop_front();
  // A stop signal is recorded whatever the outcome. Items are handed over only for an ok outcome,
  // so a failed result leaves them empty.
  if (result.stop_signal) stop_requested_ = true;
  if (result.outcome.ok()) items = std::move(result.items);
  return result.outcome;
}

std::string ScriptedEnv::FeedHost(const FeedSearch& search) {
  auto it = hosts_.find(std::string(search.city));
  return it == hosts_.end() ? std::string(search.city) : it->second;
}

LocalTime ScriptedEnv::Now() {
  calls_.push_back("now");
  return time_;
}

ViewerStart ScriptedEnv::LaunchViewer() {
  calls_.push_back("launch");
  return viewer_start_;
}

std::vector<std::string> ScriptedEnv::SendNotices(const Notice& notice) {
  calls_.push_back("notify " + std::to_string(notice.listings.size()));
  Notice& kept = notices_.emplace_back(notice);
  for (Listing& listing : kept.listings) {
    const std::string& city = notice_cities_.emplace_back(listing.search.city);
    // notice_cities_ and notice_lines_ are deques, so emplace_back keeps earlier elements in place
    // and the references held by earlier kept notices stay valid.
    listing.search = FeedSearch(city, notice_lines_.emplace_back(*listing.search.line));
  }
  return notify_failures_;
}

std::string ScriptedEnv::CallText() const {
  std::string text;
  for (const auto& call : calls_) {
    // The separator goes only between entries: "poll" then "now" gives "poll, now", and no calls
    // gives the empty text.
    if (!text.empty()) text += ", ";
    text += call;
  }
  return text;
}

}  // namespace trawlfeed
