// SPDX-License-Identifier: MIT
#include "platform/terminal/minute_timer.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "platform/terminal/clock_source.h"

namespace platform::terminal {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

MinuteTimer::MinuteTimer() = default;

MinuteTimer::~MinuteTimer() {
  if (fd_ >= 0) close(fd_);
}

int MinuteTimer::Arm() {
  // Made with the first wait, which comes after the first frame.
  if (fd_ == kNotMade) fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) return -1;
  const std::int64_t at = NextShownMinuteChangeNs(RealtimeNs());
  // Still armed for this very change: a timer that has fired, or whose
  // clock was set, is readable and has been acknowledged before this.
  if (at == armed_at_) return fd_;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(at / kNsPerSecond);
  when.it_value.tv_nsec = static_cast<long>(at % kNsPerSecond);
  if (timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0) {
    armed_at_ = -1;
    return -1;
  }
  armed_at_ = at;
  return fd_;
}

void MinuteTimer::Acknowledge() {
  armed_at_ = -1;
  std::uint64_t expirations = 0;
  // ECANCELED (the clock was set) counts as a change as well.
  [[maybe_unused]] const ssize_t ignored = read(fd_, &expirations, sizeof expirations);
}

}  // namespace platform::terminal
