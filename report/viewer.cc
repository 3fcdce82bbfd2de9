#include "report/viewer.h"

#include "base/process.h"
#include "report/history_reader.h"

namespace trawlfeed {

void LaunchViewer() {
  // A launch that fails leaves nothing to do: the run ends as usual.
  StartViewerCommand(OpenInViewerCommand(kReportFile));
}

}  // namespace trawlfeed
