// SPDX-License-Identifier: MIT
#include "screen/screen_routines.h"

#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "quorlane_version.h"

namespace {

// The version as the title shows it: "v 1.30".
constexpr std::string_view kVersionText = "v " QUORLANE_VERSION;
constexpr std::string_view kAuthorName = "Tallowmere Software Studio";
constexpr std::string_view kNoticeLine = "Copyright (c) 1988";
constexpr std::string_view kStreetLine = "27 Quillfeather Lane";
constexpr std::string_view kCityLine = "Brindlewick, Nowhere 00000";
constexpr std::string_view kDistributionNote = "Free to distribute without fee!";

constexpr std::int16_t kWorkAreaTop = 5;
constexpr std::int16_t kWorkAreaBottom = 24;
constexpr std::int16_t kStatusRow = 25;

std::string TitleFor(std::string_view version) {
  return "Quorlane -- " + std::string(version);
}

// Puts the cursor on (row, 1) and writes `count` blanks in NormalColor
// straight into the cells.
void BlankCells(std::int16_t row, std::size_t count) {
  Console::MoveCursor(row, 1);
  Console::WriteAttrText(std::string(count, ' '), NormalColor);
}

}  // namespace

// These must stay above kStartUpValuesSet: variables of one file are initialised in the order they
// are defined, and the reset assigns to these strings.
std::int16_t NormalColor;
std::int16_t HighlightColor;
std::string VersionText;
std::string TitleText;
std::string AuthorName;
std::string NoticeLine;
std::string StreetLine;
std::string CityLine;
std::string DistributionNote;
std::int16_t ChimeOff;
std::int16_t PendingSound;
std::string CenterText;
std::int16_t CenterRow;
std::int16_t CenterColumn;

void ResetScreenRoutines() {
  SetColorsAndCredits();
  ChimeOff = 0;
  PendingSound = 0;
  CenterText.clear();
  CenterRow = 0;
  CenterColumn = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetScreenRoutines(), true);
}  // namespace

void SetColorsAndCredits() {
  NormalColor = 7;
  HighlightColor = 14;
  VersionText = kVersionText;
  // Built from VersionText, which must be set first.
  TitleText = TitleFor(VersionText);
  AuthorName = kAuthorName;
  NoticeLine = kNoticeLine;
  StreetLine = kStreetLine;
  CityLine = kCityLine;
  DistributionNote = kDistributionNote;
}

std::int16_t CenterColumnOf(std::size_t length) {
  // Dividing as double keeps the half for the rounding: 41 characters give 19.5 and so 20, 31 give
  // 24.5 and so 24.
  return Console::RoundToInt16(40.0 - static_cast<double>(length) / 2.0);
}

void CenterLine() {
  // CenterColumn keeps the worked-out value even where the text is written from column 1: 80
  // characters give 0.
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

// The page in the work area is gone, and with it what the user's attention
// was on: the next page's parts name their own focus.
void ClearWorkArea() {
  Console::SetColor(7, 0);
  const std::size_t rows = kWorkAreaBottom - kWorkAreaTop + 1;
  BlankCells(kWorkAreaTop, rows * platform::kScreenColumns);
  Console::ClearFocus();
}

void RequestChime() {
  // Returns before PendingSound is touched, so a request made while the chime is off stays
  // pending.
  if (ChimeOff != 0) return;
  // Typed, so that the conditional below stays std::int16_t; a plain 0 would make it int. A
  // negative PendingSound also ends up as this 0.
  const std::int16_t no_tone = 0;
  Console::PlaySound(PendingSound > 0 ? PendingSound : no_tone);
  PendingSound = 0;
}

void ShowStatusLine() {
  const Console::LockKeys locks = Console::LockKeyStates();
  // Read before the indicators move the cursor. After a full row the reported place is the start
  // of the next row, and that is where the cursor is put back.
  const std::int16_t column = Console::CursorColumn();
  const std::int16_t row = Console::CursorRow();
  const auto indicator = [](std::int16_t at, bool on, std::string_view text) {
    Console::MoveCursor(kStatusRow, at);
    if (on) {
      Console::SetColor(0, 7);
      Console::WriteText(text);
    } else {
      Console::SetColor(7, 0);
      // As many blanks as the text is wide, so an indicator that was on is wiped out.
      Console::WriteBlanks(static_cast<std::int16_t>(text.size()));
    }
  };
  indicator(69, locks.capsLockOn, " CAP ");
  indicator(75, locks.numLockOn, " NUM ");
  Console::MoveCursor(row, column);
  Console::SetColor(7, 0);
}
