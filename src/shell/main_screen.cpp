// SPDX-License-Identifier: MIT
#include "shell/main_screen.h"

#include <string_view>

#include "console/console.h"
#include "displays/displays.h"
#include "screen/screen_routines.h"
#include "shell/menu_select.h"
#include "states/state_table.h"

// In the order of Dispatch's cases: the first text is choice 1. Defined above kStartUpValuesSet
// because the reset copies these texts and they must exist by then.
const std::array<std::string, 6> kMenuItems = {
    "Display Information for Fifty States",
    "Display Information for Individual State",
    "Display State Names and Abbreviations",
    "Display States Sorted by Statehood Date",
    "Chime ON/OFF",
    "Quit/End",
};
std::array<std::string, 6> MenuItems;
std::int16_t MenuChoice;

void ResetMainScreen() {
  MenuItems = kMenuItems;
  MenuChoice = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetMainScreen(), true);
}  // namespace

namespace {

constexpr std::int16_t kMainScreenChime = 9;
constexpr std::int16_t kClosingChime = 10;
constexpr std::int16_t kMenuColumn = 16;
constexpr std::int16_t kMenuRow = 8;

void StartUp() {
  Console::KeyLegendOff();
  Console::SelectTextScreen();
  SetColorsAndCredits();
}

void CenterAt(std::int16_t row, std::string_view text) {
  CenterText = text;
  CenterRow = row;
  CenterLine();
}

void BuildMainScreen() {
  Console::SetColor(7, 0);
  Console::ClearScreen();
  const std::int16_t top = 1, left = 1, bottom = 4, right = 79, single_line = 1;
  Console::DrawBox(top, left, bottom, right, single_line, HighlightColor);
  Console::SetColor(15);
  CenterAt(2, TitleText);
  CenterAt(3, "by " + AuthorName + " - " + NoticeLine);
  Console::SetColor(14, 0);
  CenterAt(6, "\x10\x10 Main Menu \x11\x11");
  Console::SetColor(7);
  // Set on every visit. While the chime is off RequestChime leaves the 9 pending.
  PendingSound = kMainScreenChime;
  RequestChime();
  if (ChimeOff == kChimeSwitchedOff) {
    // Row 23 is in the work area, so ClearWorkArea removes the note once a choice is made.
    Console::MoveCursor(23, 69);
    Console::SetColor(0, 7);
    Console::WriteText(" Chime OFF ", Console::Ending::kLineEnd);
    Console::SetColor(7, 0);
  }
  ShowStatusLine();
  MenuSelect(MenuItems, MenuChoice, kMenuColumn, kMenuRow);
}

void Dispatch() {
  switch (MenuChoice) {
    case 1:
      FiftyStatePages();
      break;
    case 2:
      StateLookup();
      break;
    case 3:
      NamesList();
      break;
    case 4:
      StatehoodOrder();
      break;
    case 5:
      // Goes back and forth between 0 and 99; the next BuildMainScreen shows and sounds the
      // change.
      ChimeOff = ChimeOff == kChimeSwitchedOff ? 0 : kChimeSwitchedOff;
      break;
    case 6:
      // Ends in a throw, so control doesn't run on into the default case.
      QuitScreen();
    default:
      break;
  }
}

}  // namespace

void MainScreen() {
  StartUp();
  // Has no exit of its own: choice 6 leaves through the exception QuitScreen throws.
  for (;;) {
    BuildMainScreen();
    RewindStates();
    // After the choice, so the menu is gone but the title box in rows 1-4 stays for what Dispatch
    // starts.
    ClearWorkArea();
    Dispatch();
  }
}

void QuitScreen() {
  Console::SetColor(15, 0);
  // Relies on MainScreen having blanked rows 5-24; nothing here clears them.
  CenterAt(8, DistributionNote);
  CenterAt(10, "Please do not alter or modify.");
  CenterAt(12, "Written by:");
  CenterAt(14, AuthorName);
  CenterAt(15, StreetLine);
  CenterAt(16, CityLine);
  Console::SetColor(7);
  PendingSound = kClosingChime;
  RequestChime();
  Console::MoveCursor(23, 1);
  throw Console::RunEnded{0};
}
