// SPDX-License-Identifier: MIT
#include "platform/terminal/clock_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "test_support/utc_time.h"

namespace {

using platform::terminal::NextShownMinuteChangeNs;
using platform::terminal::TickClock;
using platform::terminal::TimeOfDayAt;

constexpr std::int64_t kSecond = 1'000'000'000;

TEST(TickClockTest, CountsAtThePcTimerRate) {
  EXPECT_EQ(TickClock::TicksAfter(0), 0);
  EXPECT_EQ(TickClock::TicksAfter(kSecond), 18);
  EXPECT_EQ(TickClock::TicksAfter(3600 * kSecond), 65543);  // 65543.3 an hour
  EXPECT_EQ(TickClock::TicksAfter(kSecond * 3600 * 24), 1573042);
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

// Sets TZ for one test and puts the previous value back.
class TimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    Console::AttachNullDevice();
  }
  static void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  // The text the console shows for the device's reading at `realtime_ns`.
  static std::string Shown(std::int64_t realtime_ns) {
    FixedClockDevice device(TimeOfDayAt(realtime_ns));
    Console::AttachDevice(device);
    std::string text = Console::TimeOfDay();
    Console::AttachNullDevice();
    return text;
  }

 private:
  class FixedClockDevice final : public platform::Device {
   public:
    explicit FixedClockDevice(platform::ClockReading reading) : reading_(reading) {}
    platform::ClockReading TimeOfDay() override { return reading_; }

   private:
    platform::ClockReading reading_;
  };
  std::optional<std::string> saved_;
};

// Nanoseconds since 1970 of a UTC date and time.
std::int64_t UtcNs(int year, int month, int day, int hour, int minute, int second) {
  return test_support::UtcSeconds(year, month, day, hour, minute, second) * kSecond;
}

TEST_F(TimeZoneTest, LocalTimeWithHundredths) {
  UseZone("UTC");
  const std::int64_t at = (13 * 3600 + 5 * 60 + 59) * kSecond + 507'000'000;
  EXPECT_EQ(TimeOfDayAt(at), (platform::ClockReading{13, 5, 59, 50}));
  EXPECT_EQ(TimeOfDayAt(at - kSecond / 100), (platform::ClockReading{13, 5, 59, 49}));
  UseZone("UTC-2");  // two hours east
  EXPECT_EQ(TimeOfDayAt(at), (platform::ClockReading{15, 5, 59, 50}));
  EXPECT_EQ(Shown(at), "15:06:00");
  EXPECT_EQ(Shown(-kSecond / 2), "02:00:00");  // before 1970 as well
  EXPECT_EQ(Shown(-kSecond / 2 - 1), "01:59:59");
}

TEST_F(TimeZoneTest, TheShownMinuteTurnsAtFiftyNineAndAHalfSeconds) {
  UseZone("UTC");
  const std::int64_t minute = 60 * kSecond;
  const std::int64_t base =
      std::int64_t{1'766'000'000} / 60 * 60 * kSecond;  // a whole minute of 2025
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

struct ShownCase {
  std::int64_t after_ns;  // from the table's start
  const char* text;
};

// New York at 01:59:57 local time on the nights of the changes of 2027: the
// clock goes from 01:59:59 EST to 03:00:00 EDT, and from 01:59:59 EDT back to
// 01:00:00 EST.
TEST_F(TimeZoneTest, TheShownTimeExistsAcrossADaylightSavingChange) {
  UseZone("America/New_York");
  const struct {
    std::int64_t start_ns;
    std::vector<ShownCase> cases;
  } nights[] = {
      {UtcNs(2027, 3, 14, 6, 59, 57),
       {{0, "01:59:57"},
        {2 * kSecond + kSecond / 2 - 1, "01:59:59"},
        {2 * kSecond + kSecond / 2, "03:00:00"},
        {3 * kSecond, "03:00:00"},
        {3 * kSecond + kSecond / 2 - 1, "03:00:00"},
        {3 * kSecond + kSecond / 2, "03:00:01"},
        {62 * kSecond + kSecond / 2, "03:01:00"}}},
      {UtcNs(2027, 11, 7, 5, 59, 57),
       {{0, "01:59:57"},
        {2 * kSecond + kSecond / 2 - 1, "01:59:59"},
        {2 * kSecond + kSecond / 2, "01:00:00"},
        {3 * kSecond, "01:00:00"},
        {3 * kSecond + kSecond / 2, "01:00:01"},
        {62 * kSecond + kSecond / 2, "01:01:00"}}},
  };
  for (const auto& night : nights) {
    for (const ShownCase& shown : night.cases) {
      EXPECT_EQ(Shown(night.start_ns + shown.after_ns), shown.text)
          << shown.after_ns << " ns after 01:59:57 on night " << (&night - nights);
    }
  }
}

// The wake for the menu's clock comes when the shown minute changes: half a
// second before the local minute does, whatever the offset.
TEST_F(TimeZoneTest, TheMinuteWakeFollowsTheShownLocalMinute) {
  const std::int64_t half = kSecond / 2;
  const struct {
    const char* zone;
    std::int64_t now_ns;
    std::int64_t next_ns;
  } cases[] = {
      // Spring forward and fall back: the change itself, then every minute.
      {"America/New_York", UtcNs(2027, 3, 14, 6, 59, 57), UtcNs(2027, 3, 14, 7, 0, 0) - half},
      {"America/New_York", UtcNs(2027, 3, 14, 7, 0, 0) - half, UtcNs(2027, 3, 14, 7, 1, 0) - half},
      {"America/New_York", UtcNs(2027, 11, 7, 5, 59, 57), UtcNs(2027, 11, 7, 6, 0, 0) - half},
      {"America/New_York", UtcNs(2027, 11, 7, 6, 0, 0) - half, UtcNs(2027, 11, 7, 6, 1, 0) - half},
      // Thirty seconds east of UTC: the local minute turns at UTC's 30 s.
      {"XXX-0:00:30", UtcNs(2027, 3, 14, 7, 0, 0), UtcNs(2027, 3, 14, 7, 0, 30) - half},
      {"XXX-0:00:30", UtcNs(2027, 3, 14, 7, 0, 30) - half, UtcNs(2027, 3, 14, 7, 1, 30) - half},
      {"XXX-0:00:30", UtcNs(2027, 3, 14, 7, 0, 30) - half - 1, UtcNs(2027, 3, 14, 7, 0, 30) - half},
      // New York's local mean time (-4:56:02) gave way to EST at 12:03:58,
      // which became 12:00:00: the shown minute changes there, not at the
      // next 12:04:00 of local mean time.
      {"America/New_York", UtcNs(1883, 11, 18, 16, 59, 50), UtcNs(1883, 11, 18, 17, 0, 0) - half},
      {"America/New_York", UtcNs(1883, 11, 18, 16, 59, 0), UtcNs(1883, 11, 18, 16, 59, 2) - half},
      {"America/New_York", UtcNs(1883, 11, 18, 17, 0, 0), UtcNs(1883, 11, 18, 17, 1, 0) - half},
  };
  for (const auto& c : cases) {
    UseZone(c.zone);
    EXPECT_EQ(NextShownMinuteChangeNs(c.now_ns), c.next_ns)
        << c.zone << " at " << c.now_ns << " ns: " << (c.next_ns - c.now_ns) << " ns ahead";
    // Just before the wake the shown minute is the old one, at it the new one.
    EXPECT_NE(Shown(c.next_ns - 1).substr(0, 5), Shown(c.next_ns).substr(0, 5)) << c.zone;
  }
  EXPECT_EQ(Shown(UtcNs(1883, 11, 18, 17, 0, 0) - half - 1), "12:03:57");
  EXPECT_EQ(Shown(UtcNs(1883, 11, 18, 17, 0, 0) - half), "12:00:00");
}

}  // namespace
