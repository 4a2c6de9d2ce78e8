// SPDX-License-Identifier: MIT
#include "states/state_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "console/run_end.h"

namespace {

// Checks the stored state table and its reader, from single items up to facts that hold over all
// fifty records. Each test first puts the shared reader on a table, then reads forward;
// ReadStateRecord leaves its result in the global CurrentRecord, so records are copied out before
// the next read. Reader and record outlive a test, which is why the fixture resets both around
// each one. Later tests swap in small tables of their own to pin the rules for blanks, quotation
// marks and a table's end.
class StateTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStateTable(); }
  // Tests that call ReadStatesFrom leave the reader looking at lines owned by a local vector,
  // which is gone once the test body returns. This puts it back on StateTable.
  void TearDown() override { ResetStateTable(); }

  // Every state record of the table, read from the top.
  static std::vector<StateRecord> ReadAllStates() {
    RewindStates();
    std::vector<StateRecord> states;
    // Stops after the fiftieth state, so the reader is left on the sentinel's first item.
    for (int i = 0; i < kStateCount; ++i) {
      ReadStateRecord();
      // A copy is needed, since the next read overwrites CurrentRecord.
      states.push_back(CurrentRecord);
    }
    return states;
  }

  static bool AllDigits(const std::string& text) {
    // The empty check matters because all_of is true for an empty range. A sign, blank or decimal
    // point fails too.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
};

TEST_F(StateTableTest, FiftyStatesInTableOrderThenTheSentinel) {
  const std::array<const char*, kStateCount> abbreviations = {
      "AK", "AL", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID", "IL",
      "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT",
      "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "RI",
      "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY",
  };
  const std::vector<StateRecord> states = ReadAllStates();
  for (std::size_t i = 0; i < abbreviations.size(); ++i) {
    EXPECT_EQ(states[i].abbreviation, abbreviations[i]) << "position " << i + 1;
  }
  EXPECT_EQ(states.front().name, "Alaska");
  EXPECT_EQ(states.back().name, "Wyoming");

  // Goes on from where ReadAllStates stopped, so this is the 51st record.
  ReadStateRecord();
  const std::string zz(kSentinelAbbreviation);
  const StateRecord sentinel = {zz, zz, zz, zz, zz, zz, zz, zz, zz, zz, zz, zz, zz, zz, zz};
  EXPECT_EQ(CurrentRecord, sentinel);
}

TEST_F(StateTableTest, WholeRecordsKeepTheirSpellings) {
  struct RecordCase {
    // Counts from 1, so Ohio at 35 is states[34].
    int position;
    StateRecord record;
  };
  const RecordCase cases[] = {
      {1,
       {"AK", "Alaska", "Juneau", "June 30", "1958", "Willow Ptarmigan", "Forget-Me-Not", "49",
        "401851", "570833", "1", "50", "Last Frontier", "Mt. McKinley", "20320"}},
      {2,
       {"AL", "Alabama", "Montgomery", "December 14", "1819", "Yellowhammer", "Camillia", "22",
        "3893978", "50766", "28", "22", "Yellowhammer", "Cheaha Mountain", "2407"}},
      {8,
       {"DE", "Delaware", "Dover", "December 7", "1787", "Blue Hen Chicken", "Peach Blossom", "1",
        "594317", "1933", "49", "47", "First", "Ebright Road, New Castle Co.", "442"}},
      {35,
       {"OH", "Ohio", "Columbus", "March 1", "1803", "Cardinal", "Scarlet Carnation", "17",
        "10797624", "41004", "35", "6", "Buckeye", "Campball Hill", "1550"}},
      {50,
       {"WY", "Wyoming", "Cheyenne", "July 10", "1890", "Meadowlark", "Indian Paintbrush", "44",
        "469557", "96988", "9", "49", "Equality", "Gannett Peak", "13804"}},
  };
  const std::vector<StateRecord> states = ReadAllStates();
  for (const RecordCase& c : cases) {
    EXPECT_EQ(states[static_cast<std::size_t>(c.position - 1)], c.record)
        << "position " << c.position;
  }
}

TEST_F(StateTableTest, QuotesApostrophesAndParenthesesAreKept) {
  const std::vector<StateRecord> states = ReadAllStates();
  const auto state = [&](std::string_view abbreviation) {
    // The result of find_if is used without a check against end(), so ask only for abbreviations
    // the table holds.
    return *std::find_if(states.begin(), states.end(), [&](const StateRecord& record) {
      return record.abbreviation == abbreviation;
    });
  };
  // The quoted comma does not split the item, and the next item follows it.
  EXPECT_EQ(state("DE").highestPoint, "Ebright Road, New Castle Co.");
  // Had the comma inside the quotation marks split the item, the elevation would hold "New Castle
  // Co." instead.
  EXPECT_EQ(state("DE").elevation, "442");
  EXPECT_EQ(state("MN").flower, "Lady's Slipper");
  EXPECT_EQ(state("TN").highestPoint, "Clingman's Dome");
  EXPECT_EQ(state("HI").bird, "Nene (Hawaiian Goose)");
  EXPECT_EQ(state("MA").flower, "Trailing Arbutus (Mayflower)");
  EXPECT_EQ(state("FL").highestPoint, "North boundry Walton Co.");
}

TEST_F(StateTableTest, ItemsCountAcrossRecordsAndLines) {
  RewindStates();
  std::vector<std::string> items;
  items.reserve(51 * kStateRecordFields);
  // 51 records of 15 items make 765, so the last index is 764. Record n starts at index 15 * (n -
  // 1): Wyoming, the 50th, fills 735 to 749.
  for (int i = 0; i < 51 * static_cast<int>(kStateRecordFields); ++i) items.push_back(ReadItem());
  EXPECT_EQ(items[7], "49");       // the last item of Alaska's first line
  EXPECT_EQ(items[8], "401851");   // and the first of its second
  EXPECT_EQ(items[15], "AL");      // the 16th: the second record begins
  EXPECT_EQ(items[749], "13804");  // the 750th: Wyoming's elevation
  EXPECT_EQ(items[750], "ZZ");     // the 751st: the sentinel begins
  EXPECT_EQ(items[764], "ZZ");     // the 765th: the sentinel's last
}

TEST_F(StateTableTest, Extremes) {
  const std::vector<StateRecord> states = ReadAllStates();
  // Builds a comparison for any one field by its member pointer. The values are compared as
  // numbers because text order would put "96988" above "401851".
  const auto by = [](std::string StateRecord::*field) {
    return [field](const StateRecord& a, const StateRecord& b) {
      return std::stol(a.*field) < std::stol(b.*field);
    };
  };
  const auto population = by(&StateRecord::population);
  const auto land_area = by(&StateRecord::landArea);
  const auto elevation = by(&StateRecord::elevation);
  const auto max_population = std::max_element(states.begin(), states.end(), population);
  const auto min_population = std::min_element(states.begin(), states.end(), population);
  const auto max_area = std::max_element(states.begin(), states.end(), land_area);
  const auto min_area = std::min_element(states.begin(), states.end(), land_area);
  const auto max_elevation = std::max_element(states.begin(), states.end(), elevation);
  // Joining the abbreviation and the value checks both at once, and a failure shows which state
  // was found and with what figure.
  EXPECT_EQ(max_population->abbreviation + max_population->population, "CA23667837");
  EXPECT_EQ(min_population->abbreviation + min_population->population, "AK401851");
  EXPECT_EQ(max_area->abbreviation + max_area->landArea, "AK570833");
  EXPECT_EQ(min_area->abbreviation + min_area->landArea, "RI1054");
  EXPECT_EQ(max_elevation->abbreviation + max_elevation->elevation, "AK20320");
}

// What the displays rely on, over the whole table.
TEST_F(StateTableTest, InvariantsHoldForEveryRecord) {
  const std::vector<StateRecord> states = ReadAllStates();
  // Sets drop duplicates, so their sizes after the loop show whether any abbreviation or entry
  // order came twice.
  std::set<std::string> abbreviations;
  std::set<long> entry_orders;
  for (const StateRecord& state : states) {
    SCOPED_TRACE(state.abbreviation);
    EXPECT_NE(state.abbreviation, kSentinelAbbreviation);
    // The size is tested first, so the two characters are looked at only when they exist. The
    // casts are there because isupper takes no negative values other than EOF.
    EXPECT_TRUE(state.abbreviation.size() == 2 &&
                std::isupper(static_cast<unsigned char>(state.abbreviation[0])) &&
                std::isupper(static_cast<unsigned char>(state.abbreviation[1])));
    abbreviations.insert(state.abbreviation);
    for (const std::string* number :
         {&state.statehoodYear, &state.entryOrder, &state.population, &state.landArea,
          &state.areaRank, &state.populationRank, &state.elevation}) {
      EXPECT_TRUE(AllDigits(*number)) << '"' << *number << '"';
    }
    // Kept as numbers so that the set's first and last are the true extremes; as text, "9" would
    // sort after "50".
    entry_orders.insert(std::stol(state.entryOrder));
    // The length limits from here on bound the text of each field; California's 23667837 uses all
    // 8 characters allowed for a population.
    EXPECT_LE(state.population.size(), 8U);
    EXPECT_LE(state.landArea.size(), 6U);
    EXPECT_LE(std::stol(state.elevation), 20320);
    EXPECT_LE(state.name.size(), 14U);
    EXPECT_LE(state.capital.size(), 14U);
    EXPECT_LE(state.statehoodDate.size(), 11U);
    EXPECT_EQ(state.statehoodYear.size(), 4U);
    EXPECT_LE(state.bird.size(), 24U);
    EXPECT_LE(state.flower.size(), 28U);
    EXPECT_LE(state.nickname.size(), 19U);
    EXPECT_LE(state.highestPoint.size(), 28U);
  }
  EXPECT_EQ(abbreviations.size(), 50U);
  // Fifty different whole numbers with 1 the smallest and 50 the largest must be exactly 1 to 50,
  // with no gap.
  EXPECT_EQ(entry_orders.size(), 50U);
  EXPECT_EQ(*entry_orders.begin(), 1);
  EXPECT_EQ(*entry_orders.rbegin(), 50);

  // Rank 1 is the largest value and the ranks follow the values.
  const auto check_ranks = [&](std::string StateRecord::*value, std::string StateRecord::*rank) {
    // Sorts a copy, since the records are needed in table order again for the second call.
    std::vector<StateRecord> sorted = states;
    std::sort(sorted.begin(), sorted.end(), [&](const StateRecord& a, const StateRecord& b) {
      return std::stol(a.*value) > std::stol(b.*value);
    });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      // With the largest value first, index i must carry rank i + 1. Alaska's population, the
      // smallest, lands at index 49 and must have rank "50".
      EXPECT_EQ(sorted[i].*rank, std::to_string(i + 1)) << sorted[i].abbreviation;
      if (i > 0) {
        // Equal values end up side by side after the sort, so comparing neighbours finds any tie.
        // A tie would leave the order, and so the expected ranks, undecided.
        EXPECT_NE(sorted[i].*value, sorted[i - 1].*value) << sorted[i].abbreviation;
      }
    }
  };
  check_ranks(&StateRecord::population, &StateRecord::populationRank);
  check_ranks(&StateRecord::landArea, &StateRecord::areaRank);
}

TEST_F(StateTableTest, RewindStartsAgainAtAlaska) {
  RewindStates();
  for (int i = 0; i < 7; ++i) ReadStateRecord();
  // One item more than seven whole records leaves the reader inside the eighth, so the rewind is
  // tried from the middle of a line.
  ReadItem();
  RewindStates();
  ReadStateRecord();
  EXPECT_EQ(CurrentRecord.abbreviation, "AK");
}

TEST_F(StateTableTest, ReadingPastTheSentinelIsAnInternalError) {
  RewindStates();
  // Fifty states and the sentinel use up the table, so the next read has no item left.
  for (int i = 0; i < kStateCount + 1; ++i) ReadStateRecord();
  try {
    ReadStateRecord();
    FAIL() << "read past the end";
  } catch (const Console::InternalError& error) {
    // The reader throws the same type for a malformed quoted item, so the message is checked to
    // tell the two apart.
    EXPECT_NE(std::string(error.what()).find("past its end"), std::string::npos) << error.what();
  }
}

// Each table is read item by item until its end; `items` is everything it
// yields.
struct ReaderCase {
  std::vector<std::string_view> lines;
  std::vector<std::string> items;
};

TEST_F(StateTableTest, ReadItemRules) {
  const ReaderCase cases[] = {
      {{"a,b,c"}, {"a", "b", "c"}},
      {{"  a ,\t b  , c  "}, {"a", "b", "c"}},    // blanks around items do not count
      {{"a,,b", "c,"}, {"a", "", "b", "c", ""}},  // empty items, one at a line's end
      {{""}, {""}},                               // an empty line is one empty item
      {{"a", "b"}, {"a", "b"}},                   // a line end ends an item
      {{"\"x, y\",z"}, {"x, y", "z"}},            // commas inside quotation marks
      {{"  \" padded \"  , z"}, {" padded ", "z"}},
      {{"\"open, to the end", "next"}, {"open, to the end", "next"}},
      {{"\"\",x"}, {"", "x"}},
      {{"say \"hi\",x"}, {"say \"hi\"", "x"}},  // a quotation mark inside is ordinary
      {{"a\tb ,c"}, {"a\tb", "c"}},             // only blanks are trimmed at the end
      {{"Lady's Slipper,(x)"}, {"Lady's Slipper", "(x)"}},
  };
  for (const ReaderCase& c : cases) {
    std::string shown;
    for (std::string_view line : c.lines) shown += "[" + std::string(line) + "]";
    SCOPED_TRACE(shown);
    // The reader only views these lines; they stay alive because `cases` lasts until the end of
    // the test.
    ReadStatesFrom(c.lines);
    std::vector<std::string> items;
    try {
      // The loop is meant to end by the exception. The limit of 20, well above the five items of
      // the longest case, stops it if the reader never reports an end.
      for (int guard = 0; guard < 20; ++guard) items.push_back(ReadItem());
      ADD_FAILURE() << "no end of the table";
    } catch (const Console::InternalError&) {
    }
    // Items read before the exception are still in the vector, so a missing, extra or wrongly
    // split item shows here.
    EXPECT_EQ(items, c.items);
  }
}

TEST_F(StateTableTest, TextAfterAClosingQuotationMarkIsAnInternalError) {
  // The fault is on the second line, after a good item, so that the message must give the line
  // where it happened, counted from 1.
  const std::vector<std::string_view> lines = {"ok", "\"Mt. Hood\" x,1"};
  ReadStatesFrom(lines);
  EXPECT_EQ(ReadItem(), "ok");
  try {
    ReadItem();
    FAIL() << "malformed item read";
  } catch (const Console::InternalError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("line 2"), std::string::npos) << what;
    EXPECT_NE(what.find("quotation mark"), std::string::npos) << what;
  }
}

TEST_F(StateTableTest, AGivenTableIsReadInRecordsAndCanBeShort) {
  // The first two lines hold 8 and 7 items, one full record. The third has only two, so the second
  // record runs out at its third item.
  const std::vector<std::string_view> lines = {
      "QQ,Quorland,,May 1,1901,Owl,Fern,51",
      "1,2,3,4,Test,\"Peak, North\",5",
      "ZZ,ZZ",
  };
  ReadStatesFrom(lines);
  ReadStateRecord();
  // The third item lies between two adjacent commas; it must be read as empty and not skipped, or
  // every later field would shift by one.
  EXPECT_EQ(CurrentRecord.capital, "");
  EXPECT_EQ(CurrentRecord.highestPoint, "Peak, North");
  EXPECT_EQ(CurrentRecord.elevation, "5");
  EXPECT_THROW(ReadStateRecord(), Console::InternalError);
}

}  // namespace
