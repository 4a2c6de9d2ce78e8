// SPDX-License-Identifier: MIT
#include "shell/menu_select.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "test_support/program_facts.h"
#include "test_support/shell_fixture.h"

namespace {

namespace facts = program_facts;

// Runs MenuSelect on scripted keys and a simulated clock, then reads the choice, highlight, focus,
// cursor and recorded frames. A script that ends in Enter lets the menu return, and RunMainMenu
// gives true; without Enter the keys run out and it gives false, which lets a test look at a menu
// that is still waiting. Pauses in the script let time pass, so that clock changes and single
// moves become frames of their own.
constexpr int kReverse = 112;
const std::string kHelpLine{facts::kMenuHelpLine};

// Shares the main menu's position and the choice variable among the tests, with helpers that read
// highlight and focus either from the live screen or from a recorded frame.
class MenuSelectTest : public ShellTest {
 protected:
  // Runs the main menu at column 16, row 8; false when the key script ran
  // out while it waited.
  bool RunMainMenu() {
    return RunUntilKeysRunOut([this] { MenuSelect(MenuItems, choice, kColumn, kRow); });
  }
  // Which of the item rows are in reverse video (0 for none).
  static int HighlightedItem(const platform::TextScreen& screen = Console::Screen()) {
    int highlighted = 0;
    for (int k = 1; k <= facts::kMenuItemCount; ++k) {
      // Looking at the first cell of each line is enough, because MenuSelect draws an item's whole
      // line in one colour.
      if (screen.At(kRow + k - 1, kColumn).attribute == kReverse) {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(highlighted, 0) << "more than one item highlighted";
        highlighted = k;
      }
    }
    return highlighted;
  }

  static std::pair<int, int> Focus(const platform::TextScreen& screen = Console::Screen()) {
    return {screen.focus_row, screen.focus_column};
  }
  // Where the hidden cursor rests while `item` is highlighted.
  static std::pair<int, int> FirstLetterOf(int item) {
    // Item k stands k - 1 rows below the first. Its text follows the number and the bracket: with
    // the menu at column 16, " 1) " takes four cells and the text starts at column 20.
    return {facts::kMenuFirstRow + item - 1, facts::MenuTextColumn(item)};
  }

  static constexpr std::int16_t kColumn = facts::kMenuColumn;
  static constexpr std::int16_t kRow = facts::kMenuFirstRow;
  // No item has this number, so a correct result can only have been stored by MenuSelect, which
  // starts from item 1 whatever it is given.
  std::int16_t choice = -7;
};

struct KeyCase {
  std::string name;
  std::string keys;  // Enter follows
  std::int16_t choice;
  // Makes googletest print a case by its name instead of dumping the object's bytes.
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class MenuKeyTest : public MenuSelectTest, public testing::WithParamInterface<KeyCase> {};

// Used with the item count to send the highlight once round the whole menu and back to item 1.
std::string Repeated(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

// The digits after `item`'s, up to 9.
std::string DigitsAbove(int item) {
  // For item 6 this gives the keys 7, 8 and 9; from item 9 on it gives an empty string.
  std::string digits;
  for (int d = item + 1; d <= 9; ++d) digits += facts::ItemKey(d);
  return digits;
}

TEST_P(MenuKeyTest, MovesTheHighlightAndEnterReturnsIt) {
  Keys(GetParam().keys + "\r");
  ASSERT_TRUE(RunMainMenu());
  EXPECT_EQ(choice, GetParam().choice);
  // Enter returns before the step that redraws the old item plain, so the highlight stays.
  EXPECT_EQ(HighlightedItem(), GetParam().choice) << "the chosen item stays highlighted";
  EXPECT_EQ(Focus(), FirstLetterOf(GetParam().choice)) << "and keeps the focus";
  EXPECT_EQ(device.KeysLeft(), 0u) << "each key is taken once";
  EXPECT_EQ(Console::CurrentAttribute(), 7);
  // The clock on row 23 is the last thing written before each wait, and its line end leaves the
  // cursor here.
  EXPECT_EQ(RawCursor(), std::make_pair(24, 1));
  EXPECT_FALSE(Console::Screen().cursor_visible);
}

// Each case starts on item 1. Cases for ignored keys first move to another item, so that a key
// wrongly taken as Home would show. The literal with \x1b is split before the "a", which would
// otherwise be read as one more hexadecimal digit of the escape. The names must be unique, as they
// become the test names.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    testing::Values(
        KeyCase{"EnterAtOnce", "", 1}, KeyCase{"UpWrapsToTheLast", kUpKey, facts::kQuitItem},
        KeyCase{"UpTwice", kUpKey + kUpKey, facts::kQuitItem - 1}, KeyCase{"DownOnce", kDownKey, 2},
        KeyCase{"DownWrapsToTheFirst", Repeated(kDownKey, facts::kMenuItemCount), 1},
        KeyCase{"End", kEndKey, facts::kQuitItem}, KeyCase{"EndThenDown", kEndKey + kDownKey, 1},
        KeyCase{"HomeAfterADigit", "4" + kHomeKey, 1}, KeyCase{"DigitFour", "4", 4},
        KeyCase{"DigitThenUp", "3" + kUpKey, 2},
        KeyCase{"DigitOfTheLast", std::string(1, facts::kQuitKey), facts::kQuitItem},
        KeyCase{"DigitsAboveTheLastAndZeroIgnored",
                std::string(1, facts::ItemKey(facts::kQuitItem - 1)) +
                    DigitsAbove(facts::kQuitItem) + "0",
                facts::kQuitItem - 1},
        KeyCase{"OtherKeysIgnored",
                "2\x1b" + std::string("a ") + kF1Key + kLeftKey + kCtrlBreakKey + "-+.", 2},
        KeyCase{"TypeaheadInOrder", "2" + kDownKey, 3}),
    CaseName());

// A control code's glyph that came as text (a pasted note is 13, the
// left arrow 27) is no key here: only the real Enter takes the choice.
TEST_F(MenuSelectTest, ControlCodeGlyphsThatCameAsTextAreIgnored) {
  // Moves off item 1 first, so that a glyph that reset the highlight would be noticed.
  Keys("2");
  // The range includes 13, which would end the menu at once if it were taken for Enter.
  for (std::uint8_t code = 1; code < 0x20; ++code)
    device.PressKey(platform::TextCharacterKey(code));
  device.PressKey(platform::TextCharacterKey(0x7F));
  Keys("\r");
  ASSERT_TRUE(RunMainMenu());
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(device.KeysLeft(), 0u) << "the menu returned before the real Enter";
}

// Each key waited for, so that each move is a frame: in every frame the
// focus is the highlighted item's first letter, and the clock a whole span.
TEST_F(MenuSelectTest, TheFocusFollowsTheHighlightInEveryFrame) {
  for (const std::string& key :
       {kDownKey, kUpKey, std::string("4"), std::string("2"), kUpKey, kUpKey, kEndKey, kHomeKey}) {
    // The gap makes the menu wait before each key; keys already queued would be taken without a
    // frame between them.
    device.Pause(100);
    Keys(key);
  }
  // There is no Enter in the script, so the run ends while the menu waits.
  EXPECT_FALSE(RunMainMenu());
  const auto& frames = recorder.Frames();
  ASSERT_EQ(frames.size(), 9u) << "the menu, then a frame a key";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const platform::TextScreen& screen = frames[i].screen;
    EXPECT_EQ(Focus(screen), FirstLetterOf(HighlightedItem(screen)));
    EXPECT_EQ(screen.whole_span_row, facts::kClockRow);
    EXPECT_EQ(screen.whole_span_column, facts::kClockColumn);
    EXPECT_EQ(screen.whole_span_length, 10) << "\" 10:30 am \"";
  }
  // The highlight goes 1, 2, 1, 4, 2, 1, last, last, 1, counted from frame 0, so the 4 is in frame
  // 3 and the wrap in frame 6.
  EXPECT_EQ(HighlightedItem(frames[3].screen), 4);
  EXPECT_EQ(HighlightedItem(frames[6].screen), facts::kQuitItem) << "Up from item 1 wraps";
}

TEST_F(MenuSelectTest, ADigitOnlyMovesTheHighlightAndTheMenuKeepsWaiting) {
  Keys("4");
  EXPECT_FALSE(RunMainMenu());
  EXPECT_EQ(HighlightedItem(), 4);
  // Item 4 is on row 8 + 3 = 11. The widths cover number, bracket, text and the closing blank: 41
  // cells for item 1 are 4 + 36 + 1.
  EXPECT_TRUE(SpanHasAttribute(11, 16, 44, kReverse));
  EXPECT_TRUE(SpanHasAttribute(8, 16, 41, 7)) << "item 1 is drawn plain again";
}

TEST_F(MenuSelectTest, DrawsTheItemsTheBlankRowAndTheHelpLine) {
  FillRowsWithLetters();
  Keys("\r");
  ASSERT_TRUE(RunMainMenu());
  EXPECT_EQ(TextAt(8, 16, 41), facts::MenuLine(facts::kFiftyStatesItem));
  EXPECT_EQ(TextAt(8, 15, 1), "H") << "nothing before the item's column";
  // The line takes columns 16 to 56, so 57 is the first cell after it.
  EXPECT_EQ(TextAt(8, 57, 1), "H") << "nothing after the item line";
  const std::string last = facts::MenuLine(facts::kQuitItem);
  EXPECT_EQ(TextAt(facts::kMenuFirstRow + facts::kQuitItem - 1, facts::kMenuColumn,
                   static_cast<int>(last.size())),
            last);
  // The menu steps over this row with a bare line end, which moves the cursor without writing, so
  // the letters must survive.
  const int after_items = facts::kMenuFirstRow + facts::kMenuItemCount;
  EXPECT_EQ(RowText(after_items), std::string(80, static_cast<char>('A' + after_items - 1)))
      << "the row after the items is left alone";
  EXPECT_EQ(TextAt(facts::kMenuHelpRow, facts::kMenuHelpColumn, 58), kHelpLine);
  EXPECT_TRUE(SpanHasAttribute(facts::kMenuHelpRow, facts::kMenuHelpColumn, 58, 14));
}

TEST_F(MenuSelectTest, TenOrMoreItemsStartOneColumnFurtherLeft) {
  std::vector<std::string> items;
  for (int k = 1; k <= 11; ++k) items.push_back("Item " + std::to_string(k));
  Keys(kEndKey + "\r");
  const std::int16_t column = 16, row = 2;
  ASSERT_TRUE(RunUntilKeysRunOut([&] { MenuSelect(items, choice, column, row); }));
  EXPECT_EQ(choice, 11);
  // NumberText puts a blank before the number, so " 9" starts at 16 and " 10" at 15, and both
  // brackets fall in column 18. Item k is on row 1 + k, since the list starts at row 2.
  for (int k = 1; k <= 11; ++k) {
    const std::string line = Console::NumberText(k) + ") Item " + std::to_string(k) + " ";
    const int start = k <= 9 ? 16 : 15;
    EXPECT_EQ(TextAt(1 + k, start, static_cast<int>(line.size())), line) << "item " << k;
    EXPECT_EQ(TextAt(1 + k, 18, 1), ")") << "item " << k;
  }
  EXPECT_TRUE(SpanHasAttribute(12, 15, 12, kReverse));
  EXPECT_EQ(Focus(), std::make_pair(12, 20)) << "the text two after the \")\", as for item 1";
  EXPECT_EQ(TextAt(14, 11, 58), kHelpLine);
}

TEST_F(MenuSelectTest, EmptyTextsAfterTheLastItemAreDropped) {
  FillRowsWithLetters();
  // Five texts make three items: the count drops from the end until it meets a text that is not
  // empty, so the gap at item 2 stays and keeps its number.
  const std::vector<std::string> items = {"Alpha", "", "Gamma", "", ""};
  Keys(kUpKey + "\r");
  const std::int16_t column = 16, row = 8;
  ASSERT_TRUE(RunUntilKeysRunOut([&] { MenuSelect(items, choice, column, row); }));
  EXPECT_EQ(choice, 3) << "Up from item 1 wraps to the last shown item";
  EXPECT_EQ(TextAt(8, 16, 10), " 1) Alpha ");
  EXPECT_EQ(TextAt(9, 16, 5), " 2)  ") << "an empty text before the last item is an item";
  EXPECT_EQ(TextAt(10, 16, 10), " 3) Gamma ");
  EXPECT_EQ(RowText(11), std::string(80, 'K'));
  EXPECT_EQ(TextAt(12, 11, 58), kHelpLine);
}

TEST_F(MenuSelectTest, AnItemTextIsCutToSeventyCharacters) {
  FillRowsWithLetters();
  const std::vector<std::string> items = {std::string(75, 'x')};
  Keys("\r");
  const std::int16_t column = 2, row = 3;
  ASSERT_TRUE(RunUntilKeysRunOut([&] { MenuSelect(items, choice, column, row); }));
  // 4 cells of number and bracket, 70 of text and 1 blank make 75, columns 2 to 76; the row's own
  // letters follow from 77.
  EXPECT_EQ(TextAt(3, 2, 75), " 1) " + std::string(70, 'x') + " ");
  EXPECT_EQ(TextAt(3, 77, 4), "CCCC");
}

TEST_F(MenuSelectTest, ClockTextForEveryKindOfHour) {
  // Midnight and noon both show 12, with am and pm; from 13 on, 12 is taken off, so 23 gives 11.
  // The seconds have no effect.
  const std::pair<const char*, const char*> cases[] = {
      {"00:07:00", " 12:07 am "}, {"01:00:00", " 1:00 am "},  {"09:05:59", " 9:05 am "},
      {"11:59:00", " 11:59 am "}, {"12:00:00", " 12:00 pm "}, {"12:59:00", " 12:59 pm "},
      {"13:45:00", " 1:45 pm "},  {"23:59:59", " 11:59 pm "},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(ClockText(time), text) << time;
}

TEST_F(MenuSelectTest, ClockIsWrittenOnRowTwentyThree) {
  const std::pair<platform::ClockReading, std::string> cases[] = {
      {{0, 7, 0, 0}, " 12:07 am "},
      {{12, 0, 0, 0}, " 12:00 pm "},
      {{13, 45, 0, 0}, " 1:45 pm "},
      {{9, 5, 0, 0}, " 9:05 am "},
  };
  for (const auto& [reading, text] : cases) {
    SCOPED_TRACE(text);
    // A fresh screen for each reading, so that a longer clock text from the case before cannot
    // leave cells next to a shorter one.
    Console::ResetToStartUp();
    device.SetTimeOfDay(reading);
    // Enter can already be waiting: the clock is written before the first look for a key.
    Keys("\r");
    ASSERT_TRUE(RunMainMenu());
    const int length = static_cast<int>(text.size());
    EXPECT_EQ(TextAt(23, 35, length), text);
    EXPECT_TRUE(SpanHasAttribute(23, 35, length, 7));
    const platform::TextScreen& screen = Console::Screen();
    EXPECT_EQ(
        std::make_tuple(screen.whole_span_row, screen.whole_span_column, screen.whole_span_length),
        std::make_tuple(23, 35, length))
        << "the text, and only it, is one unit";
    EXPECT_EQ(TextAt(23, 34, 1), " ");
    EXPECT_EQ(TextAt(23, 35 + length, 1), " ");
  }
}

// From 10:15:20 the minute turns after 40 and 100 seconds, and the key comes at 120, which makes
// three frames.
TEST_F(MenuSelectTest, ClockFollowsTheMinuteWhileIdleWithoutSpinning) {
  device.SetTimeOfDay({10, 15, 20, 0});
  device.Pause(120'000);
  Keys("\r");
  ASSERT_TRUE(RunMainMenu());
  const auto& frames = recorder.Frames();
  ASSERT_EQ(frames.size(), 3u) << "one frame a minute: the selector sleeps between them";
  EXPECT_EQ(test_support::ScreenText(frames[0].screen, 23, 35, 10), " 10:15 am ");
  EXPECT_EQ(test_support::ScreenText(frames[1].screen, 23, 35, 10), " 10:16 am ");
  EXPECT_EQ(test_support::ScreenText(frames[2].screen, 23, 35, 10), " 10:17 am ");
  EXPECT_EQ(device.ElapsedMicroseconds(), 120'000'000) << "the key is taken the moment it comes";
}

TEST_F(MenuSelectTest, ClockShrinkingFromTenToNineCharactersLeavesNoStrayCell) {
  device.SetTimeOfDay({12, 59, 30, 0});
  device.Pause(60'000);
  Keys("\r");
  ASSERT_TRUE(RunMainMenu());
  ASSERT_GE(recorder.Frames().size(), 2u);
  EXPECT_EQ(test_support::ScreenText(recorder.Frames()[0].screen, 23, 35, 10), " 12:59 pm ");
  // The new text has nine characters and fills columns 35 to 43. Column 44 still holds the closing
  // blank of " 12:59 pm ", so nothing has to be erased.
  EXPECT_EQ(TextAt(23, 35, 10), " 1:00 pm  ");
  EXPECT_EQ(AttributeAt(23, 44), 7);
}

TEST_F(MenuSelectTest, AMenuWithoutItemsIsAnInternalError) {
  const std::vector<std::string> items = {"", ""};
  const std::int16_t column = 16, row = 8;
  // The exception comes before the first wait, so no keys are scripted.
  EXPECT_THROW(MenuSelect(items, choice, column, row), Console::InternalError);
}

}  // namespace
