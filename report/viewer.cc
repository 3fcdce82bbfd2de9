/*
 * Opens the report file in the system's viewer through OpenInViewer.
 */
#include "report/viewer.h"

#include "report/history_reader.h"

namespace trawlfeed {

ViewerStart LaunchViewer() { return OpenInViewer(kReportFile); }

}  // namespace trawlfeed
