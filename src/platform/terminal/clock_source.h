// SPDX-License-Identifier: MIT
// The system's clocks as the PC had them: the time of day with hundredths
// and a tick counter at 1193182 / 65536 ticks a second. Plain C library
// calls only, so that every device can use them (minute_timer.h holds the
// terminal's timer for the next change of the shown minute).
#pragma once

#include <cstdint>

#include "platform/device.h"

namespace platform::terminal {

// The local time of day at the realtime instant `realtime_ns`, with
// hundredths. Rounded to the nearest second it gives the local time of the
// real instant rounded to the nearest second, also where the offset from UTC
// changes within that half second.
ClockReading TimeOfDayAt(std::int64_t realtime_ns);
std::int64_t RealtimeNs();
std::int64_t MonotonicNs();

// The shown time rounds to the nearest second, so its minute turns half a
// second before the local minute does, also where the local time jumps at a
// change of the offset from UTC. The first such instant after `realtime_ns`.
std::int64_t NextShownMinuteChangeNs(std::int64_t realtime_ns);

// Ticks counted from the clock's creation on the monotonic clock.
class TickClock {
 public:
  TickClock();
  std::int64_t Ticks() const;
  // Monotonic instant at which tick `tick` begins.
  std::int64_t TickStartNs(std::int64_t tick) const;

  static std::int64_t TicksAfter(std::int64_t elapsed_ns);
  static std::int64_t ElapsedAtTick(std::int64_t tick);

 private:
  std::int64_t origin_ns_ = 0;
};

}  // namespace platform::terminal
