// SPDX-License-Identifier: MIT
// Key reads, the time of day, the lock keys and the beep.
#include <string>

#include "console/console.h"
#include "console/console_state.h"

namespace Console {

namespace {
constexpr int kSecondsPerDay = 24 * 60 * 60;
constexpr int kRoundUpHundredths = 50;
}  // namespace

// A control code's glyph that came as text is no key anywhere a single key is
// read (the menu, the prompts): it is taken and passed over like a letter
// nobody asked for. Only the line editor shows it.
std::string PollKey() {
  std::optional<platform::PcKey> key = detail::Device().TakeKey();
  while (key && key->glyph) key = detail::Device().TakeKey();
  if (!key) return {};
  if (key->character != 0) return std::string(1, static_cast<char>(key->character));
  return std::string{'\0', static_cast<char>(key->scan)};
}

platform::PcKey ReadKey() {
  for (;;) {
    if (const std::optional<platform::PcKey> key = detail::Device().TakeKey()) return *key;
    detail::PresentChanges();
    detail::Device().WaitForKey(platform::WakeOn::kKeyOnly);
  }
}

std::string ReadKeyChar() {
  platform::PcKey key = ReadKey();
  while (key.glyph) key = ReadKey();
  return std::string(1, static_cast<char>(key.character));
}

void WaitForKeyOrMinuteChange() {
  detail::PresentChanges();
  detail::Device().WaitForKey(platform::WakeOn::kKeyOrMinuteChange);
}

std::string TimeOfDay() {
  const platform::ClockReading now = detail::Device().TimeOfDay();
  int seconds = now.hours * 3600 + now.minutes * 60 + now.seconds;
  if (now.hundredths >= kRoundUpHundredths) ++seconds;
  seconds %= kSecondsPerDay;
  // "HH:MM:SS", written out by hand: the menu asks for it before every
  // key it waits for, and snprintf cost more than the rest of the reading.
  const int parts[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
  std::string text;
  for (const int part : parts) {
    if (!text.empty()) text += ':';
    text += static_cast<char>('0' + part / 10);
    text += static_cast<char>('0' + part % 10);
  }
  return text;
}

LockKeys LockKeyStates() {
  const std::uint8_t status = detail::Device().KeyboardStatus();
  return {(status & platform::kCapsLockBit) != 0, (status & platform::kNumLockBit) != 0};
}

void Beep() {
  detail::Device().Beep();
}

}  // namespace Console
