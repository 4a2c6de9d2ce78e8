// SPDX-License-Identifier: MIT
// The lower level of the console: what a device must provide so that the
// 80x25 text screen, the keyboard, the clocks and the speaker work.
//
// The console owns the screen model (TextScreen) and changes it; a device only
// shows it when asked to present. Everything else here is read from or sent to
// the device. Device failures come back as data, never as exceptions, with one
// exception: when the terminal is gone for good (it closed, or a test's key
// script ran out) a key wait or a presentation ends the run by throwing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// One cell of the text buffer: a code page 437 character and an attribute
// byte (background * 16 + foreground).
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { kUnderline, kHalfBlock };

// What the screen shows: the cells, and where and how the cursor is shown.
// Rows and columns count from 1; cursor_column may be 81, the state past the
// last column, which shows the cursor on column 80.
struct TextScreen {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells{};
  int cursor_row = 1;
  int cursor_column = 1;
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::kUnderline;
  // The focus: the cell the user's attention is on while the cursor is
  // hidden (the highlighted item, the question asked), named by the part
  // that asks. A device that has a cursor of its own leaves it resting
  // there, hidden, for a screen reader that reads at the cursor. Row 0:
  // none named. A shown cursor is the focus itself.
  int focus_row = 0;
  int focus_column = 0;
  // A stretch of one row that is one unit to a reader (the menu's clock): a
  // device shows it whole whenever any cell of it changes, so that the
  // change reads as the whole text, not as the one digit that moved.
  // Length 0: none.
  int whole_span_row = 0;
  int whole_span_column = 0;
  int whole_span_length = 0;
  // Counts the new screens begun (the screen cleared, a text mode set). A
  // frame that shows a new screen leaves a hidden cursor where its drawing
  // ends, in screen order: a terminal's screen reader takes a screen of
  // output after a key such as Escape as the program's only when it ends
  // at the cursor (Orca does). The focus counts from the next frame on.
  unsigned screens_begun = 0;

  Cell& At(int row, int column) { return cells[Index(row)][Index(column)]; }
  const Cell& At(int row, int column) const { return cells[Index(row)][Index(column)]; }

 private:
  static std::size_t Index(int from_one) { return static_cast<std::size_t>(from_one - 1); }
};

enum class DisplayKind : std::uint8_t { kMonochrome, kEnhancedColor, kPlainColor };

// A key as the PC keyboard buffer holds it: an ordinary key has a character
// 1-255 and scan 0; an extended key has character 0 and its scan code.
// Ctrl-Break is character 0 with scan 0.
struct PcKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  // A character that came as text (typed or pasted as a character, not
  // sent by a key) whose code is a control code, as the heart's 3: it
  // stands for its glyph and never acts as the key of that code (Ctrl-C).
  bool glyph = false;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// The time of day as the system clock gives it.
struct ClockReading {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
  friend bool operator==(const ClockReading&, const ClockReading&) = default;
};

// What a key wait may also return for, besides a key.
enum class WakeOn : std::uint8_t {
  kKeyOnly,
  kKeyOrMinuteChange,  // the menu's clock must follow the minutes
};

// Thrown by a device operation when the device can no longer be used: no
// key can ever arrive again, or the screen has gone away. It carries the
// exit status the run ends with.
struct DeviceGone {
  int exit_status = 1;
};

// Bits of the keyboard status byte.
inline constexpr std::uint8_t kCapsLockBit = 64;
inline constexpr std::uint8_t kNumLockBit = 32;

// Clock ticks of the PC timer: 1193182 / 65536 per second.
inline constexpr std::int64_t kTimerHz = 1193182;
inline constexpr std::int64_t kTimerCountsPerTick = 65536;

class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  virtual ~Device() = default;

  // --- Screen ---
  virtual DisplayKind GetDisplayKind() { return DisplayKind::kEnhancedColor; }
  // Waits for a horizontal retrace; only a plain colour adapter needs it.
  virtual void WaitRetrace() {}
  // Shows the screen model. Called at wait points only, so that everything
  // drawn between two waits reaches the user as one frame. Throws
  // DeviceGone when the screen has gone away (the terminal closed).
  virtual void Present(const TextScreen& /*screen*/) {}

  // --- Keyboard ---
  // Takes the next key from the key buffer, if there is one; never waits.
  virtual std::optional<PcKey> TakeKey() { return std::nullopt; }
  // Sleeps until a key is waiting (or, with kKeyOrMinuteChange, until the
  // minute of the time of day changes, whichever comes first). The minute is
  // the one the console shows: it rounds to the nearest second, so the minute
  // changes at 59.50 seconds. Throws DeviceGone when no key can ever come.
  virtual void WaitForKey(WakeOn /*wake*/) { throw DeviceGone{}; }
  virtual std::uint8_t KeyboardStatus() { return 0; }

  // --- Time ---
  virtual ClockReading TimeOfDay() { return {}; }
  virtual std::uint8_t TickCounterLow() { return 0; }
  // Sleeps until the low byte of the tick counter differs from `seen`; the
  // caller does not check again, so a device returns only once it has.
  virtual void WaitForTickChange(std::uint8_t /*seen*/) {}

  // --- Sound ---
  virtual void ToneOn(int /*frequency_hz*/) {}
  virtual void ToneOff() {}
  virtual void Beep() {}
};

// The do-nothing device: a blank screen, no keyboard, a clock at midnight,
// silence. Every operation has a harmless default, so the console never has
// to ask whether a device is there.
class NullDevice final : public Device {};

}  // namespace platform
