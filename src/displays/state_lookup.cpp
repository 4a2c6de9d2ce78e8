// SPDX-License-Identifier: MIT
// Menu choice 2: every field of one state, chosen by its abbreviation, in a
// block centred on the screen; asked again until a blank answer or Escape.
#include <string_view>

#include "console/console.h"
#include "console/line_input.h"
#include "console/number_picture.h"
#include "displays/displays.h"
#include "prompts/page_end_prompt.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"
#include "states/state_table.h"

std::string LookupAnswer;
std::int16_t HeaderColumn;
std::int16_t BlockColumn;

void ResetStateLookup() {
  LookupAnswer.clear();
  HeaderColumn = 0;
  BlockColumn = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetStateLookup(), true);
}  // namespace

namespace {

constexpr std::int16_t kListFirstRow = 8;
constexpr std::int16_t kQuestionRow = 6;
constexpr std::int16_t kQuestionColumn = 10;
constexpr std::string_view kQuestion = "Enter State abbreviation for which you want information: ";
constexpr std::size_t kAbbreviationLength = 2;
constexpr std::int16_t kHeaderRow = 6;
constexpr std::int16_t kBlockFirstRow = 8;
constexpr std::int16_t kReverseForeground = 0;
constexpr std::int16_t kReverseBackground = 7;
constexpr std::int16_t kEscape = 27;

// Starts a row of the block with its label; the value follows in
// HighlightColor.
void BeginRow(std::int16_t row, std::string_view label) {
  Console::MoveCursor(row, BlockColumn);
  WriteLabel(label);
  Console::SetColor(HighlightColor);
}

void EndRow() {
  Console::WriteLineEnd();
  Console::SetColor(NormalColor);
}

void DrawStateBlock() {
  const StateRecord& state = CurrentRecord;
  // The name and 20 columns for the text around it.
  HeaderColumn = CenterColumnOf(state.name.size() + 20);
  Console::MoveCursor(kHeaderRow, HeaderColumn);
  Console::SetColor(NormalColor, 0);
  Console::WriteText("Information for  ");
  Console::SetColor(kReverseForeground, kReverseBackground);
  Console::WriteText(" " + state.name + " ", Console::Ending::kLineEnd);
  Console::SetColor(NormalColor, 0);

  // The row-19 line around the highest point: "Highest point is ", ", ",
  // the six-column elevation and " feet".
  BlockColumn = CenterColumnOf(state.highestPoint.size() + 30);
  PopulationNumber = FieldNumber(state.population);
  LandAreaNumber = FieldNumber(state.landArea);
  const std::int16_t elevation = Console::RoundToInt16(Console::TextNumber(state.elevation));

  std::int16_t row = kBlockFirstRow;
  BeginRow(row++, "Abbreviation is ");
  WriteValue(state.abbreviation);
  EndRow();
  BeginRow(row++, "Capital is ");
  WriteValue(state.capital);
  EndRow();
  BeginRow(row++, "Became a State ");
  WriteValue(state.statehoodDate);
  WriteLabel(", ");
  WriteValue(state.statehoodYear);
  EndRow();
  BeginRow(row++, "State bird is ");
  WriteValue(state.bird);
  EndRow();
  BeginRow(row++, "State flower is ");
  WriteValue(state.flower);
  EndRow();
  BeginRow(row++, "Entered as State #");
  WriteValue(state.entryOrder);
  EndRow();
  BeginRow(row++, "Population in 1980: ");
  Console::WriteNumberPicture(PopulationNumber, "##,###,###");
  EndRow();
  BeginRow(row++, "Rank in population size is number ");
  WriteValue(state.populationRank);
  EndRow();
  BeginRow(row++, "Land area is ");
  Console::WriteNumberPicture(LandAreaNumber, "###,### ");
  WriteLabel("square miles");
  EndRow();
  BeginRow(row++, "Rank in land area is #");
  WriteValue(state.areaRank);
  EndRow();
  BeginRow(row++, "Nickname is ");
  WriteValue(state.nickname);
  WriteLabel(" State");
  EndRow();
  BeginRow(row, "Highest point is ");
  WriteValue(state.highestPoint);
  WriteLabel(", ");
  Console::SetColor(HighlightColor);
  Console::WriteNumberPicture(elevation, "##,###");
  WriteLabel(" feet");
  EndRow();
}

}  // namespace

void StateLookup() {
  for (;;) {
    Console::SetColor(NormalColor, 0);
    FromLookup = kFromLookupFlag;
    ListRow = kListFirstRow;
    NamesList();
    FromLookup = 0;

    Console::MoveCursor(kQuestionRow, kQuestionColumn);
    Console::SetColor(NormalColor, 0);
    LookupAnswer = Console::ReadLine(kQuestion);
    ClearWorkArea();
    if (Console::TrimBlanks(LookupAnswer, Console::Side::kRight).empty()) return;
    LookupAnswer = Console::UpperCase(LookupAnswer);
    if (LookupAnswer.size() != kAbbreviationLength) continue;

    // All fifty, without stopping at a match, and never the sentinel.
    for (std::int16_t record = 1; record <= kStateCount; ++record) {
      ReadStateRecord();
      if (LookupAnswer == CurrentRecord.abbreviation) DrawStateBlock();
    }
    RewindStates();
    PageEndPrompt();
    if (LastKey == kEscape) return;
  }
}
