// SPDX-License-Identifier: MIT
// Where the Caps Lock and Num Lock states come from. A terminal does not
// report them, so the best source the session has is chosen: the kitty
// keyboard protocol (every key carries them), the Linux console's keyboard
// flags, the X server's indicators, the keyboard LEDs in sysfs; or none.
//
// The X server is another process, which may be slow to answer (libX11
// loaded from a cold disk, a loaded machine), take a connection and never
// answer (frozen, or a stale forwarding), or go away and come back. Nothing
// on the main thread ever waits for it: a thread of its own connects, trying
// again after a growing pause when the connection fails or drops, follows
// the indicators (the server's indicator events, or a reading every so
// often) and publishes the last state, which the reader takes at once. The
// indicators count from the X server's first answer; until then the
// keyboard LEDs stand in, if there are any. The thread is left to itself,
// stuck or not, and nothing waits for it, not even the end of the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::terminal {

enum class LockSource : std::uint8_t { kKittyKeys, kVirtualConsole, kX11, kKeyboardLeds, kNone };

struct LockSourceOffer {
  bool kitty_keys = false;       // the terminal speaks the kitty keyboard protocol
  bool virtual_console = false;  // KDGKBLED works on the terminal
  bool x11_display = false;      // DISPLAY is set: the X server's indicators are followed
  bool keyboard_leds = false;    // /sys/class/leds has lock LEDs
  bool ssh_session = false;      // the keyboard is not this machine's
};

// The best source on offer. Over SSH the local X server and the LEDs belong
// to someone else's keyboard and are never used.
LockSource ChooseLockSource(const LockSourceOffer& offer);

// A source of the lock states that lives in another process. Every call
// runs on the source's own thread, and may take any time or never return.
class IndicatorSource {
 public:
  IndicatorSource() = default;
  IndicatorSource(const IndicatorSource&) = delete;
  IndicatorSource& operator=(const IndicatorSource&) = delete;
  virtual ~IndicatorSource() = default;

  // Connects; false when the source is not there or cannot tell the states.
  virtual bool Connect() = 0;
  // The keyboard status byte (Caps Lock 64, Num Lock 32); nullopt when the
  // connection was lost.
  virtual std::optional<std::uint8_t> Read() = 0;
  // Sleeps until the states may have changed (the source said so, or a
  // while has passed); false when the connection was lost.
  virtual bool WaitForChange() = 0;
};

// The pauses before the X server is tried again after a connection that
// failed or dropped: the first, doubled each time up to the longest; the
// first again after a connection that lasted at least the longest.
struct LockKeyRetry {
  std::chrono::milliseconds first{100};
  std::chrono::milliseconds longest{4000};
};

// Reads the lock states fresh from the system sources; the kitty source is
// fed by the key decoder instead, through SetFromKeys.
class LockKeyReader {
 public:
  using SourceMaker = std::function<std::unique_ptr<IndicatorSource>()>;

  // `x11` makes the X server's source (x11_indicators.h, the device
  // helper's, or a stand-in for tests), once for each connection; it may
  // be empty, for no X server.
  explicit LockKeyReader(int tty_fd, SourceMaker x11, LockKeyRetry retry = {});
  LockKeyReader(const LockKeyReader&) = delete;
  LockKeyReader& operator=(const LockKeyReader&) = delete;
  ~LockKeyReader();

  // Probes what the system offers (not the kitty protocol) and chooses;
  // starts following the X server, without waiting for it.
  void ProbeSystemSources(bool ssh_session);
  // The terminal answered the kitty query: from now on the keys tell.
  void UseKittyKeys();
  void SetFromKeys(bool caps_lock, bool num_lock);
  LockSource Source() const { return source_; }

  // The keyboard status byte: Caps Lock 64, Num Lock 32. Never waits for
  // the X server: its last published state.
  std::uint8_t StatusByte();

 private:
  class Follower;
  bool ReadVirtualConsole(std::uint8_t& status) const;
  void FindLeds();
  std::uint8_t ReadLeds() const;

  int tty_fd_ = -1;
  SourceMaker make_x11_;
  LockKeyRetry retry_;
  LockSource source_ = LockSource::kNone;
  LockSourceOffer offer_;
  std::uint8_t kitty_status_ = 0;
  std::unique_ptr<Follower> x11_;
  std::vector<std::string> caps_led_files_;
  std::vector<std::string> num_led_files_;
};

}  // namespace platform::terminal
