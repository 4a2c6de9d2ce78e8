// SPDX-License-Identifier: MIT
#include "platform/sound/tone_timeline.h"

#include <algorithm>

namespace platform::sound {

namespace {

// Orders waiting tone changes and converts between clock instants and stream frames, so that a
// writer can cut its output into spans of one tone. NextSpan joins the two halves: it takes due
// changes from the queue and ends the span at the frame of the next.
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Division rounding towards minus infinity, for instants before the origin.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // C++ division truncates towards zero: -1 / 48000 is 0, where the floor is -1.
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

void ToneQueue::Add(ToneChange change, std::int64_t now_ns) {
  // Never later than now, yet never before the previous change; the second rule wins, which keeps
  // the queue in order.
  change.at_ns = std::max(std::min(change.at_ns, now_ns), last_at_ns_);
  last_at_ns_ = change.at_ns;
  if (changes_.size() >= kMaxWaiting) changes_.pop_front();
  changes_.push_back(change);
}

// The queue must not be empty. A hold-back ends only with a silence that leaves nothing waiting,
// so a run keeps one offset throughout.
ToneChange ToneQueue::Pop() {
  const ToneChange change = changes_.front();
  changes_.pop_front();
  if (change.frequency_hz <= 0 && changes_.empty()) held_back_ns_ = 0;
  return change;
}

// Whole seconds and the rest apart, so that the products stay far within
// 64 bits for any instant of the monotonic clock.
std::int64_t StreamTime::FrameAt(std::int64_t instant_ns) const {
  const std::int64_t elapsed = instant_ns - origin_ns;
  const std::int64_t seconds = FloorDiv(elapsed, kNsPerSecond);
  const std::int64_t rest_ns = elapsed - seconds * kNsPerSecond;
  // Rounds to the nearest frame.
  return seconds * rate_hz + (rest_ns * rate_hz + kNsPerSecond / 2) / kNsPerSecond;
}

std::int64_t StreamTime::StartNs(std::int64_t frame) const {
  const std::int64_t seconds = FloorDiv(frame, rate_hz);
  const std::int64_t rest_frames = frame - seconds * rate_hz;
  // Rounds up: at 48000 Hz frame 1 starts at 20834 ns, not 20833.
  return origin_ns + seconds * kNsPerSecond + (rest_frames * kNsPerSecond + rate_hz - 1) / rate_hz;
}

void StreamTime::Align(std::int64_t frame, std::int64_t instant_ns) {
  origin_ns += instant_ns - StartNs(frame);
}

StreamPace StreamPace::ForLead(std::int64_t lead_frames, int rate_hz) {
  return {lead_frames, std::clamp(lead_frames / 4, std::int64_t{1}, MaxChunkFrames(rate_hz))};
}

std::int64_t StreamPace::NsUntilDue(const StreamTime& time, std::int64_t written,
                                    std::int64_t now_ns) const {
  // Due once writing a chunk would leave no more than the lead ahead of the clock; 0 when overdue.
  return std::max(std::int64_t{0}, time.StartNs(written + chunk - lead) - now_ns);
}

ToneSpan NextSpan(ToneQueue& queue, int sounding_hz, const StreamTime& time, std::int64_t from,
                  std::int64_t to) {
  // Of several changes due by `from`, the last one sounds.
  while (!queue.Empty() && time.FrameAt(queue.FrontHeardNs()) <= from) {
    sounding_hz = queue.Pop().frequency_hz;
  }
  std::int64_t end = to;
  if (!queue.Empty()) end = std::min(end, time.FrameAt(queue.FrontHeardNs()));
  return {end - from, sounding_hz};
}

}  // namespace platform::sound
