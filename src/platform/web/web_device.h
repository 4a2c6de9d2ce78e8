// SPDX-License-Identifier: MIT
// The device in a web browser: the screen is an xterm.js terminal on the
// page, fed the terminal renderer's bytes (24-bit colour, UTF-8); the keys
// are the bytes that terminal sends, through the terminal's key decoder;
// the lock keys are those of the page's last key event; the clocks are the
// page's. Every wait gives the browser its event loop back (page_calls.h).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/speaker.h"
#include "platform/terminal/clock_source.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace platform::web {

// The speaker on the page's Web Audio square wave. Each change is heard the
// sound's fixed delay after its instant, so that every tone lasts its ticks
// however late the program runs.
class WebSpeaker final : public Speaker {
 public:
  void ToneOn(int frequency_hz, std::int64_t at_ns) override;
  void ToneOff(std::int64_t at_ns) override;
};

class WebDevice final : public Device {
 public:
  // Sets the page's terminal up (no autowrap, cursor hidden, bracketed
  // paste); the first Present draws.
  WebDevice();

  void Present(const TextScreen& screen) override;
  std::optional<PcKey> TakeKey() override;
  void WaitForKey(WakeOn wake) override;
  std::uint8_t KeyboardStatus() override;
  ClockReading TimeOfDay() override;
  std::uint8_t TickCounterLow() override;
  void WaitForTickChange(std::uint8_t seen) override;
  void ToneOn(int frequency_hz) override;
  void ToneOff() override;
  void Beep() override;

  // The run is over: silence, and the last screen shown.
  void Finish(const TextScreen& screen);

 private:
  // Sleeps until input or `deadline_ns` (monotonic; none: until input),
  // whichever the key decoder's own deadline does not come before, and
  // handles what came. `for_key`: the program waits for the user, not for
  // its own timing.
  void Pump(std::optional<std::int64_t> deadline_ns, bool for_key);
  void ReadInput();
  void HandleInput(const std::vector<terminal::InputEvent>& events);
  void Write(const std::string& bytes);

  static constexpr std::size_t kMaxQueuedKeys = 65536;

  terminal::Renderer renderer_;
  terminal::KeyDecoder decoder_;
  terminal::TickClock ticks_;
  WebSpeaker speaker_;
  std::deque<PcKey> keys_;
};

}  // namespace platform::web
