// SPDX-License-Identifier: MIT
// When each tone change is heard. The console changes a tone right after a
// tick begins, and each change carries the instant that tick began; every
// speaker sounds it one fixed delay after that instant. How late the main
// thread makes the change, or the audio thread wakes, then moves nothing,
// and every tone lasts its whole ticks. Pure: every instant is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

namespace platform::sound {

// From a change's instant to when it is heard. It covers the sound card's
// lead (its 20 ms buffer) and leaves 60 ms for a main thread that is late
// on a busy machine; sound that far behind the picture is not noticed.
inline constexpr std::int64_t kToneDelayNs = 80'000'000;

struct ToneChange {
  int frequency_hz = 0;    // 0 or below: silence
  std::int64_t at_ns = 0;  // monotonic instant the change is made for
};

// The changes waiting to be heard, in the order of their instants.
class ToneQueue {
 public:
  // More than this many waiting means nothing takes them (a device that
  // hangs); the oldest is dropped.
  static constexpr std::size_t kMaxWaiting = 1024;

  explicit ToneQueue(std::int64_t delay_ns = kToneDelayNs) : delay_ns_(delay_ns) {}

  // Queues `change`, made at `now_ns`. An instant after now counts as now,
  // and one before the last queued change's as that one's, so the queue
  // stays in order and nothing in it waits longer than the delay (and any
  // hold-back) from now.
  void Add(ToneChange change, std::int64_t now_ns);
  bool Empty() const { return changes_.empty(); }
  std::size_t Size() const { return changes_.size(); }
  const ToneChange& Front() const { return changes_.front(); }
  // When the first waiting change is heard (not when empty).
  std::int64_t FrontHeardNs() const { return changes_.front().at_ns + delay_ns_ + held_back_ns_; }
  // Hears the changes waiting, and those queued after them until a silence
  // is taken out with nothing behind it, `extra_ns` later than the delay:
  // a run of changes replayed late keeps its tones' lengths, and what
  // follows it stays behind it. Once that silence is heard, the delay alone
  // counts again.
  void HoldBack(std::int64_t extra_ns) { held_back_ns_ = extra_ns; }
  ToneChange Pop();
  void Clear() { changes_.clear(); }
  std::int64_t DelayNs() const { return delay_ns_; }
  void SetDelayNs(std::int64_t delay_ns) { delay_ns_ = delay_ns; }

 private:
  std::int64_t delay_ns_;
  std::int64_t held_back_ns_ = 0;
  std::deque<ToneChange> changes_;
  std::int64_t last_at_ns_ = std::numeric_limits<std::int64_t>::min();
};

// A stream of `rate_hz` frames whose frame 0 is heard at `origin_ns`.
struct StreamTime {
  std::int64_t origin_ns = 0;
  int rate_hz = 48000;

  // The frame whose start is nearest to `instant_ns` (negative before the
  // origin).
  std::int64_t FrameAt(std::int64_t instant_ns) const;
  // The instant at which `frame` begins, rounded up to a nanosecond.
  std::int64_t StartNs(std::int64_t frame) const;
  // Moves the origin so that `frame` begins at `instant_ns`.
  void Align(std::int64_t frame, std::int64_t instant_ns);
};

// How a stream stays one lead (the device's buffer) ahead of the frames
// heard: in chunks of a quarter of the lead, at most kMaxChunkMs, each
// written once the whole of it falls within the lead. The buffer then holds
// between three quarters of the lead and all of it, never more: a thread
// that wakes late eats into the quarter left, not into the sound, and one
// wake writes one chunk.
struct StreamPace {
  static constexpr std::int64_t kMaxChunkMs = 5;

  std::int64_t lead = 0;   // frames, above 0
  std::int64_t chunk = 0;  // frames, from 1 to `lead`

  static StreamPace ForLead(std::int64_t lead_frames, int rate_hz);
  // The most frames a chunk holds at `rate_hz`.
  static constexpr std::int64_t MaxChunkFrames(int rate_hz) { return rate_hz * kMaxChunkMs / 1000; }
  // How long from `now_ns` until the chunk from frame `written` on is due
  // (0: it is), which is as its last frame comes one lead before it is heard.
  std::int64_t NsUntilDue(const StreamTime& time, std::int64_t written, std::int64_t now_ns) const;
};

struct ToneSpan {
  std::int64_t frames = 0;
  int frequency_hz = 0;
};

// The frequency heard from frame `from` on and for how many frames before
// `to` (which is after `from`), `sounding_hz` being what sounded until
// `from`. The changes heard by frame `from` are taken out of `queue` first,
// late ones included (a change whose frame has already been rendered is
// heard at once rather than never); the span ends at the frame of the next
// waiting change, or at `to`.
ToneSpan NextSpan(ToneQueue& queue, int sounding_hz, const StreamTime& time, std::int64_t from,
                  std::int64_t to);

}  // namespace platform::sound
