// SPDX-License-Identifier: MIT
#include "shell/main_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "screen/screen_routines.h"
#include "test_support/program_facts.h"
#include "test_support/shell_fixture.h"

namespace {

namespace facts = program_facts;
using MainScreenTest = ShellTest;

// Runs the main screen on scripted keys, then checks the final screen cell by cell, the tones that
// sounded and the frames recorded on the way. Keys are queued before RunMainScreen, which gives no
// value when the script runs out with the program still waiting, and 0 when the program has ended
// itself. The parameterised suites put several key scripts through one set of checks: the chime
// switched one to three times, and a display opened and left again. The value 112 is colour 0 on
// background 7 (7 * 16 + 0), the menu's highlight.
constexpr int kReverse = 112;
constexpr int kMenuHelpRow = facts::kMenuHelpRow;
constexpr int kMenuHelpColumn = facts::kMenuHelpColumn;
const std::string kHelpLine{facts::kMenuHelpLine};
// Each tone doubles the one before, six in all; the tests compare the whole list, so order and
// number matter as well as pitch.
const std::vector<int> kMainChime = {200, 400, 800, 1600, 3200, 6400};
const std::vector<int> kClosingChime = {220, 330, 440, 660, 880, 1319, 1760};
const std::string kChooseChime = facts::Choose(facts::kChimeItem);
const std::string kChooseQuit = facts::Choose(facts::kQuitItem);

// Takes the first list by value, so appending changes a copy and the shared constants stay as they
// are. Two main chimes give 12 tones.
std::vector<int> Concatenated(std::vector<int> first, const std::vector<int>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The selector writes its help line after the items, so finding the line's 58 characters means the
// whole menu has been drawn.
bool ShowsMenu(const platform::TextScreen& screen) {
  return test_support::ScreenText(screen, kMenuHelpRow, kMenuHelpColumn, 58) == kHelpLine;
}

TEST_F(MainScreenTest, FirstScreenLayoutCellByCell) {
  EXPECT_EQ(RunMainScreen(), std::nullopt);

  // The title box: rows 1-4, columns 1-79, single line, yellow.
  EXPECT_EQ(TextAt(1, 1, 79), "\xda" + std::string(77, '\xc4') + "\xbf");
  // A corner, 77 line characters and a corner fill the 79 columns.
  EXPECT_EQ(TextAt(4, 1, 79), "\xc0" + std::string(77, '\xc4') + "\xd9");
  EXPECT_TRUE(SpanHasAttribute(1, 1, 79, 14));
  EXPECT_TRUE(SpanHasAttribute(4, 1, 79, 14));
  for (const int row : {2, 3}) {
    for (const int column : {1, 79}) {
      // Character 179 is the single vertical line of the PC character set; the loop checks both
      // sides on the two rows between the corners.
      EXPECT_EQ(Console::Screen().At(row, column).character, 179) << row << "," << column;
      EXPECT_EQ(AttributeAt(row, column), 14);
    }
  }
  // The box stops at column 79, so the last column must stay blank beside it.
  for (const int row : {1, 2, 3, 4}) EXPECT_EQ(TextAt(row, 80, 1), " ") << "row " << row;

  // A span is row, column, text and attribute. The one-cell blanks pin down where a text starts
  // and ends: the 15-character heading at column 32 ends at 46, so 47 must be empty.
  std::vector<test_support::Span> spans = {
      {2, 30, " ", 7},
      {2, 31, std::string(facts::kTitle), 15},
      {2, 49, " ", 7},
      {3, 15, "by Tallowmere Software Studio - Copyright (c) 1988", 15},
      {6, 31, " ", 7},
      {6, 32, "\x10\x10 Main Menu \x11\x11", 14},
      {6, 47, " ", 7},
      {kMenuHelpRow - 1, 1, std::string(80, ' '), 7},
      {kMenuHelpRow, kMenuHelpColumn, kHelpLine, 14},
      {23, 35, " 10:30 am ", 7},
      {23, 69, std::string(11, ' '), 7},
      {25, 69, std::string(11, ' '), 7},
  };
  // Item 1 is expected in reverse because the selector starts there whatever was chosen before.
  for (int item = 1; item <= facts::kMenuItemCount; ++item) {
    spans.push_back({facts::kMenuFirstRow + item - 1, facts::kMenuColumn, facts::MenuLine(item),
                     item == 1 ? kReverse : 7});
  }
  test_support::ExpectSpans(Console::Screen(), spans);
  // Blank: above and below the heading, from the help line to the clock's
  // row, and the row after it.
  std::vector<int> blank_rows = {5, 7, 24};
  for (int row = kMenuHelpRow + 1; row <= 22; ++row) blank_rows.push_back(row);
  for (const int row : blank_rows) {
    EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
  }
  // The clock on row 23 is written with a line end, which leaves the cursor at the start of row 24
  // while the menu waits.
  EXPECT_EQ(RawCursor(), std::make_pair(24, 1));
  EXPECT_FALSE(Console::Screen().cursor_visible);
}

TEST_F(MainScreenTest, TheChimeEndsBeforeTheMenuIsDrawn) {
  RunMainScreen();

  const auto& tones = device.Tones();
  // An assertion that stops the test, since tones.front() and tones.back() below need a list that
  // is not empty.
  ASSERT_EQ(Frequencies(tones), kMainChime);
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].length_ticks, 1) << "tone " << i;
    if (i > 0) {
      // One-tick tones that start one tick apart leave neither gap nor overlap, so six tones take
      // six ticks.
      EXPECT_EQ(tones[i].start_tick, tones[i - 1].start_tick + 1) << "tone " << i;
    }
  }
  const std::int64_t chime_end = tones.back().start_tick + tones.back().length_ticks;

  const auto& frames = recorder.Frames();
  ASSERT_GE(frames.size(), 2u);
  // Shown while the chime waits for its first tick: the header, no menu yet.
  EXPECT_EQ(test_support::ScreenText(frames.front().screen, 2, 31, 18), facts::kTitle);
  EXPECT_FALSE(ShowsMenu(frames.front().screen));
  EXPECT_LE(frames.front().tick, tones.front().start_tick);
  for (const auto& frame : frames) {
    // Frames without the menu are passed over, so this loop would also succeed if the menu were
    // missing throughout; the check on the last frame after it rules that out.
    if (!ShowsMenu(frame.screen)) continue;
    EXPECT_FALSE(frame.tone_sounding);
    EXPECT_GE(frame.tick, chime_end);
  }
  EXPECT_TRUE(ShowsMenu(frames.back().screen));
  EXPECT_FALSE(device.ToneSounding());
}

struct ToggleCase {
  std::string name;
  std::string keys;
  // The frequencies expected over the whole run, the first screen's chime included.
  std::vector<int> tones;
  bool indicator;
  friend void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }
};

class ChimeToggleTest : public ShellTest, public testing::WithParamInterface<ToggleCase> {};

// The script ends after the last toggle, so what is checked is the menu waiting on the rebuilt
// screen.
TEST_P(ChimeToggleTest, RebuildsTheScreenWithTheNewState) {
  const ToggleCase& c = GetParam();
  Keys(c.keys);
  EXPECT_EQ(RunMainScreen(), std::nullopt);
  EXPECT_EQ(Frequencies(device.Tones()), c.tones);
  EXPECT_EQ(ChimeOff, c.indicator ? kChimeSwitchedOff : 0);
  if (c.indicator) {
    // The text fills columns 69 to 79; with the chime on, the same 11 cells must be blank again.
    EXPECT_EQ(TextAt(23, 69, 11), " Chime OFF ");
    EXPECT_TRUE(SpanHasAttribute(23, 69, 11, kReverse));
  } else {
    EXPECT_EQ(TextAt(23, 69, 11), std::string(11, ' '));
  }
  // A fresh menu, starting on item 1 again.
  EXPECT_TRUE(SpanHasAttribute(8, 16, 41, kReverse));
  // Row 12 is item 5's line (8 + 5 - 1), which must be back in plain colours.
  EXPECT_TRUE(SpanHasAttribute(12, 16, 17, 7));
  EXPECT_EQ(TextAt(kMenuHelpRow, kMenuHelpColumn, 58), kHelpLine);
}

// The first screen sounds before a key is read, and a rebuilt screen sounds when the chime is on
// at that moment. "OffOnOff" therefore draws four screens, on, off, on, off, and is heard twice.
INSTANTIATE_TEST_SUITE_P(Toggles, ChimeToggleTest,
                         testing::Values(ToggleCase{"Off", kChooseChime, kMainChime, true},
                                         ToggleCase{"OffOn", kChooseChime + kChooseChime,
                                                    Concatenated(kMainChime, kMainChime), false},
                                         ToggleCase{"OffOnOff",
                                                    kChooseChime + kChooseChime + kChooseChime,
                                                    Concatenated(kMainChime, kMainChime), true}),
                         CaseName());

struct ReturnCase {
  std::string name;
  std::string keys;
  friend void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayReturnTest : public ShellTest, public testing::WithParamInterface<ReturnCase> {};

// Two chimes, one for the first screen and one for the return, show that the main screen was built
// again and that the display added no tones of its own.
TEST_P(DisplayReturnTest, ComesBackToAFreshMainScreenWithItsChime) {
  Keys(GetParam().keys);
  EXPECT_EQ(RunMainScreen(), std::nullopt);
  EXPECT_EQ(Frequencies(device.Tones()), Concatenated(kMainChime, kMainChime));
  EXPECT_EQ(TextAt(2, 31, 18), facts::kTitle);
  EXPECT_TRUE(SpanHasAttribute(8, 16, 41, kReverse));
  EXPECT_EQ(TextAt(kMenuHelpRow, kMenuHelpColumn, 58), kHelpLine);
  // With no key left over, the display has used up its answers and the menu is waiting for new
  // input.
  EXPECT_EQ(device.KeysLeft(), 0u);
}

// A digit just moves the highlight, so "\r" must follow it to open the display. "FourByCursor"
// reaches item 4 with three Down keys from item 1.
INSTANTIATE_TEST_SUITE_P(
    Choices, DisplayReturnTest,
    // Each display left the shortest way: no print, then
    // Escape or Enter; the lookup with an empty answer.
    testing::Values(ReturnCase{"FiftyStates", "1\rN\x1b"}, ReturnCase{"Lookup", "2\r\r"},
                    ReturnCase{"Names", "3\rN\r"}, ReturnCase{"Statehood", "4\rN\r"},
                    ReturnCase{"FourByCursor", kDownKey + kDownKey + kDownKey + "\rN\r"}),
    CaseName());

TEST_F(MainScreenTest, QuitShowsTheCreditsThenSoundsTheClosingChimeAndEnds) {
  // The lock keys are set before the run so that the indicator row has something to show on the
  // credits screen.
  device.SetKeyboardStatus(platform::kCapsLockBit | platform::kNumLockBit);
  Keys(kChooseQuit);
  EXPECT_EQ(RunMainScreen(), 0);

  const std::vector<test_support::Span> credits = {
      {8, 24, std::string(facts::kDistributionNote), 15},
      {10, 25, "Please do not alter or modify.", 15},
      {12, 34, "Written by:", 15},
      {14, 27, "Tallowmere Software Studio", 15},
      {15, 30, "27 Quillfeather Lane", 15},
      {16, 27, "Brindlewick, Nowhere 00000", 15},
  };
  test_support::ExpectSpans(Console::Screen(), credits);
  // The rows between the credit lines must be cleared too, including those where the menu, its
  // help line and the clock stood.
  for (const int row : {5, 6, 7, 9, 11, 13, 17, 18, 19, 20, 21, 22, 23, 24}) {
    EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
  }
  // Character 218 is the box's top left corner: the credits replace the menu but keep the header.
  EXPECT_EQ(Console::Screen().At(1, 1).character, 218) << "the title box stays";
  EXPECT_EQ(TextAt(2, 31, 18), facts::kTitle);
  EXPECT_EQ(TextAt(facts::kIndicatorRow, facts::kCapsLockColumn, 11),
            std::string(facts::kCapsLockText) + " " + std::string(facts::kNumLockText));
  EXPECT_EQ(RawCursor(), std::make_pair(23, 1));

  EXPECT_EQ(Frequencies(device.Tones()), Concatenated(kMainChime, kClosingChime));
  // The closing chime follows the main one in the list, so its first tone is at index 6.
  const auto closing_start = device.Tones()[kMainChime.size()].start_tick;
  const auto& frames = recorder.Frames();
  // Finds the first frame with the credits, as later frames show them as well and would say
  // nothing about the order.
  const auto credits_shown = std::find_if(frames.begin(), frames.end(), [](const auto& frame) {
    return test_support::ScreenText(frame.screen, 12, 34, 11) == "Written by:";
  });
  // Stops the test when no such frame exists, because the end iterator must not be dereferenced
  // below.
  ASSERT_NE(credits_shown, frames.end());
  EXPECT_LE(credits_shown->tick, closing_start) << "the credits are drawn before the chime";
  EXPECT_FALSE(credits_shown->tone_sounding);
}

// The toggle rebuilds the screen silently and the same setting then mutes the closing chime, so
// six tones remain from the whole run.
TEST_F(MainScreenTest, QuitWithTheChimeOffEndsSilently) {
  Keys(kChooseChime + kChooseQuit);
  EXPECT_EQ(RunMainScreen(), 0);
  EXPECT_EQ(Frequencies(device.Tones()), kMainChime) << "only the first screen's chime";
  EXPECT_EQ(TextAt(12, 34, 11), "Written by:");
  EXPECT_EQ(RawCursor(), std::make_pair(23, 1));
}

}  // namespace
