// A RunEnv for tests: records every call in order, prints into a string,
// and answers polls and fetches from a script, so a whole search pass runs
// instantly. Its working folder is a ScriptedFolder that records its reads
// and saves in the same call list.
#ifndef TRAWLFEED_TESTING_SCRIPTED_ENV_H_
#define TRAWLFEED_TESTING_SCRIPTED_ENV_H_

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/run_env.h"
#include "testing/scripted_folder.h"

namespace trawlfeed {

// What one fetch gives: a failure of some kind, or the feed's items (none
// for a feed without items).
struct FetchResult {
  FetchOutcome outcome;
  std::vector<FeedItem> items;
  // A stop signal arrives during the fetch, which the fetch's interrupt
  // check then ends.
  bool stop_signal = false;

  // Nothing came back, or the failure of the kind given.
  static FetchResult Failed(FailureKind failure = FailureKind::kNoAnswer) {
    return {FetchOutcome::Failed(failure), {}};
  }
  // An answer with the status code `status` (and its Retry-After).
  static FetchResult Http(int status, std::optional<long long> retry_after_s = std::nullopt) {
    return {FetchOutcome::Refused(status, retry_after_s), {}};
  }
  static FetchResult StopSignal() {
    return {FetchOutcome::Failed(FailureKind::kInterrupted), {}, true};
  }
  static FetchResult Empty() { return {FetchOutcome::Read(200), {}}; }
  static FetchResult Items(std::vector<FeedItem> items) {
    return {FetchOutcome::Read(200), std::move(items)};
  }
};

class ScriptedEnv : public RunEnv {
 public:
  ScriptedEnv() = default;
  ScriptedEnv(const ScriptedEnv&) = delete;
  ScriptedEnv& operator=(const ScriptedEnv&) = delete;

  // The working folder of the run, in memory.
  ScriptedFolder& folder() { return folder_; }

  // A search as a script names it: its city, category and query.
  using FeedKey = std::tuple<std::string, std::string, std::string>;

  // The fetches of `feed` give these results in turn; once they are used
  // up, or for a feed without a script, a fetch fails with kNoAnswer.
  void ScriptFeed(const FeedKey& feed, std::vector<FetchResult> results);

  // Polls give these keys in turn, then the empty text. An entry may be
  // empty to stand for "no key at this poll".
  void ScriptKeys(std::vector<std::string> keys);

  void SetTime(const LocalTime& time) { time_ = time; }

  // What LaunchViewer gives; without this, kStarted.
  void SetViewerStart(ViewerStart start) { viewer_start_ = std::move(start); }

  // The run notifies as `when` says; each SendNotices gives `failures`.
  void SetNotify(NotifyWhen when, std::vector<std::string> failures = {}) {
    notify_when_ = when;
    notify_failures_ = std::move(failures);
  }

  // The notices sent so far, in order; their listings' searches are the
  // environment's copies, which outlive the run.
  const std::vector<Notice>& notices() const { return notices_; }

  // FeedHost of the feeds of `city` gives `host`; without this, the city
  // label itself, so that each city is a server of its own.
  void SetHost(std::string_view city, std::string_view host) {
    hosts_.insert_or_assign(std::string(city), std::string(host));
  }

  // The feeds of `city` ask an address of the user's own, not the
  // service's (AsksService); without this, every feed asks the service.
  void SetOwnAddress(std::string_view city) { own_addresses_.insert(std::string(city)); }

  void PrintText(std::string_view text) override;
  // Each line ends in CR LF whatever the system: the tests see the lines
  // the run printed, not one system's console (base/sys/console.h).
  void PrintLine(std::string_view text) override;
  // The line goes to output() as on a terminal, and to error_output().
  void PrintErrorLine(std::string_view text) override;
  void SleepMs(int ms) override;
  std::string PollKey() override;
  // True once a poll gave Ctrl+C (the key "\x03") or RequestStop was called.
  bool StopRequested() override { return stop_requested_; }

  // Stands for a stop signal (SIGTERM) arriving now.
  void RequestStop() { stop_requested_ = true; }
  FetchOutcome FetchFeed(const FeedSearch& search, std::vector<FeedItem>& items) override;
  std::string FeedHost(const FeedSearch& search) override;
  bool AsksService(const FeedSearch& search) override {
    return own_addresses_.count(std::string(search.city)) == 0;
  }
  LocalTime Now() override;
  ViewerStart LaunchViewer() override;
  NotifyWhen NotifyPlan() override { return notify_when_; }
  // Records "notify N" (N: the notice's listings) and the notice.
  std::vector<std::string> SendNotices(const Notice& notice) override;

  // All console bytes so far, standard output and standard error in the
  // order written, as a terminal shows them.
  const std::string& output() const { return output_; }

  // The lines written to standard error so far (PrintErrorLine).
  const std::string& error_output() const { return error_output_; }

  // Every pause, poll, fetch, clock reading, launch, file read and save in
  // order: "sleep 500", "poll", "fetch city|category|query", "now",
  // "launch", "read clcities.txt", "save trawlfeed.html".
  const std::vector<std::string>& calls() const { return calls_; }

  // The calls other than printing, as one text joined by ", ".
  std::string CallText() const;

 private:
  static FeedKey KeyOf(const FeedSearch& feed) {
    return {std::string(feed.city), feed.line->category, feed.line->query};
  }
  std::map<FeedKey, std::deque<FetchResult>> feeds_;
  std::deque<std::string> keys_;
  std::map<std::string, std::string> hosts_;
  std::set<std::string> own_addresses_;
  bool stop_requested_ = false;
  LocalTime time_{2026, 12, 13, 14, 3, 27};
  ViewerStart viewer_start_;
  NotifyWhen notify_when_ = NotifyWhen::kNever;
  std::vector<std::string> notify_failures_;
  std::vector<Notice> notices_;
  std::deque<std::string> notice_cities_;
  std::deque<SearchLine> notice_lines_;
  std::string output_;
  std::string error_output_;
  std::vector<std::string> calls_;
  ScriptedFolder folder_{&calls_};
};

}  // namespace trawlfeed

#endif  // TRAWLFEED_TESTING_SCRIPTED_ENV_H_
