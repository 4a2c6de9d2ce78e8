// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/pc_keys.h"
#include "test_support/console_fixture.h"

namespace {

using KeyboardClockTest = ConsoleTest;

using platform::scan::kDown;
using platform::scan::kUp;

// Feeds scripted keys, pauses, clock readings and status bytes to a virtual device and checks what
// the key reads, the clock text and the lock keys make of them. Keys leave the queue in the order
// they were scripted, whichever read takes them. PollKey returns at once, while the waiting calls
// first present a changed screen and then let device time run on to the next event.
TEST_F(KeyboardClockTest, PollKeyGivesAnExtendedKeyAsTwoCharacters) {
  device.PressExtended(kUp);
  EXPECT_EQ(Console::PollKey(), (std::string{'\0', static_cast<char>(kUp)}));
  EXPECT_EQ(Console::PollKey(), "");
}

TEST_F(KeyboardClockTest, PollKeyGivesCtrlBreakAsTwoZeros) {
  device.PressCtrlBreak();
  // The explicit length keeps both zeros; built from the literal alone the string would be empty,
  // which is PollKey's answer for no key.
  EXPECT_EQ(Console::PollKey(), std::string("\0\0", 2));
}

TEST_F(KeyboardClockTest, ReadKeyCharDropsTheScanCode) {
  device.PressExtended(kUp);
  EXPECT_EQ(Console::ReadKeyChar(), std::string(1, '\0'));
  // A scan code left behind would be returned here as a second character. With the script used up,
  // the read has to wait and throws.
  EXPECT_THROW(Console::ReadKeyChar(), platform::KeyScriptEnded) << "the next read waits";
}

TEST_F(KeyboardClockTest, TypeaheadArrivesInOrder) {
  device.Type("1\r");
  device.PressExtended(kDown);
  // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
  // escape.
  device.Type(
      "\x1b"
      "a");
  EXPECT_EQ(Console::PollKey(), "1");
  EXPECT_EQ(Console::ReadKeyChar(), "\r");
  EXPECT_EQ(Console::PollKey(), (std::string{'\0', static_cast<char>(kDown)}));
  EXPECT_EQ(Console::ReadKeyChar(), "\x1b");
  EXPECT_EQ(Console::PollKey(), "a");
}

TEST_F(KeyboardClockTest, ReadKeyCharWaitsForALateKeyAndShowsTheScreenFirst) {
  device.Pause(500);
  device.Type("y");
  Console::MoveCursor(2, 2);
  Console::WriteText("drawn before the wait");
  EXPECT_EQ(Console::PollKey(), "") << "the key has not arrived yet";
  EXPECT_EQ(device.PresentCount(), 0) << "a poll is no wait";
  EXPECT_EQ(Console::ReadKeyChar(), "y");
  // The poll took no time, so the whole 500 ms pause passed inside ReadKeyChar.
  EXPECT_EQ(device.ElapsedMicroseconds(), 500'000);
  EXPECT_EQ(device.PresentCount(), 1);
  EXPECT_EQ(device.LastPresented().At(2, 2).character, 'd');
}

TEST_F(KeyboardClockTest, AnUnchangedScreenIsNotPresentedAgain) {
  device.Pause(10);
  device.Type("a");
  device.Pause(10);
  device.Type("b");
  // Both reads have to wait for their key, but only the first finds a screen that has not been
  // presented yet.
  Console::ReadKeyChar();
  Console::ReadKeyChar();
  EXPECT_EQ(device.PresentCount(), 1);
}

TEST_F(KeyboardClockTest, TimeOfDayRoundsTheHundredthsWithCarry) {
  // From 50 hundredths on the second rounds up, and the carry may run through minutes and hours:
  // 23:59:59.60 becomes 86400 seconds, which wraps to 0.
  const std::pair<platform::ClockReading, const char*> cases[] = {
      {{13, 5, 59, 50}, "13:06:00"}, {{23, 59, 59, 60}, "00:00:00"},
      {{9, 7, 3, 20}, "09:07:03"},   {{23, 59, 59, 49}, "23:59:59"},
      {{0, 0, 0, 0}, "00:00:00"},    {{12, 59, 59, 99}, "13:00:00"},
  };
  for (const auto& [reading, text] : cases) {
    device.SetTimeOfDay(reading);
    EXPECT_EQ(Console::TimeOfDay(), text);
  }
}

TEST_F(KeyboardClockTest, WaitForKeyOrMinuteChangeWakesWhenTheShownMinuteTurns) {
  device.SetTimeOfDay({10, 15, 20, 0});
  device.Pause(120'000);
  device.Type("x");
  Console::WaitForKeyOrMinuteChange();
  EXPECT_EQ(Console::TimeOfDay(), "10:16:00");
  // From 10:15:20 it takes 39.5 seconds to reach 10:15:59.50, which already reads as 10:16:00. The
  // next turn comes at 99.5 seconds, and the key at 120 ends the third wait before another.
  EXPECT_EQ(device.ElapsedMicroseconds(), 39'500'000) << "the shown minute turns at 59.50";
  EXPECT_EQ(Console::PollKey(), "");
  Console::WaitForKeyOrMinuteChange();
  EXPECT_EQ(Console::TimeOfDay(), "10:17:00");
  Console::WaitForKeyOrMinuteChange();
  EXPECT_EQ(Console::PollKey(), "x");
  EXPECT_EQ(device.ElapsedMicroseconds(), 120'000'000);
}

TEST_F(KeyboardClockTest, LockKeyStatesReadTheStatusByteFreshEachTime) {
  // Bit 64 is Caps Lock and bit 32 Num Lock; 0x9F sets every other bit and must report neither.
  const std::pair<std::uint8_t, Console::LockKeys> cases[] = {
      {0, {false, false}}, {64, {true, false}},    {32, {false, true}},
      {96, {true, true}},  {0x9F, {false, false}}, {0xFF, {true, true}},
  };
  for (const auto& [status, locks] : cases) {
    device.SetKeyboardStatus(status);
    EXPECT_EQ(Console::LockKeyStates(), locks) << "status " << int{status};
  }
}

TEST(NullDeviceTest, ConsoleWorksWithoutADevice) {
  Console::AttachNullDevice();
  // No fixture prepares this test, so it resets the console state itself.
  Console::ResetToStartUp();
  Console::WriteText("no device");
  EXPECT_EQ(Console::PollKey(), "");
  Console::PlaySound(9);
  EXPECT_EQ(Console::TimeOfDay(), "00:00:00");
  // Polling, sound and clock have an answer without a device, but a read that must wait could
  // never end, so it throws.
  EXPECT_THROW(Console::ReadKeyChar(), platform::DeviceGone);
}

}  // namespace
