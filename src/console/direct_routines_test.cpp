// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <numeric>

#include "test_support/console_fixture.h"

namespace {

using DirectRoutinesTest = ConsoleTest;
using Tone = platform::VirtualDevice::Tone;

std::int16_t I(int value) {
  return static_cast<std::int16_t>(value);
}

TEST_F(DirectRoutinesTest, DrawBoxStyles) {
  struct Case {
    int style;
    std::string top;     // left corner, one edge character, right corner
    std::string side;    // the vertical on both sides
    std::string bottom;  // left corner, one edge character, right corner
  };
  // Styles 1 to 4 have line-drawing sets of their own; 42 shows another number serving as the
  // character itself, since 42 is '*'. 257 is 0x101, whose low byte is 1, so it must draw the same
  // box as style 1.
  const Case cases[] = {
      {1, "\xda\xc4\xbf", "\xb3", "\xc0\xc4\xd9"},
      {2, "\xc9\xcd\xbb", "\xba", "\xc8\xcd\xbc"},
      {3, "\xd5\xcd\xb8", "\xb3", "\xd4\xcd\xbe"},
      {4, "\xd6\xc4\xb7", "\xba", "\xd3\xc4\xbd"},
      {42, "***", "*", "***"},
      {256 + 1, "\xda\xc4\xbf", "\xb3", "\xc0\xc4\xd9"},  // only the low 8 bits count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style);
    Console::ClearScreen();
    Console::DrawBox(I(1), I(1), I(4), I(79), I(c.style), I(14));
    // The box spans columns 1 to 79, so a row reads as corner, 77 edge characters, corner, and the
    // blank of column 80 that the box must leave alone.
    EXPECT_EQ(RowText(1), c.top.substr(0, 1) + std::string(77, c.top[1]) + c.top.substr(2) + " ");
    for (int row = 2; row <= 3; ++row) {
      EXPECT_EQ(RowText(row), c.side + std::string(77, ' ') + c.side + " ");
      EXPECT_EQ(AttributeAt(row, 2), 7) << "the inside is not touched";
      EXPECT_EQ(AttributeAt(row, 79), 14);
    }
    EXPECT_EQ(RowText(4),
              c.bottom.substr(0, 1) + std::string(77, c.bottom[1]) + c.bottom.substr(2) + " ");
    EXPECT_EQ(RowText(5), std::string(80, ' '));
  }
}

TEST_F(DirectRoutinesTest, DrawBoxWithAttribute255KeepsEveryAttribute) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The modulus keeps the attributes within 0 to 127, so a 255 stored literally would stand
      // out, and neighbouring cells differ, so an attribute copied from the next cell would too.
      Console::PutCell(row, column, '.', static_cast<std::uint8_t>((row * 80 + column) % 128));
    }
  }
  const platform::TextScreen before = Console::Screen();
  Console::DrawBox(I(3), I(10), I(8), I(20), I(2), I(255));
  // 201 is 0xC9, the top left corner of style 2. Without this check the attribute comparison below
  // would also pass if nothing had been drawn.
  EXPECT_EQ(Console::Screen().At(3, 10).character, 201);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(AttributeAt(row, column), before.At(row, column).attribute);
    }
  }
}

TEST_F(DirectRoutinesTest, DirectRoutinesNeverMoveTheCursorNorUseTheColour) {
  Console::SetColor(4, 2);
  Console::MoveCursor(12, 34);
  Console::DrawBox(I(1), I(1), I(4), I(79), I(1), I(14));
  Console::WriteAttrText("abc", I(7));
  EXPECT_EQ(RawCursor(), std::make_pair(12, 34));
  // Foreground 4 goes in the low four bits and background 2 above them, giving 0x24. The 14 and 7
  // passed to the direct routines must not replace it.
  EXPECT_EQ(Console::CurrentAttribute(), 0x24);
  EXPECT_EQ(AttributeAt(1, 1), 14);
  EXPECT_EQ(AttributeAt(12, 34), 7);
}

TEST_F(DirectRoutinesTest, DrawBoxOutsideItsLimitsIsAnInternalError) {
  // Each call breaks one limit of the box that the other tests draw: only two rows high, only two
  // columns wide, top row 0, bottom row 26, right column 81.
  EXPECT_THROW(Console::DrawBox(I(1), I(1), I(2), I(79), I(1), I(14)), Console::InternalError);
  EXPECT_THROW(Console::DrawBox(I(1), I(1), I(4), I(2), I(1), I(14)), Console::InternalError);
  EXPECT_THROW(Console::DrawBox(I(0), I(1), I(4), I(79), I(1), I(14)), Console::InternalError);
  EXPECT_THROW(Console::DrawBox(I(1), I(1), I(26), I(79), I(1), I(14)), Console::InternalError);
  EXPECT_THROW(Console::DrawBox(I(1), I(1), I(4), I(81), I(1), I(14)), Console::InternalError);
}

TEST_F(DirectRoutinesTest, WriteAttrTextFillsCellsInReadingOrder) {
  Console::MoveCursor(3, 1);
  std::string text(100, ' ');
  // Gives 100 different codes, 45 to 144, so that a swapped, skipped or repeated cell changes the
  // text read back.
  std::iota(text.begin(), text.end(), 'A' - 20);
  // The argument is 0x11F, of which only the low byte 0x1F becomes the attribute.
  Console::WriteAttrText(text, I(0x100 + 0x1F));
  EXPECT_EQ(RowText(3), text.substr(0, 80));
  // Row 3 takes 80 of the 100 characters and row 4 the other 20, so column 20 is the last one
  // coloured and column 21 keeps attribute 7.
  EXPECT_EQ(TextAt(4, 1, 20), text.substr(80));
  EXPECT_EQ(AttributeAt(4, 20), 0x1F);
  EXPECT_EQ(AttributeAt(4, 21), 7);
  EXPECT_EQ(RawCursor(), std::make_pair(3, 1));
}

TEST_F(DirectRoutinesTest, WriteAttrTextStartsAtTheShownCursor) {
  Console::MoveCursor(6, 80);
  Console::WriteText("x");  // past the last column: the display shows column 80
  Console::WriteAttrText("yz", I(255));
  // The 'y' replaces the 'x' just written in column 80, and only the 'z' wraps to row 7.
  EXPECT_EQ(Console::Screen().At(6, 80).character, 'y');
  EXPECT_EQ(Console::Screen().At(7, 1).character, 'z');
}

TEST_F(DirectRoutinesTest, WriteAttrTextFillsTheWorkAreaExactly) {
  FillRowsWithLetters();
  Console::MoveCursor(5, 1);
  // 1600 cells are 20 rows of 80, which fill rows 5 to 24 exactly. Rows 4 and 25 keep their
  // letters, so nothing spilled over and nothing scrolled.
  Console::WriteAttrText(std::string(1600, ' '), I(7));
  EXPECT_EQ(RowText(4), std::string(80, 'D'));
  EXPECT_EQ(RowText(5), std::string(80, ' '));
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(RowText(25), std::string(80, 'Y'));
}

TEST_F(DirectRoutinesTest, WriteAttrTextEmptyAndUpToTheLastCell) {
  Console::MoveCursor(25, 79);
  Console::WriteAttrText("", I(7));
  // The cursor stays at column 79 of row 25 after each call, leaving room for two characters each
  // time. The third call below starts from the same cell and fails because its last character
  // would lie beyond the screen.
  Console::WriteAttrText("!!", I(7));
  EXPECT_EQ(TextAt(25, 79, 2), "!!");
  EXPECT_THROW(Console::WriteAttrText("!!!", I(7)), Console::InternalError);
}

TEST_F(DirectRoutinesTest, OnlyAPlainColourAdapterWaitsForARetraceBeforeEachCell) {
  struct Case {
    const char* name;
    platform::DisplayKind kind;
    int box_waits;   // a box's 79-cell top and bottom and its two sides of two
    int text_waits;  // 80 cells of text
  };
  // A plain colour adapter waits once per cell written: 158 for the top and bottom plus 4 for the
  // sides makes 162, and the text adds 80 for a total of 242.
  const Case cases[] = {
      {"plain colour", platform::DisplayKind::kPlainColor, 2 * 79 + 2 * 2, 80},
      {"enhanced colour", platform::DisplayKind::kEnhancedColor, 0, 0},
      {"monochrome", platform::DisplayKind::kMonochrome, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.SetDisplayKind(c.kind);
    const int before = device.RetraceWaits();
    Console::DrawBox(I(1), I(1), I(4), I(79), I(1), I(14));
    EXPECT_EQ(device.RetraceWaits() - before, c.box_waits);
    Console::MoveCursor(5, 1);
    Console::WriteAttrText(std::string(80, ' '), I(7));
    EXPECT_EQ(device.RetraceWaits() - before, c.box_waits + c.text_waits);
  }
}

TEST_F(DirectRoutinesTest, SoundTableHoldsTheTenSequencesInOrder) {
  std::size_t at = 0;
  for (int number = 1; number <= 10; ++number) {
    ASSERT_LT(at + 1, Console::SoundTable.size());
    EXPECT_EQ(Console::SoundTable[at], -number);
    // An entry is its negated number, a count, and two values for each item counted, so this steps
    // to the next entry's number. A wrong count would make the next check land on data.
    at += 2 + 2 * static_cast<std::size_t>(Console::SoundTable[at + 1]);
  }
  // Ten entries use 20 values for numbers and counts, which leaves 80 values, or 40 pairs.
  EXPECT_EQ(at, 100U);
}

TEST_F(DirectRoutinesTest, PlaySoundOutsideTheTableWaitsOneTickAndSoundsNothing) {
  // Negative numbers are tried because the table stores its numbers negated: looking for the
  // negation of -1 means looking for 1, which could turn up among the data.
  for (const int number : {0, 11, -1, -10, 32767}) {
    device.AdvanceTime(20'000);  // somewhere inside a tick
    const std::int64_t ticks = device.Ticks();
    Console::PlaySound(I(number));
    EXPECT_EQ(device.Ticks(), ticks + 1) << "sound " << number;
  }
  EXPECT_TRUE(device.Tones().empty());
}

// Each sound on a device of its own, so that its ticks count from 0.
TEST_F(DirectRoutinesTest, SoundsPlayTheirTonesTickByTickAfterAOneTickWait) {
  // An expected tone is its frequency, the tick it starts on and its length in ticks.
  struct Case {
    const char* name;
    std::int64_t start_us;  // where in the first tick the sound is asked for
    std::vector<int> sounds;
    std::vector<Tone> tones;
    std::int64_t ticks_after;
  };
  // In the last case sound 1 starts at tick 1 and lasts 5 ticks, to tick 6. Sound 6 then waits a
  // tick of its own, so its four tones start at 7 and end at 11. The closing chime is asked for
  // 30,000 microseconds into tick 0 and still starts at tick 1.
  const Case cases[] = {
      {"the main screen's chime: six one-tick tones",
       0,
       {9},
       {{200, 1, 1}, {400, 2, 1}, {800, 3, 1}, {1600, 4, 1}, {3200, 5, 1}, {6400, 6, 1}},
       7},
      {"the closing chime: seven one-tick tones",
       30'000,
       {10},
       {{220, 1, 1},
        {330, 2, 1},
        {440, 3, 1},
        {660, 4, 1},
        {880, 5, 1},
        {1319, 6, 1},
        {1760, 7, 1}},
       8},
      {"longer sequences keep their lengths",
       0,
       {1, 6},
       {{100, 1, 5}, {659, 7, 1}, {523, 8, 1}, {659, 9, 1}, {523, 10, 1}},
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::VirtualDevice fresh;
    Console::AttachDevice(fresh);
    fresh.AdvanceTime(c.start_us);
    for (const int sound : c.sounds) Console::PlaySound(I(sound));
    EXPECT_EQ(fresh.Tones(), c.tones);
    EXPECT_FALSE(fresh.ToneSounding());
    EXPECT_EQ(fresh.Ticks(), c.ticks_after);
    // The fixture's device must be attached again before fresh goes out of scope, or the console
    // would be left with a device that no longer exists.
    Console::AttachDevice(device);
  }
}

TEST_F(DirectRoutinesTest, PlaySoundShowsTheScreenBeforeItWaits) {
  Console::WriteText("title");
  Console::PlaySound(I(9));
  // One presentation is expected although the chime waits over several ticks, as the screen does
  // not change in between.
  EXPECT_EQ(device.PresentCount(), 1);
  EXPECT_EQ(device.LastPresented().At(1, 1).character, 't');
}

TEST_F(DirectRoutinesTest, WaitTicks) {
  const std::pair<int, std::int64_t> cases[] = {{0, 0}, {-5, 0}, {1, 1}, {3, 3}, {18, 18}};
  for (const auto& [count, ticks] : cases) {
    const std::int64_t before = device.Ticks();
    const std::int64_t before_us = device.ElapsedMicroseconds();
    Console::WaitTicks(I(count));
    EXPECT_EQ(device.Ticks() - before, ticks) << "count " << count;
    // An unchanged tick count could hide a wait shorter than a tick, so for zero and negative
    // counts the microseconds must stand still too.
    if (ticks == 0) {
      EXPECT_EQ(device.ElapsedMicroseconds(), before_us) << "count " << count;
    }
  }
}

}  // namespace
