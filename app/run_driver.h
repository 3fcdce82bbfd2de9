// The life of one run: banner, the two lists, the previous report, the
// search pass over every city and search line, the summary, and the new
// report when anything was new.
#ifndef TRAWLFEED_APP_RUN_DRIVER_H_
#define TRAWLFEED_APP_RUN_DRIVER_H_

#include "app/run_env.h"
#include "base/work_folder.h"

namespace trawlfeed {

inline constexpr int kFeedPauseMs = 500;
inline constexpr int kRetryPauseMs = 1000;
inline constexpr int kFeedAttempts = 5;
// The longest pause a server's "Retry-After" can ask for, in seconds; the
// keyboard is polled once a second during such a pause.
inline constexpr int kMaxRetryAfterSeconds = 60;

// The exit status of a run that ended normally: with a new report or
// without one (nothing new, Escape before anything new), and also after
// "Error: Could not load clcities.txt" or "... clsearch.txt".
inline constexpr int kRunEnded = 0;
// The exit status of a run that kept the user's report from harm: the
// previous report could not be read whole ("Error: Could not read
// trawlfeed.html", before any feed is fetched), or the new one could not be
// saved ("Error: Could not write trawlfeed.html"; the old one is as it was).
// The program's entry also ends with 1, before any run, on a malformed
// setting (app/system_env.h).
inline constexpr int kRunFailed = 1;

// Performs one run on the lists and the report in `folder` and returns the
// process exit status, kRunEnded or kRunFailed.
int RunDriver(RunEnv& env, WorkFolder& folder);

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_RUN_DRIVER_H_
