// Showing the report to the user once it is written.
#ifndef TRAWLFEED_REPORT_VIEWER_H_
#define TRAWLFEED_REPORT_VIEWER_H_

namespace trawlfeed {

// Hands trawlfeed.html in the working folder to the viewer the system
// associates with it, and never waits for the viewer: on Windows the
// system's command interpreter with the command line "cmd /C
// trawlfeed.html", waited for until it has handed the file on; on POSIX the
// desktop's opener ("xdg-open", "open" on macOS), started and left to
// itself, with its output on the null device (base/process.h). Nothing is
// printed and nothing reported when the launch fails, for instance when
// there is no such program.
void LaunchViewer();

}  // namespace trawlfeed

#endif  // TRAWLFEED_REPORT_VIEWER_H_
