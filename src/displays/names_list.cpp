// SPDX-License-Identifier: MIT
// Menu choice 3, and the lookup's reminder: every abbreviation and name in
// three columns.
#include "console/console.h"
#include "displays/displays.h"
#include "prompts/page_end_prompt.h"
#include "screen/screen_routines.h"
#include "states/state_table.h"

std::int16_t ListRow;
std::int16_t ListColumn;
std::int16_t FromLookup;

void ResetNamesList() {
  ListRow = 0;
  ListColumn = 0;
  FromLookup = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetNamesList(), true);
}  // namespace

namespace {

constexpr std::int16_t kMenuFirstRow = 6;
constexpr std::int16_t kFirstColumn = 5;
// An entry is its name and ten more characters, and no name is longer than
// 14: a 24-column step keeps the entries apart.
constexpr std::int16_t kColumnStep = 24;
// Past the third column (53), the next row.
constexpr std::int16_t kWrapAbove = 55;
constexpr std::int16_t kAbbreviationColor = 15;

}  // namespace

void NamesList() {
  // The lookup has set the colour and its own first row.
  if (FromLookup != kFromLookupFlag) {
    Console::SetColor(NormalColor, 0);
    ListRow = kMenuFirstRow;
  }
  ListColumn = kFirstColumn;
  for (std::int16_t entry = 1; entry <= kStateCount; ++entry) {
    ReadStateRecord();
    Console::MoveCursor(ListRow, ListColumn);
    Console::SetColor(kAbbreviationColor);
    Console::WriteText(CurrentRecord.abbreviation);
    Console::SetColor(NormalColor);
    Console::WriteText(" - ");
    Console::SetColor(HighlightColor);
    Console::WriteText(CurrentRecord.name);
    // From the third column the zone move ends the line instead.
    Console::WriteText("     ", Console::Ending::kNextPrintZone);
    Console::SetColor(NormalColor);
    ListColumn = static_cast<std::int16_t>(ListColumn + kColumnStep);
    if (ListColumn > kWrapAbove) {
      ListColumn = kFirstColumn;
      ++ListRow;
    }
  }
  RewindStates();
  if (FromLookup == kFromLookupFlag) return;
  ShortPrompt = kShortPromptForm;
  PageEndPrompt();
}
