#include "base/sys/desktop_notice.h"

namespace trawlfeed {

bool DesktopNoticesExist() { return false; }

std::string ShowDesktopNotice(std::string_view, std::string_view) {
  return "no desktop notifications on this system";
}

}  // namespace trawlfeed
