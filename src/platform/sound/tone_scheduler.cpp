// SPDX-License-Identifier: MIT
#include "platform/sound/tone_scheduler.h"

#include <time.h>

#include <cerrno>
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

void SleepUntilMonotonicNs(std::int64_t at_ns) {
  if (at_ns <= 0) return;
  timespec at{};
  at.tv_sec = static_cast<time_t>(at_ns / kNsPerSecond);
  at.tv_nsec = static_cast<long>(at_ns % kNsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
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
  applied_.notify_all();
}

bool ToneScheduler::WaitUntilApplied(std::int64_t deadline_ns) {
  std::unique_lock lock(mutex_);
  const auto done = [this] { return queue_.Empty() && !applying_; };
  const std::int64_t left_ns = deadline_ns - MonotonicNowNs();
  if (left_ns <= 0) return done();
  return applied_.wait_for(lock, std::chrono::nanoseconds(left_ns), done);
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
    applying_ = true;
    lock.unlock();
    apply_(change.frequency_hz);
    lock.lock();
    applying_ = false;
    if (queue_.Empty()) applied_.notify_all();
  }
}

}  // namespace platform::sound
