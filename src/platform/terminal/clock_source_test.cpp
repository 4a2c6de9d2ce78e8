#include "platform/terminal/clock_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using platform::terminal::NextShownMinuteChangeNs;
using platform::terminal::TickClock;

constexpr std::int64_t kSecond = 1'000'000'000;

TEST(TickClockTest, CountsAtThePcTimerRate) {
  EXPECT_EQ(TickClock::TicksAfter(0), 0);
  EXPECT_EQ(TickClock::TicksAfter(kSecond), 18);
  EXPECT_EQ(TickClock::TicksAfter(3600 * kSecond), 65543);  // 65543.3 an hour
  EXPECT_EQ(TickClock::TicksAfter(24 * 3600 * kSecond), 1573042);
}

TEST(TickClockTest, EveryTickStartsWhereTheCountReachesIt) {
  for (const std::int64_t base : {std::int64_t{0}, std::int64_t{1573042} * 365 * 20}) {
    for (std::int64_t tick = base; tick < base + 5000; ++tick) {
      const std::int64_t start = TickClock::ElapsedAtTick(tick);
      ASSERT_EQ(TickClock::TicksAfter(start), tick) << "tick " << tick;
      if (tick > 0) {
        ASSERT_EQ(TickClock::TicksAfter(start - 1000), tick - 1) << "tick " << tick;
      }
    }
  }
}

TEST(MinuteChangeTest, TheShownMinuteTurnsAtFiftyNineAndAHalfSeconds) {
  const std::int64_t minute = 60 * kSecond;
  const std::int64_t base = 1'766'000'000 / 60 * 60 * kSecond;  // a whole minute of 2025
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {base, base + minute - kSecond / 2},
      {base + 20 * kSecond, base + minute - kSecond / 2},
      {base + minute - kSecond / 2 - 1, base + minute - kSecond / 2},
      {base + minute - kSecond / 2, base + 2 * minute - kSecond / 2},
      {base + minute - 1, base + 2 * minute - kSecond / 2},
  };
  for (const auto& [now, next] : cases) {
    EXPECT_EQ(NextShownMinuteChangeNs(now), next) << "at " << (now - base) << " ns";
  }
}

TEST(TimeOfDayTest, LocalTimeWithHundredths) {
  setenv("TZ", "UTC", 1);
  tzset();
  const std::int64_t at = (13 * 3600 + 5 * 60 + 59) * kSecond + 507'000'000;
  EXPECT_EQ(platform::terminal::TimeOfDayAt(at), (platform::ClockReading{13, 5, 59, 50}));
  setenv("TZ", "UTC-2", 1);  // two hours east
  tzset();
  EXPECT_EQ(platform::terminal::TimeOfDayAt(at).hours, 15);
  unsetenv("TZ");
  tzset();
}

}  // namespace
