// The local time of a moment: the POSIX part of base/sys/clock.h.
#include <time.h>

#include <ctime>

#include "base/sys/clock.h"

namespace trawlfeed {

bool SystemLocalTime(std::time_t moment, std::tm* tm) {
  return localtime_r(&moment, tm) != nullptr;
}

}  // namespace trawlfeed
