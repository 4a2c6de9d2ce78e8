// SPDX-License-Identifier: MIT
#include "screen/get_key.h"

#include <gtest/gtest.h>

#include "test_support/screen_fixture.h"

namespace {

using KeyPromptTest = ScreenTest;

struct GetKeyCase {
  std::string name;
  std::string keys;
  std::int16_t last_key;
  friend void PrintTo(const GetKeyCase& c, std::ostream* os) { *os << c.name; }
};

class GetKeyTest : public ScreenTest, public testing::WithParamInterface<GetKeyCase> {};

// The colour 14 on 1 and the cursor shown beforehand differ from what GetKey must leave, so the
// last two checks prove that it changed them.
TEST_P(GetKeyTest, AcceptsOnlyItsFiveKeysInEitherCase) {
  FillRowsWithLetters();
  Console::SetColor(14, 1);
  Console::MoveCursor(10, 10, 1);
  // Ignored first: digits, a blank, other letters, Up, F1, Ctrl-Break.
  Keys("7 xa" + kUpKey + kF1Key + kCtrlBreakKey + GetParam().keys);
  ASSERT_TRUE(RunUntilKeysRunOut(GetKey));
  EXPECT_EQ(LastKey, GetParam().last_key);
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(device.BeepCount(), 0) << "ignored keys make no sound";
  // Row 25 is left out because the indicators are drawn there.
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(RowText(row), std::string(80, static_cast<char>('A' + row - 1)))
        << "nothing echoed on row " << row;
  }
  EXPECT_FALSE(Console::Screen().cursor_visible);
  EXPECT_EQ(Console::CurrentAttribute(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GetKeyTest,
    testing::Values(GetKeyCase{"Enter", "\r", 13}, GetKeyCase{"Escape", "\x1b", 27},
                    GetKeyCase{"UpperY", "Y", 89}, GetKeyCase{"LowerY", "y", 89},
                    GetKeyCase{"UpperN", "N", 78}, GetKeyCase{"LowerN", "n", 78},
                    GetKeyCase{"UpperQ", "Q", 81}, GetKeyCase{"LowerQ", "q", 81}),
    CaseName());

// The glyphs of Enter's and Escape's codes that came as text are no answer.
TEST_F(KeyPromptTest, GetKeyIgnoresControlCodeGlyphsThatCameAsText) {
  // The range takes in 13 and 27, the codes of Enter and Escape. Had one of these been accepted,
  // GetKey would have returned early, with keys left over and LastKey other than N.
  for (std::uint8_t code = 1; code < 0x20; ++code)
    device.PressKey(platform::TextCharacterKey(code));
  device.PressKey(platform::TextCharacterKey(0x7F));
  Keys("n");
  ASSERT_TRUE(RunUntilKeysRunOut(GetKey));
  EXPECT_EQ(LastKey, 'N');
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_F(KeyPromptTest, GetKeyKeepsWaitingWithLastKeyZero) {
  // An old answer is planted so that the 0 at the end shows GetKey clearing it.
  LastKey = 13;
  Keys("abc" + kDownKey);
  EXPECT_FALSE(RunUntilKeysRunOut(GetKey));
  EXPECT_EQ(LastKey, 0);
}

// Each ignored key changes the lock state, and the pause after it gives the next wait time to be
// recorded. Enter ends the loop without another redraw, so two frames are expected.
TEST_F(KeyPromptTest, GetKeyRedrawsTheIndicatorsBeforeEveryWait) {
  Keys("x");
  device.Pause(100);
  Keys("z");
  device.Pause(100);
  Keys("\r");
  recorder.ChangeStatusAfterKey(platform::kCapsLockBit);
  recorder.ChangeStatusAfterKey(platform::kCapsLockBit | platform::kNumLockBit);
  ASSERT_TRUE(RunUntilKeysRunOut(GetKey));
  const auto& frames = recorder.Frames();
  ASSERT_EQ(frames.size(), 2u) << "one frame for each wait";
  // Columns 69-79: five for Caps Lock, the gap at 74, five for Num Lock.
  EXPECT_EQ(test_support::ScreenText(frames[0].screen, 25, 69, 11), " CAP       ");
  EXPECT_EQ(test_support::ScreenText(frames[1].screen, 25, 69, 11), " CAP   NUM ");
}

}  // namespace
