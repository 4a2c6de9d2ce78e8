// SPDX-License-Identifier: MIT
#include "platform/sound/tone_scheduler.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using platform::sound::MonotonicNowNs;
using platform::sound::ToneScheduler;

// Runs the scheduler with its real thread and clock, recording what it applies and when. Each
// scheduler lives in an inner block: its destructor joins the thread, so the results are complete
// when read afterwards.
constexpr std::int64_t kMs = 1'000'000;

struct Applied {
  int frequency_hz;
  std::int64_t at_ns;
};

// The callback holds a pointer to the recorder and runs on the scheduler's thread, so the recorder
// must outlive the scheduler and the list is locked.
class Recorder {
 public:
  ToneScheduler::Apply Apply() {
    return [this](int frequency_hz) {
      const std::lock_guard lock(mutex_);
      applied_.push_back({frequency_hz, MonotonicNowNs()});
    };
  }
  std::vector<Applied> Taken() {
    const std::lock_guard lock(mutex_);
    return applied_;
  }

 private:
  std::mutex mutex_;
  std::vector<Applied> applied_;
};

// Every change is applied in order and never before its instant plus the
// delay; one made late is applied all the same; the end waits for them.
TEST(ToneSchedulerTest, AppliesEachChangeWhenItIsDue) {
  constexpr std::int64_t kDelay = 30 * kMs;
  Recorder recorder;
  const std::int64_t now = MonotonicNowNs();
  // In ascending order and not in the future, so the queue keeps these instants unchanged. The
  // first was due 470 ms ago.
  const std::int64_t instants[] = {now - 500 * kMs, now - 10 * kMs, now, now};
  {
    ToneScheduler scheduler(recorder.Apply(), kDelay);
    int hz = 200;
    for (const std::int64_t at : instants) scheduler.Add({hz += 100, at});
  }
  const std::vector<Applied> applied = recorder.Taken();
  ASSERT_EQ(applied.size(), std::size(instants));
  for (std::size_t i = 0; i < applied.size(); ++i) {
    EXPECT_EQ(applied[i].frequency_hz, 300 + 100 * static_cast<int>(i)) << i;
    // Only a lower bound is checked, as a thread may wake late.
    EXPECT_GE(applied[i].at_ns, instants[i] + kDelay) << i;
    if (i > 0) {
      EXPECT_GE(applied[i].at_ns, applied[i - 1].at_ns) << i;
    }
  }
}

// The wait returns once the last change has been applied, whatever the
// deadline; one that cannot be met returns at its deadline with nothing
// applied, and once the queue is dropped there is nothing left to wait for.
TEST(ToneSchedulerTest, WaitsUntilTheLastChangeIsApplied) {
  {
    Recorder recorder;
    ToneScheduler scheduler(recorder.Apply(), 30 * kMs);
    const std::int64_t now = MonotonicNowNs();
    scheduler.Add({1760, now - 55 * kMs});
    scheduler.Add({0, now});
    EXPECT_TRUE(scheduler.WaitUntilApplied(now + 60'000 * kMs));
    const std::vector<Applied> applied = recorder.Taken();
    ASSERT_EQ(applied.size(), 2U);
    EXPECT_EQ(applied[1].frequency_hz, 0);
    EXPECT_GE(applied[1].at_ns, now + 30 * kMs);
  }
  {
    Recorder recorder;
    ToneScheduler scheduler(recorder.Apply(), 60'000 * kMs);
    scheduler.Add({440, MonotonicNowNs()});
    EXPECT_FALSE(scheduler.WaitUntilApplied(MonotonicNowNs() + 20 * kMs));
    EXPECT_FALSE(scheduler.WaitUntilApplied(MonotonicNowNs() - 20 * kMs));
    scheduler.DropQueued();
    EXPECT_TRUE(scheduler.WaitUntilApplied(MonotonicNowNs()));
    EXPECT_TRUE(recorder.Taken().empty());
  }
}

TEST(ToneSchedulerTest, DroppedChangesAreNeverApplied) {
  Recorder recorder;
  {
    // A delay of a minute keeps both changes waiting until they are dropped; the destructor then
    // finds an empty queue and need not wait.
    ToneScheduler scheduler(recorder.Apply(), 60'000 * kMs);
    scheduler.Add({440, MonotonicNowNs()});
    scheduler.Add({0, MonotonicNowNs()});
    scheduler.DropQueued();
  }
  EXPECT_TRUE(recorder.Taken().empty());
}

}  // namespace
