// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displays/displays.h"
#include "states/state_table.h"
#include "test_support/states_fixture.h"

namespace {

class NamesListTest : public StatesTest {
 protected:
  // Entry k (from 0) of a list that starts on `first_row`: its text and
  // colours, and the blanks of its entry up to where the next one starts.
  static void ExpectEveryEntry(const platform::TextScreen& screen, int first_row) {
    const std::vector<StateRecord> states = AllStates();
    for (std::size_t k = 0; k < states.size(); ++k) {
      const StateRecord& state = states[k];
      const int row = first_row + static_cast<int>(k / 3);
      const int column = 5 + 24 * static_cast<int>(k % 3);
      SCOPED_TRACE("entry " + std::to_string(k + 1) + " " + state.abbreviation);
      test_support::ExpectSpans(screen, {
                                            {row, column, state.abbreviation, kBright},
                                            {row, column + 2, " - ", kNormal},
                                            {row, column + 5, state.name, kHighlight},
                                        });
      const int after = column + 5 + static_cast<int>(state.name.size());
      EXPECT_EQ(test_support::ScreenText(screen, row, after, column + 24 - after),
                std::string(static_cast<std::size_t>(column + 24 - after), ' '));
    }
  }
};

TEST_F(NamesListTest, FromTheMenuEveryEntryInThreeColumns) {
  PrepareDisplay();
  EXPECT_FALSE(RunUntilKeysRunOut(NamesList));
  ExpectEveryEntry(Console::Screen(), 6);
  ExpectSpans({
      {6, 1, "    AK - Alaska", -1},
      {6, 29, "AL - Alabama", -1},
      {6, 53, "AZ - Arizona", -1},
      {22, 5, "WI - Wisconsin", -1},
      {22, 29, "WY - Wyoming", -1},
      // The last zone move's blanks, then nothing.
      {22, 46, std::string(11, ' '), kHighlight},
      {22, 57, std::string(24, ' '), kNormal},
      // The short print question, with row 23 still empty.
      {24, 27, " Print this screen (Y/N)? ", kReverse},
  });
  EXPECT_TRUE(RowIsBlank(5));
  EXPECT_TRUE(RowIsBlank(23));
}

TEST_F(NamesListTest, ALongFirstEntryIsCoveredByTheNextOne) {
  PrepareDisplay();
  EXPECT_FALSE(RunUntilKeysRunOut(NamesList));
  // South Carolina ends at column 23; its blanks and zone move reach 42,
  // under South Dakota.
  EXPECT_EQ(RowText(19), "    SC - South Carolina     SD - South Dakota       TN - Tennessee" +
                             std::string(14, ' '));
  EXPECT_EQ(test_support::SpanAttribute(Console::Screen(), 19, 24, 5), kHighlight);
}

TEST_F(NamesListTest, FromTheLookupRowsEightToTwentyFourAndBackToTheCaller) {
  PrepareDisplay();
  Console::SetColor(NormalColor, 0);
  FromLookup = kFromLookupFlag;
  ListRow = 8;
  EXPECT_TRUE(RunUntilKeysRunOut(NamesList));
  ExpectEveryEntry(Console::Screen(), 8);
  ExpectSpans({
      {24, 5, "WI - Wisconsin", -1},
      {24, 29, "WY - Wyoming", -1},
  });
  // Nothing scrolled, and nothing waited for.
  for (const int row : {5, 6, 7}) EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
  EXPECT_EQ(ShortPrompt, 0);
  EXPECT_TRUE(recorder.Frames().empty());
}

TEST_F(NamesListTest, LeavesTheReaderRewoundWithoutReadingTheSentinel) {
  PrepareDisplay();
  FromLookup = kFromLookupFlag;
  ListRow = 8;
  EXPECT_TRUE(RunUntilKeysRunOut(NamesList));
  EXPECT_EQ(TableReader.recordsRead, kStateCount);
  EXPECT_EQ(CurrentRecord.abbreviation, "WY");
  ReadStateRecord();
  EXPECT_EQ(CurrentRecord.abbreviation, "AK");
}

}  // namespace
