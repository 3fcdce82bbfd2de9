// The life of one run: banner, the two lists, the folder's lock, the
// previous report and a trial of its save (and, with report_days, of each
// archive its old days move to), the search pass over every city
// and search line, the summary, the new report when anything was new, and
// then the notifications that the settings ask for (notify/notify_send.h).
#ifndef TRAWLFEED_APP_RUN_DRIVER_H_
#define TRAWLFEED_APP_RUN_DRIVER_H_

#include <optional>
#include <string_view>

#include "app/run_env.h"
#include "base/sys/work_folder.h"

namespace trawlfeed {

inline constexpr int kFeedPauseMs = 500;
inline constexpr int kRetryPauseMs = 1000;
inline constexpr int kFeedAttempts = 5;
// The longest pause a server's "Retry-After" can ask for, in seconds; the
// keyboard is polled once a second during such a pause.
inline constexpr int kMaxRetryAfterSeconds = 60;

// The exit statuses of a run, which tell a scheduler how it went.
//
// 0: the run ended and every feed was read, with a new report or without
// one; also when Escape ended the search pass early.
inline constexpr int kRunEnded = 0;
// 1: the run could not be done, before any feed was fetched unless said:
// a list is missing ("Error: Could not load clcities.txt" or
// "... clsearch.txt", then the folder where it was looked for), cannot be
// read (the same line, then "Reason: " and the cause), is not text, or
// gives no usable line (app/input_lists.h, ListErrorLines), another run
// is using the folder ("Error: another run is using this folder"), the
// previous report could not be read whole ("Error: Could not read
// trawlfeed.html (permission denied)", with the cause), or the report cannot
// be saved ("Error: Could not write trawlfeed.html (disk full)", with the
// cause: found by trying before the search pass, or when the save after it
// fails; the old report is as it was), nor, with report_days, an archive
// that the report's old days move to ("Error: Could not write
// trawlfeed-2026-10.html (permission denied)", the same way). The program's entry also
// ends with 1, before any run, on an unknown option (app/options.h) or a
// malformed setting (app/system_env.h).
inline constexpr int kRunFailed = 1;
// 2: the run ended, but the attempts at one feed or more ended "Failed"
// (a block by the service among them, after which the service's later
// searches were not run), or a notification could not be sent ("Could not
// notify ..."); the report was saved, or left as it was, as usual.
inline constexpr int kRunEndedWithFailedFeeds = 2;
// 130: Ctrl+C (or Ctrl+Break, SIGINT, SIGTERM: RunEnv::StopRequested)
// ended the run: the pass ended as by Escape, what was found was saved as
// usual and the lock given up, but the report was not opened. A run that
// could not be done keeps kRunFailed.
inline constexpr int kRunInterrupted = 130;

// The lock file beside the report that keeps a second run out of the
// folder while a run reads and saves the report. It exists only while a
// run holds it (and after a run was killed on POSIX, until the next run).
inline constexpr std::string_view kLockFile = "trawlfeed.lock";

// What the command line (app/options.h) and the settings (app/settings.h)
// change about a run.
struct RunOptions {
  // Whether a run that wrote the report opens it in the viewer.
  bool open_report = true;
  // The report_days setting (app/settings.h): the report keeps the entries
  // of these last days, older ones move to its monthly archives; nothing:
  // it keeps everything.
  std::optional<int> report_days;
};

// Performs one run on the lists and the report in `folder` and returns the
// process exit status: kRunEnded, kRunFailed, kRunEndedWithFailedFeeds or
// kRunInterrupted.
// The folder's lock is taken after the lists are loaded and before the
// report is read, and given up before the run returns.
int RunDriver(RunEnv& env, WorkFolder& folder, const RunOptions& options = {});

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_RUN_DRIVER_H_
