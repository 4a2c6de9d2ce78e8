// SPDX-License-Identifier: MIT
// An in-memory device for tests: keys from a script, a virtual clock that
// moves only while the program waits, recorded tones and beeps, a settable
// keyboard status byte. Runs are instant and repeatable.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace platform {

// Thrown when the program waits for a key and the script has none left, so
// that a scenario ends cleanly at the caller.
struct KeyScriptEnded : DeviceGone {};

class VirtualDevice final : public Device {
 public:
  struct Tone {
    int frequency_hz = 0;
    std::int64_t start_tick = 0;
    std::int64_t length_ticks = 0;
    friend bool operator==(const Tone&, const Tone&) = default;
  };

  // --- The key script: keys arrive in the order they are added. ---
  // Each byte of `keys` is one ordinary key ("\r" is Enter, "\x1b" Escape).
  void Type(std::string_view keys);
  void PressKey(PcKey key);
  void PressExtended(std::uint8_t scan);
  void PressCtrlBreak();
  // The keys added after this arrive `ms` later than the ones before (or
  // than now, if the clock has passed them).
  void Pause(std::int64_t ms);
  std::size_t KeysLeft() const { return keys_.size(); }

  // --- The virtual clock ---
  // The time of day at this moment; the tick counter is not changed.
  void SetTimeOfDay(ClockReading reading);
  void AdvanceTime(std::int64_t microseconds);
  std::int64_t ElapsedMicroseconds() const { return now_us_; }
  // The whole tick count since the device was made.
  std::int64_t Ticks() const;

  // --- Settable status ---
  void SetKeyboardStatus(std::uint8_t status) { keyboard_status_ = status; }
  void SetDisplayKind(DisplayKind kind) { display_kind_ = kind; }

  // --- What the program did ---
  const std::vector<Tone>& Tones() const { return tones_; }
  bool ToneSounding() const { return sounding_.has_value(); }
  int BeepCount() const { return beeps_; }
  int PresentCount() const { return presents_; }
  const TextScreen& LastPresented() const { return last_presented_; }
  int RetraceWaits() const { return retrace_waits_; }

  // --- Device ---
  DisplayKind GetDisplayKind() override { return display_kind_; }
  void WaitRetrace() override { ++retrace_waits_; }
  void Present(const TextScreen& screen) override;
  std::optional<PcKey> TakeKey() override;
  void WaitForKey(WakeOn wake) override;
  std::uint8_t KeyboardStatus() override { return keyboard_status_; }
  ClockReading TimeOfDay() override;
  std::uint8_t TickCounterLow() override;
  void WaitForTickChange(std::uint8_t seen) override;
  void ToneOn(int frequency_hz) override;
  void ToneOff() override;
  void Beep() override { ++beeps_; }

 private:
  struct ScriptedKey {
    PcKey key;
    std::int64_t arrival_us = 0;
  };

  std::int64_t TimeOfDayMicroseconds() const;
  std::int64_t NextShownMinuteChange() const;
  void EndTone();

  std::deque<ScriptedKey> keys_;
  std::int64_t script_time_us_ = 0;
  std::int64_t now_us_ = 0;
  // The time of day at now_us_ == 0.
  std::int64_t day_offset_us_ = 0;
  std::uint8_t keyboard_status_ = 0;
  DisplayKind display_kind_ = DisplayKind::kEnhancedColor;
  std::vector<Tone> tones_;
  std::optional<Tone> sounding_;
  int beeps_ = 0;
  int presents_ = 0;
  int retrace_waits_ = 0;
  TextScreen last_presented_;
};

}  // namespace platform
