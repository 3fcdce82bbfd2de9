// The local time of a moment: the POSIX part of base/clock.h.
#include <ctime>
#include <limits>
#include <optional>

#include "base/clock.h"

namespace trawlfeed {

// LocalTimeOfUtc is called for every dated item of a feed; the system's
// reentrant conversion reads the time zone once, where localtime may look
// at the zone's file again on every call (about 5 us each with glibc and no
// TZ set).
std::optional<LocalTime> LocalTimeOfUtc(int64_t utc_seconds) {
  if (utc_seconds < std::numeric_limits<std::time_t>::min() ||
      utc_seconds > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  const std::time_t moment = static_cast<std::time_t>(utc_seconds);
  std::tm tm{};
  if (localtime_r(&moment, &tm) == nullptr) return std::nullopt;
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace trawlfeed
