#include "base/clock.h"

#include <ctime>

namespace trawlfeed {

LocalTime LocalNow() {
  // One thread uses the clock, so the shared result of localtime is safe.
  std::time_t now = std::time(nullptr);
  const std::tm* tm = std::localtime(&now);
  LocalTime t;
  if (tm == nullptr) return t;
  t.year = tm->tm_year + 1900;
  t.month = tm->tm_mon + 1;
  t.day = tm->tm_mday;
  t.hour = tm->tm_hour;
  t.minute = tm->tm_min;
  t.second = tm->tm_sec;
  return t;
}

}  // namespace trawlfeed
