#include "base/clock.h"

#include <ctime>

namespace trawlfeed {
namespace {

// One thread uses the clock, so the shared result of localtime is safe.
std::optional<LocalTime> LocalTimeOf(std::time_t moment) {
  const std::tm* tm = std::localtime(&moment);
  if (tm == nullptr) return std::nullopt;
  LocalTime t;
  t.year = tm->tm_year + 1900;
  t.month = tm->tm_mon + 1;
  t.day = tm->tm_mday;
  t.hour = tm->tm_hour;
  t.minute = tm->tm_min;
  t.second = tm->tm_sec;
  return t;
}

}  // namespace

LocalTime LocalNow() { return LocalTimeOf(std::time(nullptr)).value_or(LocalTime()); }

}  // namespace trawlfeed
