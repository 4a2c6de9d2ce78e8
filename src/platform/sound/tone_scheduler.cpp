// SPDX-License-Identifier: MIT
#include "platform/sound/tone_scheduler.h"

#include <time.h>

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/quiet_thread.h"

namespace platform::sound {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

std::int64_t MonotonicNowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

ToneScheduler::ToneScheduler(Apply apply, std::int64_t delay_ns)
    : apply_(std::move(apply)), queue_(delay_ns) {
  thread_ = QuietThread([this] { Run(); });
}

ToneScheduler::~ToneScheduler() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ToneScheduler::Add(ToneChange change) {
  // Without a thread, the change is applied now rather than lost.
  if (!thread_.joinable()) {
    apply_(change.frequency_hz);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    queue_.Add(change, MonotonicNowNs());
  }
  wake_.notify_all();
}

// The thread's wait for the first change ends no earlier than before, so
// it needs no wake.
void ToneScheduler::HoldBack(std::int64_t extra_ns) {
  const std::lock_guard lock(mutex_);
  queue_.HoldBack(extra_ns);
}

void ToneScheduler::DropQueued() {
  {
    const std::lock_guard lock(mutex_);
    queue_.Clear();
  }
  wake_.notify_all();
}

// Sleeps for the time left until the first change is due, woken early only
// when the queue is dropped; a change added meanwhile is due no earlier.
void ToneScheduler::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return finishing_ || !queue_.Empty(); });
    if (queue_.Empty()) return;
    const std::int64_t due_ns = queue_.FrontHeardNs();
    const std::int64_t now_ns = MonotonicNowNs();
    if (now_ns < due_ns) {
      wake_.wait_for(lock, std::chrono::nanoseconds(due_ns - now_ns),
                     [this] { return queue_.Empty(); });
      continue;
    }
    const ToneChange change = queue_.Pop();
    lock.unlock();
    apply_(change.frequency_hz);
    lock.lock();
  }
}

}  // namespace platform::sound
