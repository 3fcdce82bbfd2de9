// The local time of a moment: the Windows part of base/sys/clock.h.
#include <time.h>

#include <ctime>

#include "base/sys/clock.h"

namespace trawlfeed {

bool SystemLocalTime(std::time_t moment, std::tm* tm) { return localtime_s(tm, &moment) == 0; }

}  // namespace trawlfeed
