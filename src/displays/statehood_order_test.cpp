// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/run_end.h"
#include "displays/displays.h"
#include "states/state_table.h"
#include "test_support/states_fixture.h"

namespace {

using StatehoodOrderTest = StatesTest;

TEST_F(StatehoodOrderTest, TitleAndEveryPositionInItsColumn) {
  // Indexed by entry order less one, which needs the table's numbers to run from 1 to 50, each
  // held once.
  std::vector<StateRecord> by_order(kStateCount);
  for (const StateRecord& state : AllStates()) {
    by_order[static_cast<std::size_t>(std::stoi(state.entryOrder) - 1)] = state;
  }
  PrepareDisplay();
  EXPECT_FALSE(RunUntilKeysRunOut(StatehoodOrder));

  // The title's 33 characters centre on columns 24 to 56; the cells beside it must not take its
  // reverse colours.
  ExpectSpans({
      {5, 1, std::string(23, ' '), kNormal},
      {5, 24, " States Sorted by Statehood Date ", kReverse},
      {5, 57, std::string(24, ' '), kNormal},
  });
  for (int n = 1; n <= kStateCount; ++n) {
    const StateRecord& state = by_order[static_cast<std::size_t>(n - 1)];
    SCOPED_TRACE("number " + std::to_string(n) + " " + state.name);
    // Number 50 works out as row 6 + 49 / 3 = 22 and column 3 + 26 * 1 = 29.
    const int row = 6 + (n - 1) / 3;
    const int column = 3 + 26 * ((n - 1) % 3);
    const int name_end = column + 5 + static_cast<int>(state.name.size());
    ExpectSpans({
        {row, column, (n < 10 ? " " : "") + std::to_string(n), kBright},
        {row, column + 2, " - ", kNormal},
        {row, column + 5, state.name, kHighlight},
        {row, name_end, " " + state.statehoodYear, kBright},
    });
  }
  EXPECT_EQ(RowText(6), "   1 - Delaware 1787" + std::string(8, ' ') + " 2 - Pennsylvania 1787" +
                            std::string(4, ' ') + " 3 - New Jersey 1787" + std::string(6, ' '));
  // The longest third-column lines end at column 77.
  EXPECT_EQ(TextAt(7, 55, 23), " 6 - Massachusetts 1788");
  EXPECT_EQ(TextAt(8, 55, 23), " 9 - New Hampshire 1788");
  EXPECT_EQ(TextAt(7, 78, 3), "   ");
  // The order of entry, not of the dates.
  EXPECT_EQ(TextAt(9, 29, 24), "11 - North Carolina 1789");
  EXPECT_EQ(TextAt(9, 55, 18), "12 - New York 1788");
  // Forty-eight numbers fill rows 6 to 21, so 49 and 50 stand alone on row 22 with the third
  // column blank.
  EXPECT_EQ(RowText(22), "  49 - Alaska 1958" + std::string(10, ' ') + "50 - Hawaii 1959" +
                             std::string(36, ' '));
  EXPECT_TRUE(RowIsBlank(23));
  ExpectSpans({{24, 27, " Print this screen (Y/N)? ", kReverse}});
}

TEST_F(StatehoodOrderTest, EachPositionIsScannedForFromTheTop) {
  PrepareDisplay();
  EXPECT_FALSE(RunUntilKeysRunOut(StatehoodOrder));
  // Finding position n reads n records, as the scan restarts at the top: 1 + 2 + ... + 50 = 50 *
  // 51 / 2 = 1275.
  EXPECT_EQ(TableReader.recordsRead, 1275);
  // The loop ends only once the number has passed the last position.
  EXPECT_EQ(OrderNumber, kStateCount + 1);
}

// A position no record holds runs the scan into the table's end, which
// stops the program instead of looping.
TEST_F(StatehoodOrderTest, AMissingPositionIsAnInternalError) {
  // Two lines make a record, and the eighth field of the first line is the entry order: 1 and 3
  // are held, 2 is not.
  const std::vector<std::string_view> lines = {
      "AA,Aland,A,May 1,1900,Owl,Fern,1", "1,1,1,1,A,A,1",
      "BB,Bland,B,May 2,1901,Owl,Fern,3", "2,2,2,2,B,B,2",
      "ZZ,ZZ,ZZ,ZZ,ZZ,ZZ,ZZ,ZZ",          "ZZ,ZZ,ZZ,ZZ,ZZ,ZZ,ZZ",
  };
  ReadStatesFrom(lines);
  PrepareDisplay();
  EXPECT_THROW(StatehoodOrder(), Console::InternalError);
  // Position 1 was drawn before the scan for 2 failed; the 13 columns cut its year, 1900, after
  // two digits.
  EXPECT_EQ(TextAt(6, 3, 13), " 1 - Aland 19");
}

}  // namespace
