// The life of one run: banner, the two lists, the previous report, the
// search pass over every city and search line, the summary, and the new
// report when anything was new.
#ifndef TRAWLFEED_APP_RUN_DRIVER_H_
#define TRAWLFEED_APP_RUN_DRIVER_H_

#include "app/run_env.h"

namespace trawlfeed {

inline constexpr int kFeedPauseMs = 500;
inline constexpr int kRetryPauseMs = 1000;
inline constexpr int kFeedAttempts = 5;

// Performs one run in the current working folder and returns the process
// exit status.
int RunDriver(RunEnv& env);

}  // namespace trawlfeed

#endif  // TRAWLFEED_APP_RUN_DRIVER_H_
