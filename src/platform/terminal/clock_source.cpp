#include "platform/terminal/clock_source.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace platform::terminal {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerMinute = 60 * kNsPerSecond;
constexpr std::int64_t kShownMinuteLeadNs = kNsPerSecond / 2;

std::int64_t Now(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

std::int64_t RealtimeNs() {
  return Now(CLOCK_REALTIME);
}
std::int64_t MonotonicNs() {
  return Now(CLOCK_MONOTONIC);
}

ClockReading TimeOfDayAt(std::int64_t realtime_ns) {
  const time_t seconds = static_cast<time_t>(realtime_ns / kNsPerSecond);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  return {local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
          static_cast<int>(realtime_ns % kNsPerSecond / (kNsPerSecond / 100))};
}

std::int64_t NextShownMinuteChangeNs(std::int64_t realtime_ns) {
  const std::int64_t shifted = realtime_ns + kShownMinuteLeadNs;
  return (shifted / kNsPerMinute + 1) * kNsPerMinute - kShownMinuteLeadNs;
}

// The exact rate is 1193182 / 65536 ticks a second. The products below stay
// within 64 bits for some thirty years of ticks.
std::int64_t TickClock::TicksAfter(std::int64_t elapsed_ns) {
  const std::int64_t elapsed_us = elapsed_ns / 1000;
  const std::int64_t whole_seconds = elapsed_us / 1'000'000;
  const std::int64_t rest_us = elapsed_us % 1'000'000;
  const std::int64_t counts =
      whole_seconds * kTimerHz + rest_us * kTimerHz / 1'000'000;  // timer counts elapsed
  return counts / kTimerCountsPerTick;
}

std::int64_t TickClock::ElapsedAtTick(std::int64_t tick) {
  // The first microsecond at which TicksAfter reaches `tick`.
  const std::int64_t counts = tick * kTimerCountsPerTick;
  const std::int64_t whole_seconds = counts / kTimerHz;
  const std::int64_t rest_counts = counts % kTimerHz;
  const std::int64_t rest_us = (rest_counts * 1'000'000 + kTimerHz - 1) / kTimerHz;
  return (whole_seconds * 1'000'000 + rest_us) * 1000;
}

TickClock::TickClock() : origin_ns_(MonotonicNs()) {}

std::int64_t TickClock::Ticks() const {
  return TicksAfter(MonotonicNs() - origin_ns_);
}

std::int64_t TickClock::TickStartNs(std::int64_t tick) const {
  return origin_ns_ + ElapsedAtTick(tick);
}

MinuteTimer::MinuteTimer() : fd_(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {}

MinuteTimer::~MinuteTimer() {
  if (fd_ >= 0) close(fd_);
}

int MinuteTimer::Arm() {
  if (fd_ < 0) return -1;
  const std::int64_t at = NextShownMinuteChangeNs(RealtimeNs());
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(at / kNsPerSecond);
  when.it_value.tv_nsec = static_cast<long>(at % kNsPerSecond);
  if (timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0) {
    return -1;
  }
  return fd_;
}

void MinuteTimer::Acknowledge() {
  std::uint64_t expirations = 0;
  // ECANCELED (the clock was set) counts as a change as well.
  [[maybe_unused]] const ssize_t ignored = read(fd_, &expirations, sizeof expirations);
}

}  // namespace platform::terminal
