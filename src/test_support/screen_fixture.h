// SPDX-License-Identifier: MIT
// Test support for the scenarios of the screen routines and what is built
// on them: the console on an in-memory device behind a recorder that keeps
// every presented frame, key scripts, and the console and the screen
// library's variables reset before each test. Links the screen library and
// the in-memory device; the fixtures of the libraries above (PrintingTest,
// ShellTest) reset theirs too.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/virtual/virtual_device.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"
#include "test_support/case_name.h"
#include "test_support/console_fixture.h"

// Passes every operation to a VirtualDevice, and keeps what each
// presentation showed and when, so that a test can tell what the user saw
// while a tone sounded or a key was awaited.
class RecordingDevice final : public platform::Device {
 public:
  struct Frame {
    std::int64_t tick = 0;
    bool tone_sounding = false;
    platform::TextScreen screen;
  };

  explicit RecordingDevice(platform::VirtualDevice& device) : device_(device) {}

  const std::vector<Frame>& Frames() const { return frames_; }
  // After the next key is taken, the keyboard status becomes `status`; each
  // call adds one more key's change.
  void ChangeStatusAfterKey(std::uint8_t status) { status_after_key_.push_back(status); }

  platform::DisplayKind GetDisplayKind() override { return device_.GetDisplayKind(); }
  void WaitRetrace() override { device_.WaitRetrace(); }
  void Present(const platform::TextScreen& screen) override {
    frames_.push_back({device_.Ticks(), device_.ToneSounding(), screen});
    device_.Present(screen);
  }
  std::optional<platform::PcKey> TakeKey() override {
    std::optional<platform::PcKey> key = device_.TakeKey();
    if (key && !status_after_key_.empty()) {
      device_.SetKeyboardStatus(status_after_key_.front());
      status_after_key_.pop_front();
    }
    return key;
  }
  void WaitForKey(platform::WakeOn wake) override { device_.WaitForKey(wake); }
  std::uint8_t KeyboardStatus() override { return device_.KeyboardStatus(); }
  platform::ClockReading TimeOfDay() override { return device_.TimeOfDay(); }
  std::uint8_t TickCounterLow() override { return device_.TickCounterLow(); }
  void WaitForTickChange(std::uint8_t seen) override { device_.WaitForTickChange(seen); }
  void ToneOn(int frequency_hz) override { device_.ToneOn(frequency_hz); }
  void ToneOff() override { device_.ToneOff(); }
  void Beep() override { device_.Beep(); }

 private:
  platform::VirtualDevice& device_;
  std::vector<Frame> frames_;
  std::deque<std::uint8_t> status_after_key_;
};

// Extended keys in the notation of ShellTest::Keys and PollKey: code 0, then
// the scan code as a character.
inline std::string PolledKey(std::uint8_t scan) {
  return {'\0', static_cast<char>(scan)};
}
inline const std::string kUpKey = PolledKey(platform::scan::kUp);
inline const std::string kDownKey = PolledKey(platform::scan::kDown);
inline const std::string kLeftKey = PolledKey(platform::scan::kLeft);
inline const std::string kHomeKey = PolledKey(platform::scan::kHome);
inline const std::string kEndKey = PolledKey(platform::scan::kEnd);
inline const std::string kF1Key = PolledKey(platform::scan::kF1);
inline const std::string kCtrlBreakKey = PolledKey(platform::scan::kCtrlBreak);

// The frequencies of recorded tones, in order.
inline std::vector<int> Frequencies(const std::vector<platform::VirtualDevice::Tone>& tones) {
  std::vector<int> frequencies;
  frequencies.reserve(tones.size());
  for (const auto& tone : tones) frequencies.push_back(tone.frequency_hz);
  return frequencies;
}

class ScreenTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Console::AttachDevice(recorder);
    ResetProgram();
    device.SetTimeOfDay({10, 30, 0, 0});
  }

  // The console and the program-wide variables of the libraries under test
  // back to their start-up values.
  virtual void ResetProgram() {
    Console::ResetToStartUp();
    ResetScreenRoutines();
    ResetGetKey();
  }

  // Adds keys in the notation PollKey returns: code 0 and a scan code's
  // character for an extended key (kUpKey), any other byte an ordinary key.
  void Keys(std::string_view keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == '\0' && i + 1 < keys.size()) {
        device.PressExtended(static_cast<std::uint8_t>(keys[++i]));
      } else {
        device.PressKey({static_cast<std::uint8_t>(keys[i]), 0});
      }
    }
  }

  // Runs `routine` until it returns (true) or the key script runs out.
  template <typename Routine>
  static bool RunUntilKeysRunOut(Routine routine) {
    try {
      routine();
    } catch (const platform::KeyScriptEnded&) {
      return false;
    }
    return true;
  }

  RecordingDevice recorder{device};
};
