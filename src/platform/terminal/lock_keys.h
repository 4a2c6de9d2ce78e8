// Where the Caps Lock and Num Lock states come from. A terminal does not
// report them, so the best source the session has is chosen: the kitty
// keyboard protocol (every key carries them), the Linux console's keyboard
// flags, the X server's indicators, the keyboard LEDs in sysfs; or none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::terminal {

enum class LockSource : std::uint8_t { kKittyKeys, kVirtualConsole, kX11, kKeyboardLeds, kNone };

struct LockSourceOffer {
  bool kitty_keys = false;       // the terminal speaks the kitty keyboard protocol
  bool virtual_console = false;  // KDGKBLED works on the terminal
  bool x11_display = false;      // DISPLAY is set and libX11 answers
  bool keyboard_leds = false;    // /sys/class/leds has lock LEDs
  bool ssh_session = false;      // the keyboard is not this machine's
};

// The best source on offer. Over SSH the local X server and the LEDs belong
// to someone else's keyboard and are never used.
LockSource ChooseLockSource(const LockSourceOffer& offer);

// Reads the lock states fresh from the system sources; the kitty source is
// fed by the key decoder instead, through SetFromKeys.
class LockKeyReader {
 public:
  explicit LockKeyReader(int tty_fd);
  LockKeyReader(const LockKeyReader&) = delete;
  LockKeyReader& operator=(const LockKeyReader&) = delete;
  ~LockKeyReader();

  // Probes what the system offers (not the kitty protocol) and chooses.
  void ProbeSystemSources(bool ssh_session);
  // The terminal answered the kitty query: from now on the keys tell.
  void UseKittyKeys();
  void SetFromKeys(bool caps_lock, bool num_lock);
  LockSource Source() const { return source_; }

  // The keyboard status byte: Caps Lock 64, Num Lock 32.
  std::uint8_t StatusByte();

 private:
  struct X11;
  bool ReadVirtualConsole(std::uint8_t& status) const;
  std::uint8_t ReadLeds() const;

  int tty_fd_ = -1;
  LockSource source_ = LockSource::kNone;
  LockSourceOffer offer_;
  std::uint8_t kitty_status_ = 0;
  std::unique_ptr<X11> x11_;
  std::vector<std::string> caps_led_files_;
  std::vector<std::string> num_led_files_;
};

}  // namespace platform::terminal
