#include "shell/main_screen.h"

#include <algorithm>

#include "console/console.h"
#include "printing/print_job.h"
#include "shell/displays.h"
#include "shell/key_prompt.h"
#include "shell/menu_select.h"
#include "shell/shell_reset.h"

namespace {

constexpr std::string_view kVersionText = "v 1.30";
constexpr std::string_view kAuthorName = "Tallowmere Software Studio";
constexpr std::string_view kNoticeLine = "Copyright (c) 1988";
constexpr std::string_view kStreetLine = "27 Quillfeather Lane";
constexpr std::string_view kCityLine = "Brindlewick, Nowhere 00000";
constexpr std::string_view kDistributionNote = "Free to distribute without fee!";

const std::array<std::string, 6> kMenuItems = {
    "Display Information for Fifty States",
    "Display Information for Individual State",
    "Display State Names and Abbreviations",
    "Display States Sorted by Statehood Date",
    "Chime ON/OFF",
    "Quit/End",
};

constexpr std::int16_t kMainScreenChime = 9;
constexpr std::int16_t kClosingChime = 10;
constexpr std::int16_t kMenuColumn = 16;
constexpr std::int16_t kMenuRow = 8;
constexpr std::int16_t kWorkAreaTop = 5;
constexpr std::int16_t kWorkAreaBottom = 24;
constexpr std::int16_t kStatusRow = 25;

std::string TitleFor(std::string_view version) {
  return "Quorlane -- " + std::string(version);
}

void SetColorsAndCredits() {
  NormalColor = 7;
  HighlightColor = 14;
  VersionText = kVersionText;
  TitleText = TitleFor(VersionText);
  AuthorName = kAuthorName;
  NoticeLine = kNoticeLine;
  StreetLine = kStreetLine;
  CityLine = kCityLine;
  DistributionNote = kDistributionNote;
}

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
  PendingSound = kMainScreenChime;
  RequestChime();
  if (ChimeOff == kChimeSwitchedOff) {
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
      ChimeOff = ChimeOff == kChimeSwitchedOff ? 0 : kChimeSwitchedOff;
      break;
    case 6:
      QuitScreen();
    default:
      break;
  }
}

// Puts the cursor on (row, 1) and writes `count` blanks in NormalColor
// straight into the cells.
void BlankCells(std::int16_t row, std::size_t count) {
  Console::MoveCursor(row, 1);
  Console::WriteAttrText(std::string(count, ' '), NormalColor);
}

}  // namespace

std::int16_t NormalColor = 7;
std::int16_t HighlightColor = 14;
std::string VersionText{kVersionText};
std::string TitleText = TitleFor(kVersionText);
std::string AuthorName{kAuthorName};
std::string NoticeLine{kNoticeLine};
std::string StreetLine{kStreetLine};
std::string CityLine{kCityLine};
std::string DistributionNote{kDistributionNote};
std::int16_t ChimeOff = 0;
std::int16_t PendingSound = 0;
std::string CenterText;
std::int16_t CenterRow = 0;
std::int16_t CenterColumn = 0;
std::array<std::string, 6> MenuItems = kMenuItems;
std::int16_t MenuChoice = 0;

void ResetShellState() {
  SetColorsAndCredits();
  ChimeOff = 0;
  PendingSound = 0;
  CenterText.clear();
  CenterRow = 0;
  CenterColumn = 0;
  MenuItems = kMenuItems;
  MenuChoice = 0;
  LastKey = 0;
  ShortPrompt = 0;
  ResetPrintingState();
}

void MainScreen() {
  StartUp();
  for (;;) {
    BuildMainScreen();
    RewindStates();
    ClearWorkArea();
    Dispatch();
  }
}

std::int16_t CenterColumnOf(std::size_t length) {
  return Console::RoundToInt16(40.0 - static_cast<double>(length) / 2.0);
}

void CenterLine() {
  CenterColumn = CenterColumnOf(CenterText.size());
  if (CenterRow > 0) {
    // A text too long to centre (79 characters or more) starts in column 1
    // rather than off the screen.
    Console::MoveCursor(CenterRow, std::max<std::int16_t>(CenterColumn, 1));
    Console::WriteText(CenterText, Console::Ending::kLineEnd);
  }
  CenterRow = 0;
}

void ClearLine() {
  if (CenterRow > 0) BlankCells(CenterRow, platform::kScreenColumns);
  CenterRow = 0;
}

void ClearWorkArea() {
  Console::SetColor(7, 0);
  const std::size_t rows = kWorkAreaBottom - kWorkAreaTop + 1;
  BlankCells(kWorkAreaTop, rows * platform::kScreenColumns);
}

void RequestChime() {
  if (ChimeOff != 0) return;
  const std::int16_t no_tone = 0;
  Console::PlaySound(PendingSound > 0 ? PendingSound : no_tone);
  PendingSound = 0;
}

void ShowStatusLine() {
  const Console::LockKeys locks = Console::LockKeyStates();
  const std::int16_t column = Console::CursorColumn();
  const std::int16_t row = Console::CursorRow();
  const auto indicator = [](std::int16_t at, bool on, std::string_view text) {
    Console::MoveCursor(kStatusRow, at);
    if (on) {
      Console::SetColor(0, 7);
      Console::WriteText(text);
    } else {
      Console::SetColor(7, 0);
      Console::WriteBlanks(static_cast<std::int16_t>(text.size()));
    }
  };
  indicator(69, locks.capsLockOn, " CAP ");
  indicator(75, locks.numLockOn, " NUM ");
  Console::MoveCursor(row, column);
  Console::SetColor(7, 0);
}

void QuitScreen() {
  Console::SetColor(15, 0);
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
