// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "displays/displays.h"
#include "states/state_table.h"
#include "test_support/states_fixture.h"

namespace {

using StateLookupTest = StatesTest;

// 57 characters with its closing blank, so from column 10 it ends at column 66.
const std::string kQuestion = "Enter State abbreviation for which you want information: ";
const std::string kLongContinue = "Press <Return> to continue, <ESC> to Quit";

// Reads exactly the 57 cells the question covers; the shown question means the lookup is waiting
// for an answer.
bool AsksTheQuestion(const platform::TextScreen& screen) {
  return test_support::ScreenText(screen, 6, 10, 57) == kQuestion;
}

// Row 23 is where the lookup's page-end prompt stands; the short form that the list displays ask
// for uses row 24.
bool ShowsPrintQuestion(const platform::TextScreen& screen) {
  return test_support::ScreenText(screen, 23, 27, 26) == " Print this screen (Y/N)? ";
}

// The first column of the row that is not blank, 0 for a blank row.
int FirstUsedColumn(const platform::TextScreen& screen, int row) {
  for (int column = 1; column <= 80; ++column) {
    if (screen.At(row, column).character != ' ') return column;
  }
  return 0;
}

// The last column of the row that is not blank, 0 for a blank row.
int LastUsedColumn(const platform::TextScreen& screen, int row) {
  for (int column = 80; column >= 1; --column) {
    if (screen.At(row, column).character != ' ') return column;
  }
  return 0;
}

// With no keys typed, the run stops at the line input, which RunUntilKeysRunOut reports as false;
// true means the display returned by itself.
TEST_F(StateLookupTest, TheReminderListAndTheQuestion) {
  PrepareDisplay();
  EXPECT_FALSE(RunUntilKeysRunOut(StateLookup));
  ExpectSpans({
      {6, 10, kQuestion, kNormal},
      {8, 5, "AK", kBright},
      {8, 7, " - ", kNormal},
      {8, 10, "Alaska", kHighlight},
      {24, 5, "WI - Wisconsin", -1},
      {24, 29, "WY - Wyoming", -1},
  });
  // Fifty entries in three columns take 17 rows, 8 to 24. Had the last row scrolled the screen,
  // row 7 would hold the list's first line.
  EXPECT_TRUE(RowIsBlank(5));
  EXPECT_TRUE(RowIsBlank(7));
  // Typing starts right after the prompt, with the cursor shown.
  ASSERT_FALSE(recorder.Frames().empty());
  // The last frame is the screen as it stood when the input ran out of keys. The cursor's column
  // is 10 + 57 = 67.
  const platform::TextScreen& waiting = recorder.Frames().back().screen;
  EXPECT_EQ(std::make_pair(waiting.cursor_row, waiting.cursor_column), std::make_pair(6, 67));
  EXPECT_TRUE(waiting.cursor_visible);
  // StateLookup clears the flag as soon as the list is drawn; left set, a later list from the menu
  // would keep the lookup's row and skip its own prompt.
  EXPECT_EQ(FromLookup, 0);
}

// StateLookup trims only to test for a blank answer, then compares the untrimmed length with 2. "
// ny " therefore gets through only because the line input hands it back without its blanks.
TEST_F(StateLookupTest, AnyCaseAndSurroundingBlanksFindTheState) {
  for (const char* answer : {"ny", "Ny", "NY", " ny "}) {
    SCOPED_TRACE(std::string("answer \"") + answer + "\"");
    ResetProgramState();
    PrepareDisplay();
    // The "n" answers the print question; the run then stops at the continue prompt with the block
    // still on the screen.
    TypeKeys(std::string(answer) + "\r" + "n");
    EXPECT_FALSE(RunUntilKeysRunOut(StateLookup));
    EXPECT_EQ(LookupAnswer, "NY");
    // Eight letters and 20 columns make 28, and 40 - 28 / 2 = 26.
    EXPECT_EQ(HeaderColumn, 26);
    EXPECT_EQ(BlockColumn, 20);
    ExpectSpans({
        {6, 26, "Information for  ", kNormal},
        {6, 43, " New York ", kReverse},
        {8, 20, "Abbreviation is ", kNormal},
        {8, 36, "NY", kHighlight},
        {14, 40, "17,558,072", kHighlight},
        {23, 20, kLongContinue, kHighlight},
    });
  }
}

// Alabama, as the columns of its block work out.
TEST_F(StateLookupTest, AlabamaCellByCell) {
  // Both widths are odd, and the halves go to the even column: the header's 7 + 20 = 27 gives 26.5
  // and lands on 26, the block's 15 + 30 = 45 gives 17.5 and lands on 18.
  PrepareDisplay();
  TypeKeys("al\rn");
  EXPECT_FALSE(RunUntilKeysRunOut(StateLookup));
  ExpectSpans({
      {6, 26, "Information for  ", kNormal},
      {6, 43, " Alabama ", kReverse},
      {8, 18, "Abbreviation is ", kNormal},
      {8, 34, "AL", kHighlight},
      {9, 18, "Capital is ", kNormal},
      {9, 29, "Montgomery", kHighlight},
      {10, 18, "Became a State ", kNormal},
      {10, 33, "December 14", kHighlight},
      {10, 44, ", ", kNormal},
      {10, 46, "1819", kHighlight},
      {11, 18, "State bird is ", kNormal},
      {11, 32, "Yellowhammer", kHighlight},
      {12, 18, "State flower is ", kNormal},
      {12, 34, "Camillia", kHighlight},
      {13, 18, "Entered as State #", kNormal},
      {13, 36, "22", kHighlight},
      {14, 18, "Population in 1980: ", kNormal},
      {14, 38, " 3,893,978", kHighlight},
      {15, 18, "Rank in population size is number ", kNormal},
      {15, 52, "22", kHighlight},
      {16, 18, "Land area is ", kNormal},
      {16, 31, " 50,766 ", kHighlight},
      {16, 39, "square miles", kNormal},
      {17, 18, "Rank in land area is #", kNormal},
      {17, 40, "28", kHighlight},
      {18, 18, "Nickname is ", kNormal},
      {18, 30, "Yellowhammer", kHighlight},
      {18, 42, " State", kNormal},
      {19, 18, "Highest point is ", kNormal},
      {19, 35, "Cheaha Mountain", kHighlight},
      {19, 50, ", ", kNormal},
      {19, 52, " 2,407", kHighlight},
      {19, 58, " feet", kNormal},
  });
  // The reversed blank after the name, in column 51, is still a blank character, so the last used
  // column is the name's last letter, 50.
  EXPECT_EQ(FirstUsedColumn(Console::Screen(), 6), 26);
  EXPECT_EQ(LastUsedColumn(Console::Screen(), 6), 50);
  EXPECT_EQ(LastUsedColumn(Console::Screen(), 19), 62);
  // Row 23 is left out because the continue prompt stands there.
  for (const int row : {5, 7, 20, 21, 22, 24}) EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
}

TEST_F(StateLookupTest, TheWidestNumbersFillTheirFields) {
  // The answer carries its own Return; the loop below adds the "n" for the print question.
  struct NumberCase {
    const char* answer;
    std::vector<Span> spans;
  };
  // Alaska fills the land area and elevation pictures and California the population picture, so a
  // picture one place narrower would fail here. Delaware's 28 letters and 30 columns make 58,
  // which runs from column 11 to 68.
  const NumberCase cases[] = {
      {"ak\r",
       {{6, 27, "Information for  ", kNormal},
        {8, 19, "Abbreviation is ", kNormal},
        {14, 39, "   401,851", kHighlight},
        {16, 32, "570,833 ", kHighlight},
        {19, 50, "20,320", kHighlight}}},
      {"ca\r", {{14, 40, "23,667,837", kHighlight}}},
      // The longest highest point: the block's leftmost start and its
      // rightmost end.
      {"de\r",
       {{8, 11, "Abbreviation is ", kNormal},
        {19, 11, "Highest point is ", kNormal},
        {19, 28, "Ebright Road, New Castle Co.", kHighlight},
        {19, 56, ", ", kNormal},
        {19, 58, "   442", kHighlight},
        {19, 64, " feet", kNormal}}},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.answer);
    ResetProgramState();
    PrepareDisplay();
    TypeKeys(std::string(c.answer) + "n");
    EXPECT_FALSE(RunUntilKeysRunOut(StateLookup));
    ExpectSpans(c.spans);
  }
}

// Every state in one run: the right block each time, its header and block
// columns within the table's range, and no line past column 68.
TEST_F(StateLookupTest, EveryStateAskedInTurn) {
  const std::vector<StateRecord> states = AllStates();
  PrepareDisplay();
  // Each state takes three answers: the abbreviation, "n" to the print question and Return to go
  // on. The lone Return after the loop is the blank answer that makes StateLookup return.
  for (const StateRecord& state : states) TypeKeys(state.abbreviation + "\r" + "n\r");
  TypeKeys("\r");
  EXPECT_TRUE(RunUntilKeysRunOut(StateLookup));

  const std::vector<platform::TextScreen> pages = PageFrames();
  // Stops the test on a mismatch, since the loop below indexes the pages by state.
  ASSERT_EQ(pages.size(), states.size());
  std::map<int, std::vector<std::string>> header_columns;
  std::map<int, std::vector<std::string>> block_columns;
  for (std::size_t i = 0; i < states.size(); ++i) {
    const StateRecord& state = states[i];
    SCOPED_TRACE(state.name);
    const platform::TextScreen& page = pages[i];
    // The header and the block are measured from the page itself, as HeaderColumn and BlockColumn
    // hold only the last state's values by now.
    const int header = FirstUsedColumn(page, 6);
    const int block = FirstUsedColumn(page, 8);
    header_columns[header].push_back(state.abbreviation);
    block_columns[block].push_back(state.abbreviation);
    EXPECT_EQ(test_support::ScreenText(page, 8, block, 18),
              "Abbreviation is " + state.abbreviation);
    // "Information for  " is 17 characters with its two closing blanks; the name has one reversed
    // blank on each side.
    EXPECT_EQ(
        test_support::ScreenText(page, 6, header + 17, static_cast<int>(state.name.size()) + 2),
        " " + state.name + " ");
    for (int row = 6; row <= 19; ++row) EXPECT_LE(LastUsedColumn(page, row), 68) << "row " << row;
    // No label starts with a blank, so the first used column of every row must be the block's own.
    for (int row = 9; row <= 19; ++row)
      EXPECT_EQ(FirstUsedColumn(page, row), block) << "row " << row;
    // Row 19 is centred: its middle is column 39.5, give or take half a column.
    EXPECT_LE(std::abs(FirstUsedColumn(page, 19) + LastUsedColumn(page, 19) - 79), 1);
  }
  // The map is sorted by column, so its first entry is the leftmost header: 14 letters and 20
  // columns make 34, and 40 - 17 = 23.
  EXPECT_EQ(header_columns.begin()->first, 23);
  EXPECT_EQ(header_columns.begin()->second, (std::vector<std::string>{"NC", "SC"}));
  EXPECT_EQ(header_columns.rbegin()->first, 28);
  // Five letters make 27.5, which goes to 28 as four letters do.
  EXPECT_EQ(header_columns.rbegin()->second,
            (std::vector<std::string>{"ID", "IA", "ME", "OH", "TX", "UT"}));
  EXPECT_EQ(block_columns.begin()->first, 11);
  EXPECT_EQ(block_columns.begin()->second, std::vector<std::string>{"DE"});
  EXPECT_EQ(block_columns.rbegin()->first, 21);
  EXPECT_EQ(block_columns.rbegin()->second, std::vector<std::string>{"OR"});
  EXPECT_EQ(TableReader.line, 0U);
}

TEST_F(StateLookupTest, NoMatchShowsAnEmptyWorkAreaAndThePrompt) {
  // ZZ is the sentinel's, which the search of fifty records never reaches.
  for (const char* answer : {"xx\r", "zz\r"}) {
    SCOPED_TRACE(answer);
    ResetProgramState();
    PrepareDisplay();
    TypeKeys(std::string(answer) + "n");
    EXPECT_FALSE(RunUntilKeysRunOut(StateLookup));
    // The work area is cleared before the search, so without a match neither the question nor the
    // reminder list is left.
    for (int row = 5; row <= 22; ++row) EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
    ExpectSpans({{23, 20, kLongContinue, kHighlight}});
    // The reminder list's fifty and the search's fifty.
    EXPECT_EQ(TableReader.recordsRead, 2 * kStateCount);
  }
}

TEST_F(StateLookupTest, EnterAtThePromptAsksAgainAndEscapeLeaves) {
  PrepareDisplay();
  // The last Return answers the continue prompt, and the loop draws the list and the question
  // again.
  TypeKeys("xx\rn\r");
  EXPECT_FALSE(RunUntilKeysRunOut(StateLookup));
  EXPECT_TRUE(AsksTheQuestion(Console::Screen()));
  EXPECT_EQ(TextAt(8, 5, 11), "AK - Alaska");

  ResetProgramState();
  PrepareDisplay();
  // Escape is read from LastKey after the prompt, so the table has already been rewound when
  // StateLookup returns.
  TypeKeys("ny\rn\x1b");
  EXPECT_TRUE(RunUntilKeysRunOut(StateLookup));
  EXPECT_EQ(TableReader.line, 0U);
}

TEST_F(StateLookupTest, AWrongLengthAsksAgainAtOnce) {
  // The quoted "n" has the wrong length either way: three characters with its quotes, one without
  // them.
  for (const char* answer : {"n\r", "nyc\r", "\"n\"\r"}) {
    SCOPED_TRACE(answer);
    ResetProgramState();
    PrepareDisplay();
    // Marks where this answer's frames begin. They are all searched, because a print question
    // shown and then cleared would not be on the final screen.
    const std::size_t frames_before = recorder.Frames().size();
    TypeKeys(answer);
    EXPECT_FALSE(RunUntilKeysRunOut(StateLookup));
    EXPECT_TRUE(AsksTheQuestion(Console::Screen()));
    EXPECT_EQ(TextAt(8, 5, 11), "AK - Alaska");
    for (std::size_t i = frames_before; i < recorder.Frames().size(); ++i) {
      EXPECT_FALSE(ShowsPrintQuestion(recorder.Frames()[i].screen)) << "frame " << i;
    }
    // Two reminder lists, and no search.
    EXPECT_EQ(TableReader.recordsRead, 2 * kStateCount);
  }
}

TEST_F(StateLookupTest, ABlankAnswerLeavesWithTheWorkAreaBlank) {
  // The blank test comes before the length test; in the other order an empty answer, of length 0,
  // would only ask again.
  for (const char* answer : {"\r", "   \r"}) {
    SCOPED_TRACE(std::string("\"") + answer + "\"");
    ResetProgramState();
    PrepareDisplay();
    TypeKeys(answer);
    EXPECT_TRUE(RunUntilKeysRunOut(StateLookup));
    // ClearWorkArea runs before the return, so the list is gone down to row 24.
    for (int row = 5; row <= 24; ++row) EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
    EXPECT_EQ(TableReader.recordsRead, kStateCount);
  }
}

}  // namespace
