// The system's clocks and its random source: the local date and time, the
// steady clock that time limits are measured by, and the seed of random
// names. The conversion of a moment to the local time is the system's
// (clock_posix.cc, clock_win32.cc); the rest is in clock.cc. Nothing outside
// base/sys/ reads a clock or the random source but through these.
#ifndef TRAWLFEED_BASE_SYS_CLOCK_H_
#define TRAWLFEED_BASE_SYS_CLOCK_H_

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

namespace trawlfeed {

struct LocalTime {
  int year = 0;    // e.g. 2009
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 60
};

// The current local date and time.
LocalTime LocalNow();

// The local date and time, in the system's time zone, of the moment
// `utc_seconds` seconds after 1970-01-01 00:00:00 UTC (negative: before
// it); nothing when the system cannot convert that moment.
std::optional<LocalTime> LocalTimeOfUtc(int64_t utc_seconds);

// The system's reentrant conversion of `moment` to the local time in the
// system's time zone, into `*tm`; false when the system cannot convert it.
// One per system; LocalTimeOfUtc is the call to use.
bool SystemLocalTime(std::time_t moment, std::tm* tm);

// A moment of the steady clock, which never goes back when the system's
// date is set: what time limits and time spent are measured by.
using SteadyTime = std::chrono::steady_clock::time_point;

// The steady clock's current moment.
SteadyTime SteadyNow();

// The current moment as seconds since 1970-01-01 00:00:00 UTC.
int64_t UtcNowSeconds();

// 64 bits from the system's random source, mixed with the current moment
// so that they differ from call to call even where that source is a fixed
// sequence: a seed for names that must not repeat, never for keys.
uint64_t RandomSeed();

}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_CLOCK_H_
