// The local date and time, the steady clock and the random seed, the same on
// every system; the conversion to the local time is in clock_posix.cc and
// clock_win32.cc.
#include "base/sys/clock.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <optional>
#include <random>

namespace trawlfeed {

LocalTime LocalNow() {
  return LocalTimeOfUtc(static_cast<int64_t>(std::time(nullptr))).value_or(LocalTime());
}

// LocalTimeOfUtc is called for every dated item of a feed; the system's
// reentrant conversion reads the time zone once, where localtime may look
// at the zone's file again on every call (about 5 us each with glibc and no
// TZ set).
std::optional<LocalTime> LocalTimeOfUtc(int64_t utc_seconds) {
  if (utc_seconds < std::numeric_limits<std::time_t>::min() ||
      utc_seconds > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  std::tm tm{};
  if (!SystemLocalTime(static_cast<std::time_t>(utc_seconds), &tm)) return std::nullopt;
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

SteadyTime SteadyNow() { return std::chrono::steady_clock::now(); }

int64_t UtcNowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// std::random_device gives 32 bits a call, so two calls fill the 64; the
// moment's nanoseconds are mixed in because some libraries' random_device
// (older MinGW ones) is a fixed sequence, the same in every process.
uint64_t RandomSeed() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device() ^
         static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace trawlfeed
