#include "app/run_driver.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/input_lists.h"
#include "app/new_entries.h"
#include "base/keys.h"
#include "base/text.h"
#include "report/history_reader.h"
#include "report/report_archive.h"
#include "report/report_writer.h"
#include "report/search_tally.h"

namespace trawlfeed {
namespace {

constexpr std::string_view kAuthorAddress = "https://trawlfeed.example/";

// Whether `outcome` says that its server could not be reached at all: its
// name unknown, no connection, or silence.
bool IsUnreachable(const FetchOutcome& outcome) {
  return outcome.failure == FailureKind::kUnknownHost ||
         outcome.failure == FailureKind::kCouldNotConnect ||
         outcome.failure == FailureKind::kNoAnswer;
}

// The console line of a report (or one of its archives, `file`) that could
// not be read or written, with its cause: "Error: Could not write
// trawlfeed.html (permission denied)".
std::string ReportErrorLine(std::string_view action, std::string_view cause,
                            std::string_view file = kReportFile) {
  return "Error: Could not " + std::string(action) + " " + std::string(file) + " (" +
         std::string(cause) + ")";
}

// Everything one run holds, from the loaded lists to the entries found.
class Run {
 public:
  Run(RunEnv& env, WorkFolder& folder, const RunOptions& options)
      : env_(env), folder_(folder), options_(options) {}

  int Perform();

 private:
  // The part of the run that holds the folder's lock: from the read of the
  // previous report to the end.
  int PerformLocked();

  // Loads the list `file` into lists_; false, after its error lines, when
  // it is missing, unreadable, not text or holds no usable line.
  bool LoadList(const ListFile& file);

  // One feed for every pair of city and search line, in list order; ends
  // early when a poll sees Escape. Once the service has blocked the run,
  // the later searches that ask it are not run (nor is their city's line
  // printed), and the others are run as usual.
  void SearchPass(NewEntryDetector& detector);

  // The feed of one search, from its pause to the end of its console line.
  // False when Escape ended the pass.
  bool SearchFeed(const FeedSearch& feed, NewEntryDetector& detector);

  // The pause after a failed attempt: 1000 ms, or the seconds of the
  // answer's Retry-After (at most kMaxRetryAfterSeconds), polling the
  // keyboard after each second but the last. False when a poll saw Escape.
  bool PauseBeforeRetry(const FetchOutcome& outcome);

  // After the report is saved (or left as it was): the notifications the
  // settings ask for, unless the run was told to stop; each address that
  // failed is one line, and turns the status `ended` into
  // kRunEndedWithFailedFeeds.
  int Notify(int ended);

  // Polls the keyboard: true when the pass must end, for Escape or a
  // request to stop.
  bool StopPolled() { return env_.PollKey() == kEscapeKey || env_.StopRequested(); }

  RunEnv& env_;
  WorkFolder& folder_;
  const RunOptions options_;
  // The searches of the pass: done, failed, found new listings.
  SearchTally tally_;
  // The servers (RunEnv::FeedHost) that a feed could not reach in its
  // attempts, until one of their feeds gets an answer from them.
  std::set<std::string> unreachable_hosts_;
  // The cities and the search lines, each line taken apart once. The
  // searches of the pass, in the tally and the listings found, refer to
  // their texts.
  InputLists lists_;
  ReportHistory history_;
  // The report's archives that the run read, and what it must move.
  ReportArchives archives_;
  // The items of the feed fetched last; kept from feed to feed so that
  // extraction reuses their storage.
  std::vector<FeedItem> items_;
  // Which runs notify, and the listings found new with their fields, kept
  // only when the run may notify.
  NotifyWhen notify_ = NotifyWhen::kNever;
  std::vector<Listing> new_listings_;
  // Whether trawlfeed.html exists: read at the start, or saved by the run.
  bool report_exists_ = false;
};

int Run::Perform() {
  env_.PrintLine("Trawlfeed");
  env_.PrintLine("Craigslist multi-city/term search tool by Quennet");
  env_.PrintLine(kAuthorAddress);
  env_.PrintLine("");

  if (!LoadList(kCitiesList) || !LoadList(kSearchList)) return kRunFailed;

  FileError lock_error;
  switch (folder_.Lock(kLockFile, &lock_error)) {
    case LockResult::kTaken: break;
    case LockResult::kHeldElsewhere:
      // Two runs would both read the report, and the later save would drop
      // what the earlier one found.
      env_.PrintErrorLine("Error: another run is using this folder");
      return kRunFailed;
    case LockResult::kFailed:
      // The lock file is made beside the report: a folder that takes no
      // new file cannot take the report's save either, and is named so.
      // Else the lock's own name is unusable (a folder, a FIFO).
      if (const FileError probe = folder_.ProbeSave(kReportFile); !probe.ok()) {
        env_.PrintErrorLine(ReportErrorLine("write", probe.Text()));
      } else {
        env_.PrintErrorLine("Error: Could not write " + std::string(kLockFile) + " (" +
                            lock_error.Text() + ")");
      }
      return kRunFailed;
  }
  const int status = PerformLocked();
  folder_.Unlock();
  return status;
}

bool Run::LoadList(const ListFile& file) {
  const ListLoad load = LoadInputList(env_, folder_, file, lists_);
  if (load.status == ListStatus::kLoaded) return true;
  const std::string path = load.status == ListStatus::kMissing ? folder_.Path() : std::string();
  for (const std::string& line : ListErrorLines(file, load, path)) env_.PrintErrorLine(line);
  return false;
}

int Run::PerformLocked() {
  std::vector<std::string> archive_months;
  HistoryResult read = ReadReportHistory(folder_, history_, kReportFile, &archive_months);
  std::string read_file(kReportFile);
  report_exists_ = read.status == HistoryRead::kRead;
  if (read.status == HistoryRead::kRead) {
    env_.PrintLine("Loaded old file with " + CountText(static_cast<int64_t>(history_.size())) +
                   " lines.");
    archives_.report_size = history_.size();
    if (!archive_months.empty()) {
      read = ReadArchives(folder_, archive_months, history_, archives_, &read_file);
      if (read.status == HistoryRead::kRead && !archives_.read.empty()) {
        env_.PrintLine("Loaded " +
                       CountText(static_cast<int64_t>(history_.size() - archives_.report_size)) +
                       " lines from " + CountText(static_cast<int64_t>(archives_.read.size())) +
                       (archives_.read.size() == 1 ? " archive." : " archives."));
      }
    }
  }
  switch (read.status) {
    case HistoryRead::kMissing:
    case HistoryRead::kRead: break;
    // Going on would replace the user's whole history with this run's
    // entries alone.
    case HistoryRead::kUnreadable:
    case HistoryRead::kDataAfterEndMark:
    case HistoryRead::kEntryWithoutEnd:
    case HistoryRead::kNulBytes:
      env_.PrintErrorLine(ReportErrorLine("read", HistoryFailureText(read), read_file));
      return kRunFailed;
  }
  // A report that cannot be saved would lose the whole pass, which can take
  // hours.
  if (const FileError probe = folder_.ProbeSave(kReportFile); !probe.ok()) {
    env_.PrintErrorLine(ReportErrorLine("write", probe.Text()));
    return kRunFailed;
  }
  // So would an archive that the report's old days move to, one the report
  // links already as well as a new one. The days kept are counted again
  // from the day the pass ends.
  if (options_.report_days) {
    archives_.first_day_kept = FirstDayKept(env_.Now(), *options_.report_days);
    for (const std::string& month : MonthsToMove(history_, archives_)) {
      const std::string name = ArchiveName(month);
      if (const FileError probe = folder_.ProbeSave(name); !probe.ok()) {
        env_.PrintErrorLine(ReportErrorLine("write", probe.Text(), name));
        return kRunFailed;
      }
    }
  }

  notify_ = env_.NotifyPlan();
  env_.PrintLine("Running search...");
  std::vector<std::string> new_entries;
  {
    NewEntryDetector detector(history_);
    SearchPass(detector);
    new_entries = detector.TakeNewEntries();
  }
  const int ended = tally_.failed.empty() ? kRunEnded : kRunEndedWithFailedFeeds;
  const int64_t new_count = static_cast<int64_t>(new_entries.size());
  for (const std::string& line : TallyLines(tally_)) env_.PrintLine(line);
  env_.PrintLine("Found " + CountText(new_count) + " new items");
  if (new_entries.empty()) {
    env_.PrintLine("No changes... exiting");
    return Notify(ended);
  }

  // The date is read first, then the time, each from the clock.
  LocalTime date = env_.Now();
  LocalTime time = env_.Now();
  // With report_days, or archives from an earlier run, the report's old
  // days go to their archives (report/report_archive.h).
  if (options_.report_days) archives_.first_day_kept = FirstDayKept(date, *options_.report_days);
  const bool archiving = options_.report_days || !archives_.read.empty();
  std::string failed_file(kReportFile);
  const FileError saved =
      WriteReport(folder_, history_, std::move(new_entries), tally_, BuildHeading(date, time),
                  ReportTitle(date, time, new_count), archiving ? &archives_ : nullptr,
                  &failed_file, RunTimeText(date, time));
  if (!saved.ok()) {
    env_.PrintErrorLine(ReportErrorLine("write", saved.Text(), failed_file));
    return kRunFailed;
  }
  report_exists_ = true;
  env_.PrintLine("New file outputted [trawlfeed.html]");
  env_.PrintLine("Done!");
  // A run told to stop shows nothing more. A viewer that cannot be started
  // is said, and leaves the run's status as the search made it.
  if (options_.open_report && !env_.StopRequested()) {
    const ViewerStart viewer = env_.LaunchViewer();
    if (viewer.result == ViewerResult::kFailed) {
      env_.PrintLine("Could not open trawlfeed.html (" + viewer.reason + ")");
    }
  }
  return Notify(ended);
}

int Run::Notify(int ended) {
  // Ctrl+C asks for the run to end, not for more time on the network.
  if (notify_ == NotifyWhen::kNever || env_.StopRequested()) return ended;
  const int failed_searches = static_cast<int>(tally_.failed.size());
  const bool failed = notify_ == NotifyWhen::kNewOrFailed && failed_searches > 0;
  if (new_listings_.empty() && !failed) return ended;
  Notice notice;
  notice.listings = std::move(new_listings_);
  notice.failed_searches = failed ? failed_searches : 0;
  if (report_exists_) notice.report = kReportFile;
  if (failed) {
    // The failures in the words of the console and the report: a scheduled
    // run has no console, and the report may be older than the run.
    for (const FailedSearch& search : tally_.failed) {
      notice.failures.push_back(FailedSearchLine(search));
    }
    if (tally_.blocked || tally_.stopped_early) notice.stopped = TallyLines(tally_).back();
  }
  const std::vector<std::string> failures = env_.SendNotices(notice);
  for (const std::string& line : failures) env_.PrintLine(line);
  return failures.empty() ? ended : kRunEndedWithFailedFeeds;
}

void Run::SearchPass(NewEntryDetector& detector) {
  tally_.planned = static_cast<int>(lists_.cities.size() * lists_.searches.size());
  for (const std::string& city : lists_.cities) {
    bool city_shown = false;
    for (const SearchLine& line : lists_.searches) {
      const FeedSearch feed{city, line};
      // Asking a service that has blocked the run prolongs the block.
      if (tally_.blocked && env_.AsksService(feed)) continue;
      if (!city_shown) {
        env_.PrintLine("Searching city: " + city);
        city_shown = true;
      }
      if (!SearchFeed(feed, detector)) {
        tally_.stopped_early = true;
        return;
      }
      ++tally_.run;
    }
  }
}

bool Run::SearchFeed(const FeedSearch& feed, NewEntryDetector& detector) {
  env_.SleepMs(kFeedPauseMs);
  env_.PrintText("   " + feed.line->query + " (" + feed.line->category + "): ");

  // A server that could not be reached for a whole feed costs each later
  // feed one attempt, not five: fifty feeds on a dead bridge would take
  // many minutes.
  const std::string host = env_.FeedHost(feed);
  bool unreachable = false;
  for (int attempts = 0;;) {
    if (StopPolled()) {
      env_.PrintLine("Aborted");
      return false;
    }
    const FetchOutcome outcome = env_.FetchFeed(feed, items_);
    if (outcome.failure == FailureKind::kInterrupted) {
      // Escape during the fetch: nothing of it is used.
      env_.PrintLine("Aborted");
      return false;
    }
    if (IsUnreachable(outcome)) {
      unreachable = true;
    } else {
      unreachable = false;
      unreachable_hosts_.erase(host);
    }
    if (!outcome.ok()) {
      const bool given_up = unreachable && unreachable_hosts_.count(host) != 0;
      // A server that refuses the request itself would refuse it again.
      if (++attempts < kFeedAttempts && !outcome.IsFinal() && !given_up) {
        const bool escaped = !PauseBeforeRetry(outcome);
        env_.PrintText(". ");
        if (escaped) {
          env_.PrintLine("Aborted");
          return false;
        }
        continue;
      }
      std::string reason = FailureReason(outcome);
      env_.PrintLine("Failed (" + reason + ")");
      tally_.failed.push_back(FailedSearch{feed, std::move(reason)});
      if (unreachable) unreachable_hosts_.insert(host);
      if (outcome.failure == FailureKind::kBlocked) tally_.blocked = true;
    } else if (items_.empty()) {
      env_.PrintLine("0");
    } else {
      const int items = static_cast<int>(items_.size());
      const int found = detector.CollectNewEntries(
          items_, feed, notify_ == NotifyWhen::kNever ? nullptr : &new_listings_);
      env_.PrintLine(NumberText(items) + " (" + NumberText(found) + " new)");
      if (found > 0) {
        tally_.found.push_back(FoundSearch{feed, static_cast<size_t>(found)});
      }
    }
    return true;
  }
}

bool Run::PauseBeforeRetry(const FetchOutcome& outcome) {
  if (!outcome.retry_after_s) {
    env_.SleepMs(kRetryPauseMs);
    return true;
  }
  const int seconds =
      static_cast<int>(std::min<long long>(*outcome.retry_after_s, kMaxRetryAfterSeconds));
  // Never sooner than the usual pause, whatever the server asks.
  if (seconds == 0) {
    env_.SleepMs(kRetryPauseMs);
    return true;
  }
  for (int second = 1;; ++second) {
    env_.SleepMs(1000);
    if (second == seconds) return true;
    if (StopPolled()) return false;
  }
}

}  // namespace

int RunDriver(RunEnv& env, WorkFolder& folder, const RunOptions& options) {
  Run run(env, folder, options);
  const int status = run.Perform();
  return status != kRunFailed && env.StopRequested() ? kRunInterrupted : status;
}

}  // namespace trawlfeed
