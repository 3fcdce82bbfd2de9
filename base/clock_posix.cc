// The local time of a moment: the POSIX part of base/clock.h.
#include <time.h>

#include <ctime>

#include "base/clock.h"

namespace trawlfeed {

bool SystemLocalTime(std::time_t moment, std::tm* tm) {
  return localtime_r(&moment, tm) != nullptr;
}

}  // namespace trawlfeed
