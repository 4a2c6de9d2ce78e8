// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/number_picture.h"
#include "displays/displays.h"
#include "states/state_table.h"
#include "test_support/states_fixture.h"

namespace {

using FiftyStatePagesTest = StatesTest;

// Declines the print question and turns the page, for every page.
constexpr std::string_view kTurnPage = "n\r";

// Builds the keystrokes for several pages in a row; a count of 0 gives an empty string.
std::string Repeated(std::string_view keys, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += keys;
  return all;
}

TEST_F(FiftyStatePagesTest, FirstPageCellByCell) {
  PrepareDisplay();
  TypeKeys("n");
  // The single "n" declines printing, and the keys then run out at the continue prompt. False
  // means the display had not returned, so the page is still on screen to be checked.
  EXPECT_FALSE(RunUntilKeysRunOut(FiftyStatePages));

  // The first slot's spans follow one another without gaps, so they also pin down the colours of
  // separators and tab blanks. The blank after the bird is highlighted because it is written as a
  // value. Numbers are right-aligned in their picture: 401,851 fills ten cells from column 15,
  // which puts the rank's "  (#" at column 25 whatever the number's size.
  ExpectSpans({
      {6, 1, "AK", kNormal},
      {6, 3, " - ", kNormal},
      {6, 6, "Alaska", kHighlight},
      {6, 12, ", ", kNormal},
      {6, 14, "Juneau", kHighlight},
      {6, 20, std::string(18, ' '), kNormal},
      {6, 38, "Became a State: ", kNormal},
      {6, 54, "June 30", kHighlight},
      {6, 61, ", ", kNormal},
      {6, 63, "1958", kHighlight},
      {7, 1, "State Bird: ", kNormal},
      {7, 13, "Willow Ptarmigan ", kHighlight},
      {7, 30, std::string(8, ' '), kNormal},
      {7, 38, "State Flower: ", kNormal},
      {7, 52, "Forget-Me-Not", kHighlight},
      {8, 1, "Population is ", kNormal},
      {8, 15, "   401,851", kHighlight},
      {8, 25, "  (#", kNormal},
      {8, 29, "50", kHighlight},
      {8, 31, ")", kNormal},
      {8, 32, std::string(6, ' '), kNormal},
      {8, 38, "Land area is ", kNormal},
      {8, 51, "570,833", kHighlight},
      {8, 58, " square miles", kNormal},
      {8, 71, "  (#", kNormal},
      {8, 75, "1", kHighlight},
      {8, 76, ")", kNormal},
      // The other three slots, where their values begin.
      {10, 1, "AL", kNormal},
      {10, 6, "Alabama", kHighlight},
      {10, 15, "Montgomery", kHighlight},
      {10, 54, "December 14", kHighlight},
      {10, 67, "1819", kHighlight},
      {11, 13, "Yellowhammer", kHighlight},
      {11, 52, "Camillia", kHighlight},
      {12, 15, " 3,893,978", kHighlight},
      {12, 29, "22", kHighlight},
      {12, 51, " 50,766", kHighlight},
      {12, 75, "28", kHighlight},
      {12, 77, ")", kNormal},
      {14, 1, "AZ", kNormal},
      {14, 6, "Arizona", kHighlight},
      {14, 15, "Phoenix", kHighlight},
      {14, 54, "February 14", kHighlight},
      {14, 67, "1912", kHighlight},
      {15, 13, "Cactus Wren", kHighlight},
      {15, 52, "Saguaro Cactus", kHighlight},
      {16, 15, " 2,718,425", kHighlight},
      {16, 29, "29", kHighlight},
      {16, 51, "113,510", kHighlight},
      {16, 75, "6", kHighlight},
      {16, 76, ")", kNormal},
      {18, 1, "AR", kNormal},
      {18, 6, "Arkansas", kHighlight},
      {18, 16, "Little Rock", kHighlight},
      {18, 54, "June 15", kHighlight},
      {18, 63, "1836", kHighlight},
      {19, 13, "Mockingbird", kHighlight},
      {19, 52, "Apple Blossom", kHighlight},
      {20, 15, " 2,286,419", kHighlight},
      {20, 29, "33", kHighlight},
      {20, 51, " 52,082", kHighlight},
      {20, 75, "27", kHighlight},
      {20, 77, ")", kNormal},
      // The long continue prompt.
      {23, 20, "Press <Return> to continue, <ESC> to Quit", kHighlight},
  });
  // The year takes columns 63 to 66, so the remaining 14 cells of the row must be empty.
  EXPECT_EQ(TextAt(6, 67, 14), std::string(14, ' '));
  // Row 5 is above the first slot; 9, 13, 17 and 21 are the blank fourth lines of the slots; 22
  // and 24 surround the prompt.
  for (const int row : {5, 9, 13, 17, 21, 22, 24}) EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
}

// Every state on its page and slot, with the columns its pieces take. The
// pages are the frames that waited at the continue prompt.
TEST_F(FiftyStatePagesTest, EveryStateOnItsPageAndSlot) {
  const std::vector<StateRecord> states = AllStates();
  PrepareDisplay();
  // Each page uses up two keys, so thirteen pairs let the display run to its end with none
  // missing.
  TypeKeys(Repeated(kTurnPage, 13));
  EXPECT_TRUE(RunUntilKeysRunOut(FiftyStatePages));

  const std::vector<platform::TextScreen> pages = PageFrames();
  // Fifty states at four to a page fill twelve pages and leave two states for a thirteenth. The
  // assertion also protects the indexing below.
  ASSERT_EQ(pages.size(), 13U);
  for (std::size_t i = 0; i < states.size(); ++i) {
    const StateRecord& state = states[i];
    SCOPED_TRACE(state.name + ", page " + std::to_string(i / 4 + 1));
    const platform::TextScreen& page = pages[i / 4];
    // Slots are four rows apart from row 6. The state at index 5 is in the second slot of the
    // second page, so it starts on row 10.
    const int row = 6 + static_cast<int>(i % 4) * 4;
    const int name_at = 6;
    // The 2 stands for the comma and blank between name and capital: Alaska has 6 letters, so its
    // capital starts at 6 + 6 + 2 = 14.
    const int capital_at = name_at + static_cast<int>(state.name.size()) + 2;
    // The right part starts in column 38 and "Became a State: " takes 16 cells, so the date starts
    // at 54. "June 30" then puts the year at 54 + 7 + 2 = 63.
    const int year_at = 54 + static_cast<int>(state.statehoodDate.size()) + 2;
    const int flower_end = 52 + static_cast<int>(state.flower.size());
    // The land area ends in column 57; " square miles" and "  (#" take 17 more cells, which puts
    // the rank at 75. Its closing bracket moves with the number of digits.
    const int area_rank_end = 75 + static_cast<int>(state.areaRank.size());
    // The expected numbers are converted with std::stoi, not with the display's own FieldNumber,
    // so a mistake in that conversion cannot hide itself.
    test_support::ExpectSpans(
        page,
        {
            {row, 1, state.abbreviation, kNormal},
            {row, name_at, state.name, kHighlight},
            {row, capital_at, state.capital, kHighlight},
            {row, 38, "Became a State: ", kNormal},
            {row, 54, state.statehoodDate, kHighlight},
            {row, year_at, state.statehoodYear, kHighlight},
            {row + 1, 1, "State Bird: ", kNormal},
            {row + 1, 13, state.bird + " ", kHighlight},
            {row + 1, 38, "State Flower: ", kNormal},
            {row + 1, 52, state.flower, kHighlight},
            {row + 2, 15, Console::FormatNumberPicture(std::stoi(state.population), "##,###,###"),
             kHighlight},
            {row + 2, 25, "  (#", kNormal},
            {row + 2, 29, state.populationRank, kHighlight},
            {row + 2, 38, "Land area is ", kNormal},
            {row + 2, 51, Console::FormatNumberPicture(std::stoi(state.landArea), "###,###"),
             kHighlight},
            {row + 2, 58, " square miles  (#", kNormal},
            {row + 2, 75, state.areaRank, kHighlight},
            {row + 2, area_rank_end, ")", kNormal},
        });
    // The year is four characters long, so the row must be blank from year_at + 4 to column 80,
    // which is 77 - year_at cells.
    EXPECT_EQ(test_support::ScreenText(page, row, year_at + 4, 81 - year_at - 4),
              std::string(static_cast<std::size_t>(77 - year_at), ' '));
    EXPECT_EQ(test_support::ScreenText(page, row + 1, flower_end, 81 - flower_end),
              std::string(static_cast<std::size_t>(81 - flower_end), ' '));
    EXPECT_TRUE(test_support::RowIsBlank(page, row + 3));
  }
}

// These rows have the least room to spare. Oklahoma's bird and its blank take 25 cells from column
// 13 and end exactly at the tab's target, 38. One more letter would put the cursor past the
// target, and the tab would drop to the next row.
TEST_F(FiftyStatePagesTest, TightestRows) {
  PrepareDisplay();
  TypeKeys(Repeated(kTurnPage, 13));
  EXPECT_TRUE(RunUntilKeysRunOut(FiftyStatePages));
  const std::vector<platform::TextScreen> pages = PageFrames();
  ASSERT_EQ(pages.size(), 13U);

  struct TightCase {
    const char* what;
    int page;
    std::vector<Span> spans;
  };
  // Pages are counted from 1 here. An attribute of -1 is used for text that crosses from normal to
  // highlighted cells, where no single colour could match.
  const TightCase cases[] = {
      // The bird and its blank fill the left part: no blank from the tab.
      {"Oklahoma's bird",
       9,
       {{19, 1, "State Bird: ", kNormal},
        {19, 13, "Scissortailed Flycatcher ", kHighlight},
        {19, 38, "State Flower: ", kNormal}}},
      // The rightmost column any page uses.
      {"Massachusetts' flower",
       6,
       {{7, 38, "State Flower: ", kNormal},
        {7, 52, "Trailing Arbutus (Mayflower)", kHighlight},
        {7, 80, " ", kNormal},
        {8, 1, "Population is ", kNormal}}},
      {"West Virginia's first line",
       12,
       {{18, 1, "WV - West Virginia, Charleston", -1},
        {18, 31, std::string(7, ' '), kNormal},
        {18, 38, "Became a State: ", kNormal}}},
      {"California's population",
       2,
       {{8, 15, "23,667,837", kHighlight},
        {8, 25, "  (#", kNormal},
        {8, 29, "1", kHighlight},
        {8, 30, ")", kNormal},
        {8, 31, std::string(7, ' '), kNormal}}},
      {"Rhode Island's land area",
       10,
       {{16, 51, "  1,054", kHighlight},
        {16, 75, "50", kHighlight},
        {16, 77, ")", kNormal},
        {16, 78, "   ", kNormal}}},
  };
  for (const TightCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ExpectSpans(pages[static_cast<std::size_t>(c.page - 1)], c.spans);
  }
}

TEST_F(FiftyStatePagesTest, TheSentinelEndsTheLastPage) {
  PrepareDisplay();
  // Twelve pages are turned, and the last "n" leaves the display waiting at the prompt of the
  // thirteenth.
  TypeKeys(Repeated(kTurnPage, 12) + "n");
  EXPECT_FALSE(RunUntilKeysRunOut(FiftyStatePages));
  ExpectSpans({
      {6, 1, "WI - ", kNormal},
      {6, 6, "Wisconsin", kHighlight},
      {10, 1, "WY - ", kNormal},
      {10, 6, "Wyoming", kHighlight},
      {23, 20, "Press <Return> to continue, <ESC> to Quit", kHighlight},
  });
  // The sentinel arrives in the third slot, so neither that slot nor the fourth may show anything,
  // not even labels.
  for (int row = 14; row <= 22; ++row) EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
  // The sentinel counts as a record read, which makes 51 for the fifty states.
  EXPECT_EQ(TableReader.recordsRead, kStateCount + 1);
}

// After the last page the display ends, whichever key ends its prompt.
TEST_F(FiftyStatePagesTest, EveryKeyEndsTheLastPage) {
  for (const char* last_key : {"\r", "q", "\x1b"}) {
    SCOPED_TRACE(last_key);
    // The number of records read outlives the display, so without a reset the second key's run
    // would not start counting from zero.
    ResetProgramState();
    PrepareDisplay();
    TypeKeys(Repeated(kTurnPage, 12) + "n" + last_key);
    EXPECT_TRUE(RunUntilKeysRunOut(FiftyStatePages));
    EXPECT_EQ(TableReader.recordsRead, kStateCount + 1);
    // Rewinding returns the line and position to the start but leaves recordsRead alone, so the
    // total can still be checked after the display has ended.
    EXPECT_EQ(TableReader.line, 0U);
    EXPECT_EQ(TableReader.position, 0U);
  }
}

TEST_F(FiftyStatePagesTest, EscapeLeavesAfterTheFirstPage) {
  PrepareDisplay();
  TypeKeys("n\x1b");
  EXPECT_TRUE(RunUntilKeysRunOut(FiftyStatePages));
  EXPECT_EQ(PageFrames().size(), 1U);
  // No record read after the page's four, and the reader rewound.
  EXPECT_EQ(TableReader.recordsRead, 4);
  // Rewinding does not load a record: the page's fourth state stays current until the next read,
  // which then delivers the first state again.
  EXPECT_EQ(CurrentRecord.abbreviation, "AR");
  ReadStateRecord();
  EXPECT_EQ(CurrentRecord.abbreviation, "AK");
}

// The display looks at LastKey only after the page-end prompt returns. On the second page Escape
// answers the print question and "q" follows it, so "q" is the key that counts and the third page
// appears.
TEST_F(FiftyStatePagesTest, PrintAnswersAndQTurnThePage) {
  PrepareDisplay();
  TypeKeys(
      "nq\x1bq"
      "n");  // Escape at the print question only declines printing
  EXPECT_FALSE(RunUntilKeysRunOut(FiftyStatePages));
  const std::vector<platform::TextScreen> pages = PageFrames();
  // The third page is included because its "n" brought it to the continue prompt, where the keys
  // ran out.
  ASSERT_EQ(pages.size(), 3U);
  EXPECT_EQ(test_support::ScreenText(pages[1], 6, 1, 15), "CA - California");
  EXPECT_EQ(test_support::ScreenText(pages[2], 6, 1, 12), "FL - Florida");
}

}  // namespace
