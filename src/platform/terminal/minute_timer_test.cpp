// SPDX-License-Identifier: MIT
#include "platform/terminal/minute_timer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/timerfd.h>

#include <cstdint>

#include "platform/terminal/clock_source.h"

namespace {

using platform::terminal::MinuteTimer;
using platform::terminal::NextShownMinuteChangeNs;
using platform::terminal::RealtimeNs;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) == 1;
}

// Whether `fd` is armed for the shown minute change after now. The kernel
// tells the time left, taken between two readings of the clock, so the
// instant it is armed for lies between those readings plus the time left.
::testing::AssertionResult ArmedForTheNextChange(int fd) {
  const std::int64_t before = RealtimeNs();
  itimerspec left{};
  if (timerfd_gettime(fd, &left) != 0) return ::testing::AssertionFailure() << "no timer";
  const std::int64_t after = RealtimeNs();
  const std::int64_t wanted = NextShownMinuteChangeNs(before);
  // A minute that turned just now proves nothing either way.
  if (Readable(fd) || wanted != NextShownMinuteChangeNs(after)) {
    return ::testing::AssertionSuccess();
  }
  const std::int64_t remaining = left.it_value.tv_sec * kNsPerSecond + left.it_value.tv_nsec;
  if (remaining == 0) return ::testing::AssertionFailure() << "not armed";
  if (before + remaining <= wanted && wanted <= after + remaining) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "armed " << (before + remaining - wanted) / 1'000'000
                                       << " ms from the next shown minute change";
}

// Every wait for a key arms the timer: a wait that finds it armed for the
// same change leaves it so, and one after it has fired arms it anew.
TEST(MinuteTimerTest, IsArmedForTheNextShownMinuteChangeAtEveryWait) {
  MinuteTimer timer;
  const int fd = timer.Arm();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(ArmedForTheNextChange(fd));
  EXPECT_EQ(timer.Arm(), fd);
  EXPECT_TRUE(ArmedForTheNextChange(fd));

  // Fired: due at once, then read, as a wait does when poll() says so.
  itimerspec now{};
  now.it_value.tv_nsec = 1;
  ASSERT_EQ(timerfd_settime(fd, 0, &now, nullptr), 0);
  pollfd fired{fd, POLLIN, 0};
  ASSERT_EQ(poll(&fired, 1, 1000), 1);
  timer.Acknowledge();
  EXPECT_EQ(timer.Arm(), fd);
  EXPECT_TRUE(ArmedForTheNextChange(fd));
}

}  // namespace
