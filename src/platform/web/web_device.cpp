// SPDX-License-Identifier: MIT
#include "platform/web/web_device.h"

#include <algorithm>
#include <array>

#include "platform/sound/tone_timeline.h"
#include "platform/terminal/terminal_sequences.h"
#include "platform/web/page_calls.h"

namespace platform::web {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// Longer input is taken in pieces: what does not fit stays with the page, whose next wait returns
// at once because input is waiting.
constexpr std::size_t kReadChunk = 4096;

// The same clock as the page's performance.now(): emscripten's monotonic
// clock is that one.
double PageMs(std::int64_t monotonic_ns) {
  // The fraction is kept: 1'500'000 ns becomes 1.5 ms.
  return static_cast<double>(monotonic_ns) / static_cast<double>(kNsPerMs);
}

terminal::TerminalCapabilities PageTerminal() {
  terminal::TerminalCapabilities options;
  options.colors = terminal::ColorMode::kTrueColor;
  options.codeset = "UTF-8";
  return options;
}

// The console changes a tone right after a tick begins, so the change is
// made for that tick's start, however late the call comes.
std::int64_t CurrentTickStartNs(const terminal::TickClock& ticks) {
  return ticks.TickStartNs(ticks.Ticks());
}

}  // namespace

void WebSpeaker::ToneOn(int frequency_hz, std::int64_t at_ns) {
  quorlane_page_tone(frequency_hz, PageMs(at_ns + sound::kToneDelayNs));
}

// Frequency 0 is the page's silence. It gets the same delay as a tone's start, so the distance
// between the two is kept.
void WebSpeaker::ToneOff(std::int64_t at_ns) {
  quorlane_page_tone(0, PageMs(at_ns + sound::kToneDelayNs));
}

WebDevice::WebDevice() : renderer_(PageTerminal()) {
  renderer_.SetSize({kScreenColumns, kScreenRows});
  Write(std::string(terminal::ttyc::kRmam) + std::string(terminal::ttyc::kCivis) +
        std::string(terminal::ttyc::kEnbp));
}

void WebDevice::Present(const TextScreen& screen) {
  Write(renderer_.Frame(screen));
}

std::optional<PcKey> WebDevice::TakeKey() {
  // A deadline of now gives a timeout of 0, so this collects waiting input without sleeping. It is
  // not a wait for the user, hence false.
  if (keys_.empty()) Pump(terminal::MonotonicNs(), false);
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void WebDevice::WaitForKey(WakeOn wake) {
  std::optional<std::int64_t> deadline_ns;
  if (wake == WakeOn::kKeyOrMinuteChange) {
    const std::int64_t now = terminal::RealtimeNs();
    // The time left is measured on the wall clock but added to the monotonic one, which Pump
    // sleeps by. With 20 s left in the minute, the deadline is 20 s from now, even if the wall
    // clock is set meanwhile.
    deadline_ns = terminal::MonotonicNs() + (terminal::NextShownMinuteChangeNs(now) - now);
  }
  // One Pump may bring no key, as when input is incomplete or the decoder's deadline ends the
  // sleep, so the queue is checked again each time.
  while (keys_.empty()) {
    Pump(deadline_ns, true);
    // The return may leave the queue empty; the caller learns from TakeKey whether a key came.
    if (deadline_ns && terminal::MonotonicNs() >= *deadline_ns) return;
  }
}

std::uint8_t WebDevice::KeyboardStatus() {
  return static_cast<std::uint8_t>(quorlane_page_lock_bits() & (kCapsLockBit | kNumLockBit));
}

ClockReading WebDevice::TimeOfDay() {
  return terminal::TimeOfDayAt(terminal::RealtimeNs());
}

std::uint8_t WebDevice::TickCounterLow() {
  return static_cast<std::uint8_t>(ticks_.Ticks() & 0xFF);
}

// Input can end a sleep early; the loop then sleeps again for the rest of the tick, and the keys
// stay queued for TakeKey. Comparing for equality makes the step from 255 to 0 a change like any
// other.
void WebDevice::WaitForTickChange(std::uint8_t seen) {
  while (TickCounterLow() == seen) Pump(ticks_.TickStartNs(ticks_.Ticks() + 1), false);
}

void WebDevice::ToneOn(int frequency_hz) {
  speaker_.ToneOn(frequency_hz, CurrentTickStartNs(ticks_));
}

void WebDevice::ToneOff() {
  speaker_.ToneOff(CurrentTickStartNs(ticks_));
}

void WebDevice::Beep() {
  quorlane_page_beep();
}

void WebDevice::Finish(const TextScreen& screen) {
  ToneOff();
  Present(screen);
}

// Sleeps at most once and may return before the deadline with nothing queued, so callers that need
// a key or a tick loop around it.
void WebDevice::Pump(std::optional<std::int64_t> deadline_ns, bool for_key) {
  std::optional<std::int64_t> wake_ns = deadline_ns;
  if (const auto decoder_deadline_ms = decoder_.PendingDeadline()) {
    const std::int64_t decoder_ns = *decoder_deadline_ms * kNsPerMs;
    // The earlier deadline wins: with a minute change 30 s off and a decoder deadline 50 ms off,
    // the sleep is 50 ms.
    if (!wake_ns || decoder_ns < *wake_ns) wake_ns = decoder_ns;
  }
  double timeout_ms = -1;
  if (wake_ns) {
    // A deadline already past must become 0, since the page takes a negative timeout as a wait
    // without limit.
    const std::int64_t left_ns = std::max<std::int64_t>(*wake_ns - terminal::MonotonicNs(), 0);
    // Whole milliseconds, rounded up: a timer that fires early would only be
    // set again.
    const std::int64_t left_ms = (left_ns + kNsPerMs - 1) / kNsPerMs;
    timeout_ms = static_cast<double>(left_ms);
  }
  quorlane_page_wait(timeout_ms, for_key ? 1 : 0);

  // Input is read before the decoder's timeout is tried, so bytes that came during the sleep can
  // still complete what it holds.
  ReadInput();
  const std::int64_t now_ms = terminal::MonotonicNs() / kNsPerMs;
  // The deadline is asked for again because feeding the decoder may have cleared or moved it.
  if (decoder_.PendingDeadline() && *decoder_.PendingDeadline() <= now_ms) {
    std::vector<terminal::InputEvent> events;
    decoder_.Timeout(now_ms, events);
    HandleInput(events);
  }
}

void WebDevice::ReadInput() {
  std::array<char, kReadChunk> buffer{};
  const int got = quorlane_page_read_input(buffer.data(), static_cast<int>(buffer.size()));
  if (got <= 0) return;
  std::vector<terminal::InputEvent> events;
  decoder_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)),
                terminal::MonotonicNs() / kNsPerMs, events);
  HandleInput(events);
}

void WebDevice::HandleInput(const std::vector<terminal::InputEvent>& events) {
  for (const terminal::InputEvent& event : events) {
    // Events other than keys are dropped here. When the queue is full the newest keys are lost and
    // the older ones keep their order.
    if (event.kind == terminal::InputEvent::Kind::kKey && keys_.size() < kMaxQueuedKeys) {
      keys_.push_back(event.key);
    }
  }
}

void WebDevice::Write(const std::string& bytes) {
  if (bytes.empty()) return;
  quorlane_page_write(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace platform::web
