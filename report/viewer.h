// Showing the report to the user once it is written.
#ifndef TRAWLFEED_REPORT_VIEWER_H_
#define TRAWLFEED_REPORT_VIEWER_H_

#include "base/sys/process.h"

namespace trawlfeed {

// Hands trawlfeed.html in the working folder to the viewer the system
// associates with it, and never waits for the viewer (base/sys/process.h,
// OpenInViewer): on Windows the shell's "open" on the report's full path; on
// POSIX the desktop's opener ("xdg-open", "open" on macOS), started and left
// to itself, with its output on the null device. Prints nothing; the result
// tells how the launch ended.
ViewerStart LaunchViewer();

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_VIEWER_H_
