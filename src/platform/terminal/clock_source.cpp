// SPDX-License-Identifier: MIT
#include "platform/terminal/clock_source.h"

#include <time.h>

#include <algorithm>
#include <optional>

namespace platform::terminal {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kShownMinuteLeadNs = kNsPerSecond / 2;
constexpr int kSecondsPerDay = 24 * 60 * 60;
// Seconds looked at one by one for the change of the shown minute when the
// offset changes within the coming minute: enough for a change that moves
// the clock back by less than a minute.
constexpr std::int64_t kOffsetChangeSearch = 120;

std::int64_t Now(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

// Floor division, so that instants before 1970 split the same way.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return quotient - (value % divisor < 0 ? 1 : 0);
}

// The second the shown time stands for: the real instant rounded to the
// nearest second, as the console rounds the hundredths (50 and more go up).
std::int64_t ShownSecond(std::int64_t realtime_ns) {
  return FloorDiv(realtime_ns + kShownMinuteLeadNs, kNsPerSecond);
}

std::optional<tm> LocalAt(std::int64_t second) {
  const auto seconds = static_cast<time_t>(second);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  return local;
}

int LocalSecondOfDay(const tm& local) {
  return local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
}

int ShownMinuteOf(const tm& local) {
  return local.tm_hour * 60 + local.tm_min;
}

}  // namespace

std::int64_t RealtimeNs() {
  return Now(CLOCK_REALTIME);
}
std::int64_t MonotonicNs() {
  return Now(CLOCK_MONOTONIC);
}

// The local time of the shown second, moved back by the distance from the
// instant to it (under half a second either way). Rounding on the real time
// and converting afterwards keeps the shown time one that exists: at
// 01:59:59.50 before a spring-forward change the reading is 02:59:59.50 and
// the console shows 03:00:00, and at a fall-back change it shows 01:00:00
// again rather than a 02:00:00 that has passed.
ClockReading TimeOfDayAt(std::int64_t realtime_ns) {
  const std::int64_t second = FloorDiv(realtime_ns, kNsPerSecond);
  const std::int64_t shown = ShownSecond(realtime_ns);
  const std::optional<tm> local = LocalAt(shown);
  if (!local) return {};
  int of_day = LocalSecondOfDay(*local) - static_cast<int>(shown - second);
  if (of_day < 0) of_day += kSecondsPerDay;
  const auto hundredths =
      static_cast<int>((realtime_ns - second * kNsPerSecond) / (kNsPerSecond / 100));
  return {of_day / 3600, of_day / 60 % 60, of_day % 60, hundredths};
}

std::int64_t NextShownMinuteChangeNs(std::int64_t realtime_ns) {
  const std::int64_t shown = ShownSecond(realtime_ns);
  const std::optional<tm> local = LocalAt(shown);
  if (!local) return (FloorDiv(shown, 60) + 1) * 60 * kNsPerSecond - kShownMinuteLeadNs;
  // The next whole minute of the local time, counted in its own seconds: an
  // offset need not be whole minutes.
  std::int64_t next = shown + 60 - std::min(local->tm_sec, 59);
  const std::optional<tm> there = LocalAt(next);
  if (there && there->tm_gmtoff != local->tm_gmtoff) {
    // The offset changes on the way (daylight saving, the end of a local
    // mean time): the shown minute changes where the clock jumps, or later
    // if it jumps back within the same minute.
    for (std::int64_t second = shown + 1; second <= shown + kOffsetChangeSearch; ++second) {
      const std::optional<tm> then = LocalAt(second);
      if (then && ShownMinuteOf(*then) != ShownMinuteOf(*local)) {
        next = second;
        break;
      }
    }
  }
  return next * kNsPerSecond - kShownMinuteLeadNs;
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

}  // namespace platform::terminal
