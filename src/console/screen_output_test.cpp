// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "test_support/console_fixture.h"

using Console::Ending;

namespace {

using ScreenOutputTest = ConsoleTest;

// Writing into column 80 does not wrap at once: the raw cursor rests in column 81, and the move to
// the next row is left pending until more output needs it. That is why row 1 still holds its A's
// after row 24 has been filled. The tests below that write up to the right edge build on this
// state.
TEST_F(ScreenOutputTest, EightyCharactersOnRow24LeaveTheCursorPastTheLastColumn) {
  FillRowsWithLetters();
  Console::MoveCursor(24, 1);
  Console::WriteText(std::string(80, 'x'));
  EXPECT_EQ(RawCursor(), std::make_pair(24, 81));
  EXPECT_EQ(RowText(1), std::string(80, 'A')) << "nothing scrolls yet";
  // The hardware cursor has no column 81 to show, so the pending position is reported as column
  // 80.
  EXPECT_EQ(Console::HardwareCursor().column, 80);
}

// The line end uses up the pending wrap instead of adding to it. A wrap followed by a separate
// line end would scroll twice and leave the x's on row 22 and C's on row 1.
TEST_F(ScreenOutputTest, LineEndAfterAFullRow24ScrollsOnce) {
  FillRowsWithLetters();
  Console::MoveCursor(24, 1);
  Console::WriteText(std::string(80, 'x'));
  Console::WriteLineEnd();
  EXPECT_EQ(RawCursor(), std::make_pair(24, 1));
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(RowText(23), std::string(80, 'x'));
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(RowText(25), std::string(80, 'Y')) << "row 25 never scrolls";
}

// Here the next character triggers the pending wrap: rows 1 to 24 scroll once, z goes into column
// 1 of the emptied row 24, and the cursor ends in column 2.
TEST_F(ScreenOutputTest, CharacterAfterAFullRow24ScrollsOnceAndLandsInColumn1) {
  FillRowsWithLetters();
  Console::MoveCursor(24, 1);
  Console::WriteText(std::string(80, 'x'));
  Console::WriteText("z");
  EXPECT_EQ(RawCursor(), std::make_pair(24, 2));
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(RowText(23), std::string(80, 'x'));
  EXPECT_EQ(RowText(24), "z" + std::string(79, ' '));
}

// Row 25 lies outside the scrolling area. A line end there scrolls the rows above it and puts the
// cursor on row 24, not back on row 25.
TEST_F(ScreenOutputTest, LineEndOnRow25ScrollsRows1To24AndKeepsRow25) {
  FillRowsWithLetters();
  Console::MoveCursor(25, 10);
  Console::WriteLineEnd();
  EXPECT_EQ(RawCursor(), std::make_pair(24, 1));
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(RowText(25), std::string(80, 'Y'));
}

TEST_F(ScreenOutputTest, ScrolledInRowTakesTheCurrentColour) {
  Console::SetColor(14, 1);
  Console::MoveCursor(24, 1);
  Console::WriteLineEnd();
  // An attribute is the background times 16 plus the foreground: 1 * 16 + 14 = 0x1E. Checking
  // columns 1 and 80 covers both ends of the new row.
  EXPECT_EQ(AttributeAt(24, 1), 0x1E);
  EXPECT_EQ(AttributeAt(24, 80), 0x1E);
}

TEST_F(ScreenOutputTest, EmptyTextPastTheLastColumnChangesNothing) {
  Console::MoveCursor(5, 71);
  Console::WriteText("0123456789");
  // Ten characters from column 71 fill the row exactly, 71 + 10 = 81. The rest of the test means
  // nothing without this pending wrap, so a failure stops it here.
  ASSERT_EQ(RawCursor(), std::make_pair(5, 81));
  Console::WriteText("");
  EXPECT_EQ(RawCursor(), std::make_pair(5, 81));
  Console::WriteText("", Ending::kNone);
  EXPECT_EQ(RowText(6), std::string(80, ' '));
}

TEST_F(ScreenOutputTest, FitRuleStartsATextThatDoesNotFitOnTheNextRow) {
  struct Case {
    int column;
    int length;
    std::pair<int, int> start;
  };
  const Case cases[] = {
      {75, 10, {6, 1}},   // 6 cells left, 10 needed
      {71, 10, {5, 71}},  // exactly fits
      {1, 100, {5, 1}},   // from column 1 never moves first
      {2, 100, {6, 1}},   // longer than a row: starts on a fresh row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << ", length " << c.length);
    // Clearing before each case keeps the q's of the previous one from satisfying the checks.
    Console::ClearScreen();
    Console::MoveCursor(5, static_cast<std::int16_t>(c.column));
    Console::WriteText(std::string(static_cast<std::size_t>(c.length), 'q'));
    EXPECT_EQ(Console::Screen().At(c.start.first, c.start.second).character, 'q');
    // Column 1 has no cell to its left. For a later start, a blank in that cell shows that the
    // text did not begin earlier.
    if (c.start.second > 1) {
      EXPECT_EQ(Console::Screen().At(c.start.first, c.start.second - 1).character, ' ');
    }
  }
}

// Without the fit rule the text is split at the edge: columns 75 to 80 take six characters, and
// the other four open row 6, leaving the cursor in column 5.
TEST_F(ScreenOutputTest, UnfittedTextContinuesOnTheNextRow) {
  Console::MoveCursor(5, 75);
  Console::WriteTextUnfitted("0123456789");
  EXPECT_EQ(TextAt(5, 75, 6), "012345");
  EXPECT_EQ(TextAt(6, 1, 4), "6789");
  EXPECT_EQ(RawCursor(), std::make_pair(6, 5));
}

// A target at or right of the cursor is reached with blanks on the same row. A target to the left
// ends the line first and then needs target - 1 blanks: from 40 to 38 gives 37 blanks on row 11.
// Targets below 1 count as column 1.
TEST_F(ScreenOutputTest, TabToColumn) {
  struct Case {
    int from;
    int to;
    int blanks;
    std::pair<int, int> lands;
  };
  const Case cases[] = {
      {38, 38, 0, {10, 38}},     {40, 38, 37, {11, 38}},
      {1, 38, 37, {10, 1 + 37}}, {10, 85, 4, {11, 5}},  // beyond 80: the remainder by 80
      {10, 160, 0, {11, 1}},                            // remainder 0 becomes column 1
      {10, -3, 0, {11, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tab to " << c.to << " from column " << c.from);
    // The screen is cleared in colour 7 and the tab made in 14, so the cells with attribute 14 are
    // exactly the blanks the tab wrote. Blanks cannot be told from a cleared screen by their
    // characters.
    Console::SetColor(7, 0);
    Console::ClearScreen();
    Console::SetColor(14, 0);
    Console::MoveCursor(10, static_cast<std::int16_t>(c.from));
    Console::TabToColumn(static_cast<std::int16_t>(c.to));
    EXPECT_EQ(RawCursor(), c.lands);
    int yellow_blanks = 0;
    for (int row = 10; row <= 11; ++row) {
      for (int column = 1; column <= 80; ++column) yellow_blanks += AttributeAt(row, column) == 14;
    }
    EXPECT_EQ(yellow_blanks, c.blanks);
  }
}

TEST_F(ScreenOutputTest, WriteBlanks) {
  Console::MoveCursor(25, 69);
  Console::WriteBlanks(5);
  EXPECT_EQ(RawCursor(), std::make_pair(25, 74));
  // Five blanks from column 75 fill columns 75 to 79, so the cursor stands on column 80 with no
  // wrap pending.
  Console::MoveCursor(25, 75);
  Console::WriteBlanks(5);
  EXPECT_EQ(RawCursor(), std::make_pair(25, 80));
  Console::MoveCursor(3, 20);
  // A negative count writes nothing and leaves the cursor where it was.
  Console::WriteBlanks(-4);
  EXPECT_EQ(RawCursor(), std::make_pair(3, 20));
}

// Zones are 14 columns wide and start at 1, 15, 29, 43 and 57. A cursor already on a zone start
// moves on a whole zone, 15 to 29. From 57 onward the move ends the line without writing blanks,
// as the cases from 57 and 70 show.
TEST_F(ScreenOutputTest, NextPrintZone) {
  struct Case {
    int from;
    int blanks;
    std::pair<int, int> lands;
  };
  const Case cases[] = {
      {56, 1, {7, 57}}, {15, 14, {7, 29}}, {57, 0, {8, 1}}, {1, 14, {7, 15}}, {70, 0, {8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "print zone from column " << c.from);
    Console::SetColor(7, 0);
    Console::ClearScreen();
    Console::SetColor(14, 0);
    Console::MoveCursor(7, static_cast<std::int16_t>(c.from));
    Console::WriteText("", Ending::kNextPrintZone);
    EXPECT_EQ(RawCursor(), c.lands);
    int yellow = 0;
    for (int column = 1; column <= 80; ++column) yellow += AttributeAt(7, column) == 14;
    EXPECT_EQ(yellow, c.blanks);
  }
}

// The text leaves the cursor in column 81, where both the pending wrap and the zone move call for
// a new row. Together they must make one, landing on row 8 and not row 9.
TEST_F(ScreenOutputTest, NextPrintZonePastTheLastColumnEndsTheLineOnce) {
  Console::MoveCursor(7, 71);
  Console::WriteText("0123456789", Ending::kNextPrintZone);
  EXPECT_EQ(RawCursor(), std::make_pair(8, 1));
}

TEST_F(ScreenOutputTest, ClearScreenBlanksRow25InTheCurrentColour) {
  FillRowsWithLetters();
  Console::SetColor(0, 7);
  Console::MoveCursor(12, 30);
  Console::ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(RowText(row), std::string(80, ' ')) << "row " << row;
    // Foreground 0 on background 7 gives 7 * 16 + 0 = 112.
    EXPECT_EQ(AttributeAt(row, 1), 112);
    EXPECT_EQ(AttributeAt(row, 80), 112);
  }
  EXPECT_EQ(RawCursor(), std::make_pair(1, 1));
}

TEST_F(ScreenOutputTest, CursorPositionPastTheLastColumn) {
  // Each pair is the row written to and the row then read back. A pending wrap reads as column 1
  // of the next row, but never below row 24, so rows 24 and 25 both read as 24.
  const std::pair<int, int> cases[] = {{10, 11}, {24, 24}, {25, 24}};
  for (const auto& [row, reads] : cases) {
    Console::MoveCursor(static_cast<std::int16_t>(row), 80);
    Console::WriteText("x");
    EXPECT_EQ(Console::CursorColumn(), 1) << "row " << row;
    EXPECT_EQ(Console::CursorRow(), reads) << "row " << row;
  }
  // Moving to column 80 without writing leaves no wrap pending, so the position reads back
  // unchanged.
  Console::MoveCursor(10, 80);
  EXPECT_EQ(Console::CursorColumn(), 80);
  EXPECT_EQ(Console::CursorRow(), 10);
}

TEST_F(ScreenOutputTest, ControlCodes) {
  Console::MoveCursor(5, 5);
  // The tab goes to the next stop, column 9: a is in column 5, blanks fill 6 to 8, b is in 9, and
  // the cursor ends in 10.
  Console::WriteText("a\tb");
  EXPECT_EQ(TextAt(5, 5, 6), "a   b ");
  EXPECT_EQ(Console::CursorColumn(), 10);

  Console::MoveCursor(5, 5);
  // The carriage return and the line feed each start a new row at column 1 on their own.
  Console::WriteText("1\r2\n3");
  EXPECT_EQ(Console::Screen().At(5, 5).character, '1');
  EXPECT_EQ(TextAt(6, 1, 1), "2");
  EXPECT_EQ(TextAt(7, 1, 1), "3");

  Console::MoveCursor(5, 5);
  // From (5,5), two steps right and one left give column 6, and two down give row 7, where Z is
  // written. The cursor is then in column 7, and one step up puts Y at (6,7). A hex escape runs on
  // through any hex digits, so the letter after one must not be A to F.
  Console::WriteText("\x1c\x1c\x1d\x1f\x1fZ\x1eY");
  EXPECT_EQ(Console::Screen().At(7, 6).character, 'Z');
  EXPECT_EQ(Console::Screen().At(6, 7).character, 'Y');

  // Code 0x0b sends the cursor home.
  Console::WriteText("\x0bH");
  EXPECT_EQ(Console::Screen().At(1, 1).character, 'H');

  Console::WriteText("\x07");
  EXPECT_EQ(device.BeepCount(), 1);

  Console::SetColor(0, 7);
  // Code 0x0c acts like ClearScreen: it blanks row 25 too, uses the current colour and homes the
  // cursor.
  Console::WriteText("\x0c");
  EXPECT_EQ(RowText(7), std::string(80, ' '));
  EXPECT_EQ(AttributeAt(25, 80), 112);
  EXPECT_EQ(RawCursor(), std::make_pair(1, 1));
}

TEST_F(ScreenOutputTest, EveryOtherCodeIsAGlyph) {
  std::string glyphs;
  for (int code = 0; code < 256; ++code) {
    if (code == 7 || code == 9 || code == 10 || code == 11 || code == 12 || code == 13 ||
        (code >= 28 && code <= 31)) {
      continue;
    }
    glyphs += static_cast<char>(code);
  }
  // Six single codes and the four from 28 to 31 are left out: 256 - 10 = 246. Code 0 is among
  // those kept, so the text must be written by its length and not up to a terminator.
  ASSERT_EQ(glyphs.size(), 246U);
  Console::MoveCursor(1, 1);
  Console::WriteText(glyphs);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const int row = 1 + static_cast<int>(i) / 80;
    const int column = 1 + static_cast<int>(i) % 80;
    EXPECT_EQ(Console::Screen().At(row, column).character, static_cast<std::uint8_t>(glyphs[i]))
        << "code " << static_cast<int>(static_cast<std::uint8_t>(glyphs[i]));
  }
  // 246 is three full rows and six more cells, so the cursor ends on row 4, column 7.
  EXPECT_EQ(RawCursor(), std::make_pair(4, 7));
}

TEST_F(ScreenOutputTest, ColourAppliesToNewCellsOnly) {
  Console::SetColor(14);
  Console::MoveCursor(3, 1);
  Console::WriteText("yellow");
  // An omitted foreground keeps its value, so "blue" is written in 14 on 1, or 0x1E, starting in
  // column 7 after the six letters of "yellow".
  Console::SetColor(std::nullopt, 1);
  Console::WriteText("blue");
  Console::SetColor(15, 0);
  EXPECT_EQ(AttributeAt(3, 1), 14);
  EXPECT_EQ(AttributeAt(3, 7), 0x1E);
  EXPECT_EQ(Console::CurrentAttribute(), 15);
}

TEST_F(ScreenOutputTest, MoveCursorKeepsOmittedValues) {
  Console::MoveCursor(7, 9);
  Console::MoveCursor(std::nullopt, 20);
  EXPECT_EQ(RawCursor(), std::make_pair(7, 20));
  Console::MoveCursor(12);
  EXPECT_EQ(RawCursor(), std::make_pair(12, 20));
  EXPECT_FALSE(Console::Screen().cursor_visible);
  // The third argument switches the cursor's visibility. Leaving it out, as the calls before and
  // after do, keeps the current setting.
  Console::MoveCursor(std::nullopt, std::nullopt, 1);
  EXPECT_TRUE(Console::Screen().cursor_visible);
  Console::MoveCursor(3, 3);
  EXPECT_TRUE(Console::Screen().cursor_visible);
}

TEST_F(ScreenOutputTest, OutOfRangeArgumentsAreInternalErrors) {
  EXPECT_THROW(Console::MoveCursor(26), Console::InternalError);
  EXPECT_THROW(Console::MoveCursor(0), Console::InternalError);
  EXPECT_THROW(Console::MoveCursor(1, 81), Console::InternalError);
  EXPECT_THROW(Console::MoveCursor(1, 1, 2), Console::InternalError);
  EXPECT_THROW(Console::SetColor(16), Console::InternalError);
  EXPECT_THROW(Console::SetColor(7, 8), Console::InternalError);
  EXPECT_THROW(Console::PutCell(26, 1, 'x'), Console::InternalError);
  EXPECT_THROW(Console::SetFocus(0, 1), Console::InternalError);
  EXPECT_THROW(Console::SetFocus(1, 81), Console::InternalError);
  // The span would cover columns 75 to 81, one past the edge; a length of 6 would still fit. The
  // next check shows that an empty span is refused as well.
  EXPECT_THROW(Console::SetWholeSpan(23, 75, 7), Console::InternalError);
  EXPECT_THROW(Console::SetWholeSpan(23, 35, 0), Console::InternalError);
}

// A focus moved is a change to show at the next wait, though no cell
// changed (the terminal's cursor goes there); the same focus again, or a
// whole span named, is not. A new screen has neither.
TEST_F(ScreenOutputTest, AMovedFocusIsShownAtTheNextWaitAndANewScreenForgetsIt) {
  for (const char* key : {"a", "b", "c"}) {
    device.Pause(10);
    device.Type(key);
  }
  // The first read presents the screen once. Moving the focus adds a second presentation at the
  // next read, and the third read adds none.
  Console::ReadKeyChar();
  Console::SetFocus(9, 20);
  Console::ReadKeyChar();
  EXPECT_EQ(device.PresentCount(), 2);
  EXPECT_EQ(device.LastPresented().focus_row, 9);
  EXPECT_EQ(device.LastPresented().focus_column, 20);
  Console::SetFocus(9, 20);
  Console::SetWholeSpan(23, 35, 9);
  Console::ReadKeyChar();
  EXPECT_EQ(device.PresentCount(), 2);

  for (void (*new_screen)() : {Console::ClearScreen, Console::SelectTextScreen}) {
    // Focus and span are set again in each round, because the screen begun in the round before has
    // dropped them.
    Console::SetFocus(9, 20);
    Console::SetWholeSpan(23, 35, 9);
    const unsigned before = Console::Screen().screens_begun;
    new_screen();
    const platform::TextScreen& screen = Console::Screen();
    EXPECT_EQ(screen.focus_row, 0);
    EXPECT_EQ(screen.whole_span_length, 0);
    EXPECT_EQ(screen.screens_begun, before + 1);
  }
}

TEST_F(ScreenOutputTest, SelectTextScreenBlanksAndHomes) {
  FillRowsWithLetters();
  Console::MoveCursor(9, 9);
  Console::SelectTextScreen();
  Console::KeyLegendOff();
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  // The blanked screen has attribute 7, foreground 7 on background 0, even on row 25, which held
  // letters before.
  EXPECT_EQ(AttributeAt(25, 1), 7);
  EXPECT_EQ(RawCursor(), std::make_pair(1, 1));
  EXPECT_EQ(Console::TextColumns(), 80);
}

}  // namespace
