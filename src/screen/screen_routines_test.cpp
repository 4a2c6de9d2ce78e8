// SPDX-License-Identifier: MIT
#include "screen/screen_routines.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support/program_facts.h"
#include "test_support/screen_fixture.h"

namespace {

using ScreenRoutinesTest = ScreenTest;

// Calls the centring, clearing, status-line and chime routines on the fixture's screen and device,
// then compares cells, attributes, cursor and shared variables with worked values. The routines
// take their arguments from globals such as CenterText, CenterRow and PendingSound, so a test sets
// these just before the call and also checks what is left in them afterwards. Screens are often
// filled with letters first, so that a cell written by mistake shows up. Attributes are background
// times 16 plus foreground: 112 is 0 on 7.
constexpr int kReverse = 112;
// Compared as a whole and in order, so a missing, extra or swapped tone fails; each tone is twice
// the one before.
const std::vector<int> kMainChime = {200, 400, 800, 1600, 3200, 6400};

TEST_F(ScreenRoutinesTest, CreditTextsKeepToTheirLengthLimits) {
  for (const std::string* text : {&AuthorName, &NoticeLine, &StreetLine, &CityLine}) {
    EXPECT_FALSE(text->empty());
    EXPECT_LE(text->size(), 78u) << *text;
  }
  EXPECT_EQ(TitleText, program_facts::kTitle);
  // The joining pieces take 6 characters, which leaves 71 for the two texts together, a tighter
  // limit than 78 for each alone.
  EXPECT_LE(("by " + AuthorName + " - " + NoticeLine).size(), 77u);
}

TEST_F(ScreenRoutinesTest, CenterLineWorkedValues) {
  // The column is 40 minus half the length, and a half rounds to the even neighbour. 30 characters
  // give 25; 31 give 24.5, so 24; 33 give 23.5, so 24 as well. Rounding always down or always up
  // would fail one of these.
  const std::pair<std::string, int> cases[] = {
      {"Please do not alter or modify.", 25},
      {"Press <Return> to continue", 27},
      {"Written by:", 34},
      {"\x10\x10 Main Menu \x11\x11", 32},
      {"Free to distribute without fee!", 24},
      {" States Sorted by Statehood Date ", 24},
      {"Press <Return> to continue, <ESC> to Quit", 20},
      {"", 40},
  };
  for (const auto& [text, column] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    Console::ResetToStartUp();
    // A position that no case would produce, so that an untouched cursor can be told from one that
    // was moved.
    Console::MoveCursor(7, 9);
    const platform::TextScreen before = Console::Screen();

    CenterText = text;
    // Row 0 asks for the column alone.
    CenterRow = 0;
    CenterLine();
    EXPECT_EQ(CenterColumn, column);
    EXPECT_EQ(Console::Screen().cells, before.cells) << "no row: nothing is written";
    EXPECT_EQ(RawCursor(), std::make_pair(7, 9));

    CenterRow = 12;
    CenterLine();
    EXPECT_EQ(CenterColumn, column);
    // The row is used up by the call, so a caller has to set it again before the next line.
    EXPECT_EQ(CenterRow, 0);
    EXPECT_EQ(TextAt(12, column, static_cast<int>(text.size())), text);
    EXPECT_EQ(TextAt(12, 1, column - 1), std::string(static_cast<std::size_t>(column - 1), ' '));
    EXPECT_EQ(RawCursor(), std::make_pair(13, 1)) << "followed by a line end";
  }
}

// 80 characters give 40 - 40 = 0, which is no screen column, so the text is written from column 1
// and fills the row. The single line end then leads to row 13, not 14.
TEST_F(ScreenRoutinesTest, CenterLineStartsATextTooLongToCentreInColumnOne) {
  const std::string text(80, 'w');
  CenterText = text;
  CenterRow = 12;
  CenterLine();
  EXPECT_EQ(CenterColumn, 0);
  EXPECT_EQ(RowText(12), text);
  EXPECT_EQ(RawCursor(), std::make_pair(13, 1));
}

TEST_F(ScreenRoutinesTest, ClearWorkAreaBlanksRowsFiveToTwentyFourOnly) {
  FillRowsWithLetters();
  Console::SetColor(14, 1);
  Console::MoveCursor(3, 7);
  // Focus and whole span both lie on row 23, inside the area to be cleared, so the clearing has to
  // drop them.
  Console::SetFocus(23, 28);
  Console::SetWholeSpan(23, 35, 9);
  ClearWorkArea();
  EXPECT_EQ(Console::Screen().focus_row, 0) << "what the focus was on is gone";
  EXPECT_EQ(Console::Screen().whole_span_length, 0);
  for (int row = 1; row <= 25; ++row) {
    const bool work_area = row >= 5 && row <= 24;
    // Row 1 holds A, so rows 4 and 25 must still show D and Y, the nearest letters outside the
    // cleared area.
    const std::string expected(80, work_area ? ' ' : static_cast<char>('A' + row - 1));
    EXPECT_EQ(RowText(row), expected) << "row " << row;
    EXPECT_TRUE(SpanHasAttribute(row, 1, 80, 7)) << "row " << row;
  }
  // Unlike ClearLine, this routine does not bring back the colour set before it.
  EXPECT_EQ(Console::CurrentAttribute(), 7);
  EXPECT_EQ(RawCursor(), std::make_pair(5, 1));
}

TEST_F(ScreenRoutinesTest, ClearLineBlanksTheRowInNormalColorAndKeepsTheColour) {
  FillRowsWithLetters();
  Console::SetColor(14, 1);
  CenterRow = 23;
  ClearLine();
  EXPECT_TRUE(RowIsBlank(23));
  EXPECT_TRUE(SpanHasAttribute(23, 1, 80, 7));
  EXPECT_EQ(RowText(22), std::string(80, 'V'));
  EXPECT_EQ(RowText(24), std::string(80, 'X'));
  EXPECT_EQ(RawCursor(), std::make_pair(23, 1));
  // 14 on 1 is 1 * 16 + 14 = 0x1E: the row is blanked in colour 7, then the caller's colour
  // returns.
  EXPECT_EQ(Console::CurrentAttribute(), 0x1E);
  EXPECT_EQ(CenterRow, 0);

  const platform::TextScreen before = Console::Screen();
  // Relies on the first call having left CenterRow at 0.
  ClearLine();
  EXPECT_EQ(Console::Screen().cells, before.cells) << "without a row nothing is blanked";
}

TEST_F(ScreenRoutinesTest, ShowStatusLineDrawsBothIndicatorsAndPutsTheCursorBack) {
  struct Case {
    std::uint8_t status;
    const char* caps;
    int caps_attribute;
    const char* num;
    int num_attribute;
  };
  // The 0xFF case sets the other status bits too, which must not change what is drawn.
  const Case cases[] = {
      {0, "     ", 7, "     ", 7},
      {platform::kCapsLockBit, " CAP ", kReverse, "     ", 7},
      {platform::kNumLockBit, "     ", 7, " NUM ", kReverse},
      {platform::kCapsLockBit | platform::kNumLockBit, " CAP ", kReverse, " NUM ", kReverse},
      {0xFF, " CAP ", kReverse, " NUM ", kReverse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    // Refilled for each case, so that an indicator left by the case before cannot satisfy the
    // checks.
    FillRowsWithLetters();
    device.SetKeyboardStatus(c.status);
    Console::SetColor(14, 1);
    Console::MoveCursor(10, 33);
    ShowStatusLine();
    EXPECT_EQ(TextAt(25, 69, 5), c.caps);
    EXPECT_TRUE(SpanHasAttribute(25, 69, 5, c.caps_attribute));
    EXPECT_EQ(TextAt(25, 75, 5), c.num);
    EXPECT_TRUE(SpanHasAttribute(25, 75, 5, c.num_attribute));
    EXPECT_EQ(TextAt(25, 74, 1), "Y") << "column 74 is never written";
    EXPECT_EQ(TextAt(25, 80, 1), "Y") << "column 80 is never written";
    EXPECT_EQ(RawCursor(), std::make_pair(10, 33));
    // The cursor is put back but the colour is not: it was 14 on 1 before the call.
    EXPECT_EQ(Console::CurrentAttribute(), 7);
  }
}

TEST_F(ScreenRoutinesTest, ShowStatusLineRestoresTheCursorAsItsReadersReportIt) {
  Console::MoveCursor(10, 1);
  Console::WriteText(std::string(80, 'z'));
  // After a full row the raw cursor waits in column 81; its readers report that as row 11, column
  // 1, and this is the position restored.
  ASSERT_EQ(RawCursor(), std::make_pair(10, 81));
  ShowStatusLine();
  EXPECT_EQ(RawCursor(), std::make_pair(11, 1));
}

TEST_F(ScreenRoutinesTest, RequestChimePlaysAndUsesUpTheRequestOnlyWhileTheChimeIsOn) {
  struct Case {
    std::int16_t chime_off;
    std::int16_t pending;
    std::vector<int> tones;
    std::int16_t pending_after;
    std::int64_t most_ticks;
  };
  // Sound 12 plays nothing here yet is still used up, while a switched-off chime leaves a pending
  // 9 in place. The last number is an upper limit on the ticks taken, not an exact duration.
  const Case cases[] = {
      {0, 0, {}, 0, 1},
      {0, 9, kMainChime, 0, 7},
      {0, 12, {}, 0, 1},
      {kChimeSwitchedOff, 9, {}, 9, 0},
      {kChimeSwitchedOff, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chime off " << c.chime_off << ", sound " << c.pending);
    // The device's tone list grows through all the cases, so the tones of one case are those added
    // after this count.
    const std::size_t tones_before = device.Tones().size();
    const std::int64_t ticks_before = device.Ticks();
    const std::int64_t time_before_us = device.ElapsedMicroseconds();
    ChimeOff = c.chime_off;
    PendingSound = c.pending;
    RequestChime();
    const std::vector<platform::VirtualDevice::Tone> played(
        device.Tones().begin() + static_cast<std::ptrdiff_t>(tones_before), device.Tones().end());
    EXPECT_EQ(Frequencies(played), c.tones);
    EXPECT_EQ(PendingSound, c.pending_after);
    EXPECT_LE(device.Ticks() - ticks_before, c.most_ticks);
    if (c.chime_off != 0) {
      EXPECT_EQ(device.ElapsedMicroseconds(), time_before_us) << "no pause at all";
    }
  }
}

}  // namespace
