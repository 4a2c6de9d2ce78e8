// SPDX-License-Identifier: MIT
// The real device: the 80x25 screen, the keyboard, the clocks and the lock
// keys on a POSIX terminal, with the speaker it is given.
//
// Every wait sleeps in poll(): on the terminal, on the session's events
// (resize, resume) and, where asked, on a timer for the next change of the
// shown minute. Nothing here spins.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/speaker.h"
#include "platform/terminal/clock_source.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/lock_keys.h"
#include "platform/terminal/minute_timer.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_session.h"

namespace platform::terminal {

// What the device reads from the environment at start.
struct TerminalEnvironment {
  const char* term = nullptr;
  const char* colorterm = nullptr;
  const char* no_color = nullptr;
  const char* tmux = nullptr;    // TMUX
  const char* sty = nullptr;     // STY
  const char* mlterm = nullptr;  // MLTERM
  bool ssh_session = false;
  // The locale's character set (nl_langinfo(CODESET)), which only a program
  // that has set its locale from the environment can tell; UTF-8 otherwise.
  std::string codeset = "UTF-8";

  static TerminalEnvironment FromProcess();
};

class TerminalDevice final : public Device {
 public:
  struct OpenResult {
    std::unique_ptr<TerminalDevice> device;
    std::string error;  // one line, when there is no device
  };

  // Takes over the terminal on standard input and output. Draws nothing yet;
  // the first Present does. `x11_indicators` makes the X server's lock
  // indicators' source (empty: none).
  static OpenResult Open(const TerminalEnvironment& environment, std::unique_ptr<Speaker> speaker,
                         LockKeyReader::SourceMaker x11_indicators);
  ~TerminalDevice() override;

  enum class Ending : std::uint8_t {
    kAtOnce,         // the tone stops now (also the destructor's way)
    kAfterTheSound,  // the run ended normally: what the speaker was given is heard first
  };
  // Silences the speaker and gives the terminal back. With kAfterTheSound
  // the terminal stays the program's until the speaker has played every
  // change it was given, kMostSoundWaitNs at most; a signal meanwhile
  // silences it at once, as at any other time.
  void Close(Ending ending = Ending::kAtOnce);
  static constexpr std::int64_t kMostSoundWaitNs = 500'000'000;

  DisplayKind GetDisplayKind() override { return DisplayKind::kEnhancedColor; }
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

  LockSource LockKeySource() {
    ProbeLockKeys();
    return lock_keys_.Source();
  }

 private:
  TerminalDevice(TerminalSession session, TerminalCapabilities capabilities,
                 KeyDecoder::Options key_options, std::unique_ptr<Speaker> speaker,
                 LockKeyReader::SourceMaker x11_indicators);

  // Sleeps until input, a session event, the minute timer (when
  // `minute_fd` >= 0) or `deadline_ns` (monotonic), and handles what came.
  // Returns true when the minute timer fired.
  bool Pump(std::optional<std::int64_t> deadline_ns, int minute_fd);
  void ReadTerminal();
  void HandleInput(const std::vector<InputEvent>& events);
  void HandleSessionEvents();
  // Applies the session's events to the renderer; true when there were any.
  bool TakeSessionEvents();
  void UpdateSize();
  void WriteFrame(const TextScreen& screen);
  // Sends `bytes`, after the start's modes and query the first time.
  void Write(const std::string& bytes);
  void WriteNow(const std::string& bytes);
  [[noreturn]] void TerminalGone();

  static constexpr std::size_t kMaxQueuedKeys = 65536;

  // Finds where the lock keys' states come from, once: after the first
  // frame (the title shows none), or when they are first asked for.
  void ProbeLockKeys();

  TerminalSession session_;
  TerminalFamily family_ = TerminalFamily::kXterm;
  Renderer renderer_;
  KeyDecoder decoder_;
  LockKeyReader lock_keys_;
  TickClock ticks_;
  MinuteTimer minute_timer_;
  std::unique_ptr<Speaker> speaker_;
  std::deque<PcKey> keys_;
  std::optional<TextScreen> shown_;
  // The terminal modes the device sets for the run, each with its undo,
  // entered and sent with the first output (Write): views of sequences in
  // static storage.
  std::vector<TerminalSession::Mode> start_modes_;
  std::string start_query_;
  bool kitty_pushed_ = false;
  // The cursor's style as the terminal reported it at start (DECSCUSR's
  // number), given back at the end; without a report, the terminal's default.
  std::optional<int> users_cursor_style_;
  bool cursor_shape_reset_pushed_ = false;
  bool cursor_color_reset_pushed_ = false;
  bool resized_ = false;  // a resize signal has come
  bool closed_ = false;
  bool ssh_session_ = false;
  bool lock_keys_probed_ = false;
};

}  // namespace platform::terminal
