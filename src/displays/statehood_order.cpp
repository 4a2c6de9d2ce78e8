// SPDX-License-Identifier: MIT
// Menu choice 4: the states in the order they entered the Union, found by
// scanning the table from the top for each position in turn.
#include <string_view>

#include "console/console.h"
#include "console/number_picture.h"
#include "displays/displays.h"
#include "prompts/page_end_prompt.h"
#include "screen/screen_routines.h"
#include "states/state_table.h"

std::int16_t OrderNumber;

void ResetStatehoodOrder() {
  OrderNumber = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetStatehoodOrder(), true);
}  // namespace

namespace {

constexpr std::int16_t kTitleRow = 5;
constexpr std::string_view kTitle = " States Sorted by Statehood Date ";
constexpr std::int16_t kFirstRow = 6;
constexpr std::int16_t kFirstColumn = 3;
// A line is its name and ten more characters: with names of at most 14, a
// third-column line still ends by column 78.
constexpr std::int16_t kColumnStep = 26;
// Past the third column (55), the next row.
constexpr std::int16_t kWrapAbove = 55;
constexpr std::int16_t kNumberColor = 15;
constexpr std::int16_t kReverseForeground = 0;
constexpr std::int16_t kReverseBackground = 7;

}  // namespace

void StatehoodOrder() {
  ListColumn = kFirstColumn;
  ListRow = kFirstRow;
  OrderNumber = 1;

  Console::SetColor(kReverseForeground, kReverseBackground);
  CenterRow = kTitleRow;
  CenterText = kTitle;
  CenterLine();
  Console::SetColor(NormalColor, 0);

  while (OrderNumber <= kStateCount) {
    // The reader is not rewound between misses: the scan goes on down the
    // table. A position no state holds runs into the table's end.
    std::int16_t entry_order = 0;
    do {
      ReadStateRecord();
      entry_order = Console::RoundToInt16(Console::TextNumber(CurrentRecord.entryOrder));
    } while (entry_order != OrderNumber);

    Console::MoveCursor(ListRow, ListColumn);
    Console::SetColor(kNumberColor);
    Console::WriteNumberPicture(entry_order, "##");
    Console::SetColor(NormalColor);
    Console::WriteText(" - ");
    Console::SetColor(HighlightColor);
    Console::WriteText(CurrentRecord.name);
    Console::SetColor(kNumberColor);
    Console::WriteText(" ");
    Console::WriteText(CurrentRecord.statehoodYear, Console::Ending::kLineEnd);
    Console::SetColor(NormalColor);

    ++OrderNumber;
    ListColumn = static_cast<std::int16_t>(ListColumn + kColumnStep);
    if (ListColumn > kWrapAbove) {
      ListColumn = kFirstColumn;
      ++ListRow;
    }
    RewindStates();
  }

  ShortPrompt = kShortPromptForm;
  PageEndPrompt();
  RewindStates();
}
