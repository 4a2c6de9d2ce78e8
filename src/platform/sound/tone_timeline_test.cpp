// SPDX-License-Identifier: MIT
#include "platform/sound/tone_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::sound::kToneDelayNs;
using platform::sound::NextSpan;
using platform::sound::StreamPace;
using platform::sound::StreamTime;
using platform::sound::ToneChange;
using platform::sound::ToneQueue;
using platform::sound::ToneSpan;

constexpr int kRate = 48000;
constexpr std::int64_t kMs = 1'000'000;
// The starts of ticks 0 to 5 of the PC clock (whole microseconds, as the
// tick clock gives them), 7 s after boot.
constexpr std::int64_t kTick[] = {7'000'000'000, 7'054'926'000, 7'109'851'000,
                                  7'164'777'000, 7'219'702'000, 7'274'628'000};

// Where each frequency begins: frame and frequency.
using Boundaries = std::vector<std::pair<std::int64_t, int>>;

// Renders frames [0, frames) in chunks of `chunk`, as a stream does, and
// gives where the frequency changes (the first entry: what frame 0 sounds).
Boundaries Render(ToneQueue& queue, int& sounding_hz, const StreamTime& time, std::int64_t from,
                  std::int64_t frames, std::int64_t chunk, Boundaries boundaries = {}) {
  for (std::int64_t start = from; start < frames; start += chunk) {
    const std::int64_t end = std::min(start + chunk, frames);
    for (std::int64_t frame = start; frame < end;) {
      const ToneSpan span = NextSpan(queue, sounding_hz, time, frame, end);
      EXPECT_GT(span.frames, 0) << "frame " << frame;
      if (span.frames <= 0) return boundaries;
      if (boundaries.empty() || boundaries.back().second != span.frequency_hz) {
        boundaries.emplace_back(frame, span.frequency_hz);
      }
      sounding_hz = span.frequency_hz;
      frame += span.frames;
    }
  }
  return boundaries;
}

// Each change is heard on the frame its instant plus the delay falls on,
// however the stream cuts its frames into chunks.
TEST(ToneTimelineTest, EachChangeFallsOnItsOwnFrame) {
  struct Case {
    const char* name;
    std::vector<ToneChange> changes;
    std::int64_t origin_ns;  // when frame 0 is heard
    Boundaries expected;
  };
  const Case cases[] = {
      {"a chime of one-tick tones, the first on frame 0",
       {{200, kTick[0]}, {400, kTick[1]}, {800, kTick[2]}, {0, kTick[3]}},
       kTick[0] + kToneDelayNs,
       {{0, 200}, {2636, 400}, {5273, 800}, {7909, 0}}},
      {"a tone of several ticks",
       {{440, kTick[0]}, {0, kTick[5]}},
       kTick[0] + kToneDelayNs,
       {{0, 440}, {13182, 0}}},
      {"a stream that began 10 ms before the first change",
       {{200, kTick[0]}, {0, kTick[1]}},
       kTick[0] + kToneDelayNs - 10 * kMs,
       {{0, 0}, {480, 200}, {3116, 0}}},
      {"two changes for one instant: the later one is heard",
       {{200, kTick[0]}, {400, kTick[0]}, {0, kTick[1]}},
       kTick[0] + kToneDelayNs,
       {{0, 400}, {2636, 0}}},
      {"an instant between frames goes to the nearest",
       {{200, kTick[0]}, {400, kTick[0] + 10'400}, {800, kTick[0] + 31'300}, {0, kTick[1]}},
       kTick[0] + kToneDelayNs,
       {{0, 400}, {2, 800}, {2636, 0}}},
  };
  for (const Case& c : cases) {
    for (const std::int64_t chunk : {1, 48, 1000, 20000}) {
      SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
      ToneQueue queue;
      for (const ToneChange& change : c.changes) queue.Add(change, change.at_ns);
      int sounding_hz = 0;
      EXPECT_EQ(Render(queue, sounding_hz, {c.origin_ns, kRate}, 0, 20000, chunk), c.expected);
      EXPECT_TRUE(queue.Empty());
    }
  }
}

// A change that comes after its frame was rendered is heard at once, at the
// first frame still to come, not dropped; the changes after it keep theirs.
TEST(ToneTimelineTest, ALateChangeIsHeardAtOnce) {
  ToneQueue queue;
  queue.Add({200, kTick[0]}, kTick[0]);
  const StreamTime time{kTick[0] + kToneDelayNs, kRate};
  int sounding_hz = 0;
  Boundaries heard = Render(queue, sounding_hz, time, 0, 4800, 48);
  // Made for tick 1, frame 2636, but only queued once frame 4800 is due.
  queue.Add({400, kTick[1]}, kTick[1] + 100 * kMs);
  queue.Add({0, kTick[2]}, kTick[2]);
  heard = Render(queue, sounding_hz, time, 4800, 9600, 48, heard);
  EXPECT_EQ(heard, (Boundaries{{0, 200}, {4800, 400}, {5273, 0}}));
}

TEST(ToneQueueTest, KeepsItsChangesInOrderAndNoneInTheFuture) {
  ToneQueue queue(30 * kMs);
  queue.Add({200, 100 * kMs}, 50 * kMs);  // in the future: taken as now
  queue.Add({400, 40 * kMs}, 60 * kMs);   // before the last: taken as its instant
  queue.Add({800, 70 * kMs}, 80 * kMs);
  ASSERT_EQ(queue.Size(), 3U);
  EXPECT_EQ(queue.FrontHeardNs(), 80 * kMs);
  const std::pair<int, std::int64_t> expected[] = {
      {200, 50 * kMs}, {400, 50 * kMs}, {800, 70 * kMs}};
  for (const auto& [hz, at_ns] : expected) {
    const ToneChange change = queue.Pop();
    EXPECT_EQ(change.frequency_hz, hz);
    EXPECT_EQ(change.at_ns, at_ns);
  }
  EXPECT_TRUE(queue.Empty());
}

// A run held back is heard whole, later by the hold-back; a silence with
// nothing behind it ends the hold-back, and one with a tone behind it does
// not, so that the tone is not heard before the silence.
TEST(ToneQueueTest, HoldsBackARunUntilItsSilence) {
  ToneQueue queue(30 * kMs);
  queue.Add({200, 0}, 10 * kMs);
  queue.Add({0, 5 * kMs}, 10 * kMs);
  queue.Add({400, 6 * kMs}, 10 * kMs);
  queue.HoldBack(100 * kMs);
  queue.Add({0, 20 * kMs}, 20 * kMs);
  std::vector<std::pair<int, std::int64_t>> heard;
  while (!queue.Empty()) {
    const std::int64_t heard_ns = queue.FrontHeardNs();
    heard.emplace_back(queue.Pop().frequency_hz, heard_ns);
  }
  EXPECT_EQ(heard, (std::vector<std::pair<int, std::int64_t>>{
                       {200, 130 * kMs}, {0, 135 * kMs}, {400, 136 * kMs}, {0, 150 * kMs}}));
  queue.Add({800, 200 * kMs}, 200 * kMs);
  EXPECT_EQ(queue.FrontHeardNs(), 230 * kMs);
}

TEST(ToneQueueTest, DropsTheOldestWhenNothingTakesThem) {
  ToneQueue queue;
  for (std::size_t i = 0; i <= ToneQueue::kMaxWaiting; ++i) {
    queue.Add({static_cast<int>(i), 0}, 0);
  }
  EXPECT_EQ(queue.Size(), ToneQueue::kMaxWaiting);
  EXPECT_EQ(queue.Front().frequency_hz, 1);
}

TEST(StreamTimeTest, FramesAndInstantsRoundTrip) {
  for (const std::int64_t origin :
       {std::int64_t{0}, kTick[3], std::int64_t{86'400} * 365 * 1'000'000'000}) {
    const StreamTime time{origin, kRate};
    for (const std::int64_t frame :
         {std::int64_t{-48001}, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1},
          std::int64_t{47999}, std::int64_t{48000}, std::int64_t{48000} * 3600 * 24 + 7}) {
      const std::int64_t start = time.StartNs(frame);
      EXPECT_EQ(time.FrameAt(start), frame) << origin << " " << frame;
      // A frame lasts 20833.3 ns: its start is within a nanosecond of exact.
      EXPECT_NEAR(static_cast<double>(start - origin), static_cast<double>(frame) * 1e9 / kRate,
                  1.0);
      // Less than half a frame later is still the frame, more is the next.
      EXPECT_EQ(time.FrameAt(start + 10'415), frame);
      EXPECT_EQ(time.FrameAt(start + 10'418), frame + 1);
    }
  }
  StreamTime time{kTick[0], kRate};
  time.Align(480, kTick[1]);
  EXPECT_EQ(time.StartNs(480), kTick[1]);
  EXPECT_EQ(time.FrameAt(kTick[1] + 20 * kMs), 480 + 960);
}

// A quarter of the lead, at most 5 ms, at least a frame.
TEST(StreamPaceTest, ChunkIsAQuarterOfTheLeadUpTo5Ms) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {960, 240}, {480, 120}, {4800, 240}, {7, 1}, {1, 1}};
  for (const auto& [lead, chunk] : cases) {
    const StreamPace pace = StreamPace::ForLead(lead, kRate);
    EXPECT_EQ(pace.lead, lead);
    EXPECT_EQ(pace.chunk, chunk) << "lead " << lead;
  }
}

// A second of a stream whose thread wakes each time `late_ns` after the
// chunk was due, in the stream's own time: one chunk a wake, the buffer
// never over full (the write would block a wake longer) and never emptier
// than the lead less a chunk less the lateness.
TEST(StreamPaceTest, OneChunkAWakeWithinTheLead) {
  const StreamPace pace = StreamPace::ForLead(960, kRate);
  for (const std::int64_t late_ns : {0, 1, 20'000, 900'000, 4'000'000}) {
    SCOPED_TRACE("late by " + std::to_string(late_ns) + " ns");
    const StreamTime time{kTick[0] + kToneDelayNs, kRate};
    const std::int64_t late_frames = (late_ns * kRate + 999'999'999) / 1'000'000'000;
    std::int64_t now = kTick[0];
    std::int64_t written = 0;
    int wakes = 0;
    std::int64_t least_held = pace.lead;
    std::int64_t most_held = 0;
    while (written < kRate) {
      const std::int64_t wait_ns = pace.NsUntilDue(time, written, now);
      if (wait_ns > 0) {
        now += wait_ns + late_ns;
        ++wakes;
        continue;
      }
      // The device starts once its buffer is full, at frame 0's instant.
      const std::int64_t played = std::max(std::int64_t{0}, time.FrameAt(now));
      if (played > 0) least_held = std::min(least_held, written - played);
      written += pace.chunk;
      most_held = std::max(most_held, written - played);
    }
    EXPECT_EQ(wakes, kRate / pace.chunk);
    EXPECT_LE(most_held, pace.lead);
    EXPECT_GE(least_held, pace.lead - pace.chunk - late_frames - 1);
  }
}

}  // namespace
