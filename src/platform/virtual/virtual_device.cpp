// SPDX-License-Identifier: MIT
#include "platform/virtual/virtual_device.h"

#include <algorithm>

namespace platform {

namespace {
// Simulates a device on a clock of its own: now_us_ holds the time in microseconds and moves by
// explicit steps or by waits that jump straight to their end. Scripted keys queue with an arrival
// time taken from script_time_us_, and TakeKey holds each one back until now_us_ reaches it. Time
// of day, ticks and tone lengths all derive from now_us_, so the same calls give the same times.
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::int64_t kMicrosecondsPerMinute = 60 * kMicrosecondsPerSecond;
constexpr std::int64_t kMicrosecondsPerDay = kMicrosecondsPerMinute * 60 * 24;
// The shown time rounds to the nearest second, so its minute turns over
// half a second before the clock's.
constexpr std::int64_t kShownMinuteLead = kMicrosecondsPerSecond / 2;
}  // namespace

void VirtualDevice::Type(std::string_view keys) {
  for (const char c : keys) PressKey({static_cast<std::uint8_t>(c), 0});
}

void VirtualDevice::PressKey(PcKey key) {
  keys_.push_back({key, script_time_us_});
}

void VirtualDevice::PressExtended(std::uint8_t scan) {
  PressKey({0, scan});
}

void VirtualDevice::PressCtrlBreak() {
  PressKey({0, 0});
}

void VirtualDevice::Pause(std::int64_t ms) {
  // Counts from the later of the two times: with the script at 2 s and the clock at 5 s, a pause
  // of 1000 ms puts the next key at 6 s.
  script_time_us_ = std::max(script_time_us_, now_us_) + ms * 1000;
}

void VirtualDevice::SetTimeOfDay(ClockReading reading) {
  const std::int64_t wanted =
      ((reading.hours * 60 + reading.minutes) * 60 + reading.seconds) * kMicrosecondsPerSecond +
      reading.hundredths * (kMicrosecondsPerSecond / 100);
  // Only the offset changes, so ticks and queued keys keep their times. The added day keeps the
  // result from going negative: 4 s wanted at 10 s gives a day less 6 s.
  day_offset_us_ =
      ((wanted - now_us_) % kMicrosecondsPerDay + kMicrosecondsPerDay) % kMicrosecondsPerDay;
}

void VirtualDevice::AdvanceTime(std::int64_t microseconds) {
  now_us_ += std::max<std::int64_t>(microseconds, 0);
}

std::int64_t VirtualDevice::Ticks() const {
  return now_us_ * kTimerHz / (kTimerCountsPerTick * kMicrosecondsPerSecond);
}

void VirtualDevice::Present(const TextScreen& screen) {
  ++presents_;
  last_presented_ = screen;
}

std::optional<PcKey> VirtualDevice::TakeKey() {
  if (keys_.empty() || keys_.front().arrival_us > now_us_) return std::nullopt;
  const PcKey key = keys_.front().key;
  keys_.pop_front();
  return key;
}

void VirtualDevice::WaitForKey(WakeOn wake) {
  // With no key left nothing could end the wait, so this throws even when a minute change would
  // also wake.
  if (keys_.empty()) throw KeyScriptEnded{};
  std::int64_t wake_at = keys_.front().arrival_us;
  if (wake == WakeOn::kKeyOrMinuteChange) wake_at = std::min(wake_at, NextShownMinuteChange());
  now_us_ = std::max(now_us_, wake_at);
}

std::int64_t VirtualDevice::TimeOfDayMicroseconds() const {
  return (day_offset_us_ + now_us_) % kMicrosecondsPerDay;
}

std::int64_t VirtualDevice::NextShownMinuteChange() const {
  const std::int64_t into_minute =
      (TimeOfDayMicroseconds() + kShownMinuteLead) % kMicrosecondsPerMinute;
  // Always ahead of now: at 12:00:59.5 into_minute is 0 and the next change is a full minute away.
  return now_us_ + (kMicrosecondsPerMinute - into_minute);
}

ClockReading VirtualDevice::TimeOfDay() {
  const std::int64_t day_us = TimeOfDayMicroseconds();
  const std::int64_t seconds = day_us / kMicrosecondsPerSecond;
  return {static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60),
          static_cast<int>(day_us % kMicrosecondsPerSecond / (kMicrosecondsPerSecond / 100))};
}

std::uint8_t VirtualDevice::TickCounterLow() {
  return static_cast<std::uint8_t>(Ticks() & 0xFF);
}

void VirtualDevice::WaitForTickChange(std::uint8_t seen) {
  if (TickCounterLow() != seen) return;
  // The first microsecond of the next tick.
  const std::int64_t next_tick = Ticks() + 1;
  const std::int64_t per_second = kTimerHz;
  // Rounds up because Ticks() rounds down: a tick starting at 10.3 µs needs 11, as 10 would still
  // read as the old tick.
  now_us_ =
      (next_tick * kTimerCountsPerTick * kMicrosecondsPerSecond + per_second - 1) / per_second;
}

void VirtualDevice::ToneOn(int frequency_hz) {
  // A tone still sounding is recorded with its length before the new one replaces it.
  EndTone();
  sounding_ = Tone{frequency_hz, Ticks(), 0};
}

void VirtualDevice::ToneOff() {
  EndTone();
}

void VirtualDevice::EndTone() {
  if (!sounding_) return;
  sounding_->length_ticks = Ticks() - sounding_->start_tick;
  tones_.push_back(*sounding_);
  sounding_.reset();
}

}  // namespace platform
