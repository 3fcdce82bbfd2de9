#include "base/sys/clock.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace trawlfeed {
namespace {

// Sets TZ for the life of the test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    Set(zone);
  }
  ~ScopedTimeZone() { Set(old_ ? old_->c_str() : nullptr); }

 private:
  static void Set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone == nullptr ? "" : zone);
    _tzset();
#else
    if (zone == nullptr) {
      unsetenv("TZ");
    } else {
      setenv("TZ", zone, 1);
    }
    tzset();
#endif
  }

  std::optional<std::string> old_;
};

// 2026-12-13 07:30:00 UTC.
constexpr int64_t kMoment = 1797147000;

TEST(LocalTimeOfUtcTest, GivesTheMomentInTheSystemsTimeZone) {
  struct Case {
    const char* zone;
    LocalTime local;
  };
  const Case cases[] = {
      {"UTC0", {2026, 12, 13, 7, 30, 0}},
      {"PST8PDT", {2026, 12, 12, 23, 30, 0}},
      {"EST5EDT", {2026, 12, 13, 2, 30, 0}},
      {"JST-9", {2026, 12, 13, 16, 30, 0}},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    std::optional<LocalTime> local = LocalTimeOfUtc(kMoment);
    ASSERT_TRUE(local.has_value()) << c.zone;
    EXPECT_EQ(local->year, c.local.year) << c.zone;
    EXPECT_EQ(local->month, c.local.month) << c.zone;
    EXPECT_EQ(local->day, c.local.day) << c.zone;
    EXPECT_EQ(local->hour, c.local.hour) << c.zone;
    EXPECT_EQ(local->minute, c.local.minute) << c.zone;
    EXPECT_EQ(local->second, c.local.second) << c.zone;
  }
}

// Summer time in summer: 2026-07-01 12:00:00 UTC. (The Windows build's C
// runtime under Wine applies no summer time to a zone set by TZ, so only
// the POSIX build checks it.)
#ifndef _WIN32
TEST(LocalTimeOfUtcTest, SummerTime) {
  ScopedTimeZone zone("PST8PDT");
  std::optional<LocalTime> summer = LocalTimeOfUtc(1782907200);
  ASSERT_TRUE(summer.has_value());
  EXPECT_EQ(summer->hour, 5);
}
#endif

}  // namespace
}  // namespace trawlfeed
