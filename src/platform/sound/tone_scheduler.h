// SPDX-License-Identifier: MIT
// Tone changes applied at the instants they are heard, for a speaker that
// sounds a tone the moment it is told (the PC speaker): a thread of its own
// sleeps until each change is due (the change's instant plus the delay, on
// the monotonic clock) and without a timeout while nothing is queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include "platform/quiet_thread.h"

#include "platform/sound/tone_timeline.h"

namespace platform::sound {

// CLOCK_MONOTONIC, the clock of every tone change's instant.
std::int64_t MonotonicNowNs();
// Sleeps until `at_ns` on that clock; a signal's handler interrupts it only
// for as long as the handler runs.
void SleepUntilMonotonicNs(std::int64_t at_ns);

class ToneScheduler {
 public:
  using Apply = std::function<void(int frequency_hz)>;

  // `apply` runs on the scheduler's thread, one change at a time, in order.
  explicit ToneScheduler(Apply apply, std::int64_t delay_ns = kToneDelayNs);
  ToneScheduler(const ToneScheduler&) = delete;
  ToneScheduler& operator=(const ToneScheduler&) = delete;
  // Applies what is still queued, each at its time (within the delay from
  // now, as no change is queued for later), then ends the thread.
  ~ToneScheduler();

  void Add(ToneChange change);
  // See ToneQueue::HoldBack.
  void HoldBack(std::int64_t extra_ns);
  // Forgets the changes not yet applied.
  void DropQueued();
  // Returns once every change added has been applied (or dropped), or at
  // the monotonic instant `deadline_ns`, whichever comes first; true in the
  // first case.
  bool WaitUntilApplied(std::int64_t deadline_ns);

 private:
  void Run();

  const Apply apply_;
  std::mutex mutex_;
  std::condition_variable wake_;     // for the thread: a change, a drop, the end
  std::condition_variable applied_;  // for WaitUntilApplied: the queue ran out
  ToneQueue queue_;                  // under `mutex_`
  bool applying_ = false;            // under `mutex_`: a change taken out is being applied
  bool finishing_ = false;           // under `mutex_`
  platform::Thread thread_;
};

}  // namespace platform::sound
