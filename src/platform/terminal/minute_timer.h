// SPDX-License-Identifier: MIT
// The timer for the next change of the shown minute of the time of day.
#pragma once

#include <cstdint>

namespace platform::terminal {

// A timerfd on the realtime clock armed for the next shown minute change. It
// also fires when the clock is set, so it is right after a suspend or a
// change of the system time.
class MinuteTimer {
 public:
  MinuteTimer();
  MinuteTimer(const MinuteTimer&) = delete;
  MinuteTimer& operator=(const MinuteTimer&) = delete;
  ~MinuteTimer();

  // Arms the timer for the next change after now; returns the fd to poll, or
  // -1 when there is no timerfd (then the caller wakes by timeout instead).
  int Arm();
  // Reads the expiry after poll() said the fd is readable.
  void Acknowledge();

 private:
  static constexpr int kNotMade = -2;
  int fd_ = kNotMade;  // -1 once there turned out to be no timerfd
  // The change the timer is armed for, until it fires; -1 when unarmed.
  // Every wait for a key arms it, and most find it armed already.
  std::int64_t armed_at_ = -1;
};

}  // namespace platform::terminal
