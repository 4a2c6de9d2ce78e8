// SPDX-License-Identifier: MIT
// Menu choice 1: the whole table, four states to a page, each page ended by
// the page-end prompts.
#include <string_view>

#include "console/console.h"
#include "console/number_picture.h"
#include "displays/displays.h"
#include "prompts/page_end_prompt.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"
#include "states/state_table.h"

std::int32_t PopulationNumber;
std::int32_t LandAreaNumber;

void ResetFiftyStatePages() {
  PopulationNumber = 0;
  LandAreaNumber = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetFiftyStatePages(), true);
}  // namespace

std::int32_t FieldNumber(const std::string& field) {
  return Console::RoundToInt32(Console::TextNumber(field));
}

void WriteLabel(std::string_view text) {
  Console::SetColor(NormalColor);
  Console::WriteText(text);
}

void WriteValue(std::string_view text) {
  Console::SetColor(HighlightColor);
  Console::WriteText(text);
}

namespace {

// Thirteen pages hold the fifty states; the sentinel ends the last one too.
constexpr std::int16_t kPageCount = 13;
constexpr std::int16_t kSlotsPerPage = 4;
constexpr std::int16_t kFirstRow = 6;
constexpr std::int16_t kRightPartColumn = 38;
constexpr std::int16_t kEscape = 27;

void ToRightPart() {
  Console::SetColor(NormalColor);
  Console::TabToColumn(kRightPartColumn);
}

// The state's three lines of facts and a blank line, from column 1 of the
// cursor's row.
void WriteState() {
  const StateRecord& state = CurrentRecord;
  WriteLabel(state.abbreviation);
  WriteLabel(" - ");
  WriteValue(state.name);
  WriteLabel(", ");
  WriteValue(state.capital);
  ToRightPart();
  WriteLabel("Became a State: ");
  WriteValue(state.statehoodDate);
  WriteLabel(", ");
  WriteValue(state.statehoodYear);
  Console::WriteLineEnd();

  WriteLabel("State Bird: ");
  WriteValue(state.bird);
  WriteValue(" ");
  ToRightPart();
  WriteLabel("State Flower: ");
  WriteValue(state.flower);
  Console::WriteLineEnd();

  PopulationNumber = FieldNumber(state.population);
  LandAreaNumber = FieldNumber(state.landArea);
  WriteLabel("Population is ");
  Console::SetColor(HighlightColor);
  Console::WriteNumberPicture(PopulationNumber, "##,###,###");
  WriteLabel("  (#");
  WriteValue(state.populationRank);
  WriteLabel(")");
  ToRightPart();
  WriteLabel("Land area is ");
  Console::SetColor(HighlightColor);
  Console::WriteNumberPicture(LandAreaNumber, "###,###");
  WriteLabel(" square miles");
  WriteLabel("  (#");
  WriteValue(state.areaRank);
  WriteLabel(")");
  Console::WriteLineEnd();

  Console::WriteLineEnd();
}

}  // namespace

void FiftyStatePages() {
  Console::SetColor(NormalColor, 0);
  for (std::int16_t page = 1; page <= kPageCount; ++page) {
    Console::MoveCursor(kFirstRow, 1);
    bool last_page = false;
    for (std::int16_t slot = 1; slot <= kSlotsPerPage; ++slot) {
      ReadStateRecord();
      if (CurrentRecord.abbreviation == kSentinelAbbreviation) {
        last_page = true;
        break;
      }
      WriteState();
    }
    PageEndPrompt();
    if (LastKey == kEscape || last_page) break;
  }
  RewindStates();
}
