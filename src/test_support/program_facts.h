// SPDX-License-Identifier: MIT
// Facts of the program that its tests and tools check it against, each
// written once: the main menu's items, where they stand and the keys that
// choose them (the last one quits), the credit lines, the print trailer's
// bytes and the lock-key indicators. A change of one of them touches the
// program and this file; the browser's tests read the same facts from
// web/tests/program_facts.json, which `make program-facts` writes from this
// file (a test fails while it is stale).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "quorlane_version.h"

namespace program_facts {

// --- The main menu ---
inline constexpr std::array<std::string_view, 6> kMenuItems = {
    "Display Information for Fifty States",
    "Display Information for Individual State",
    "Display State Names and Abbreviations",
    "Display States Sorted by Statehood Date",
    "Chime ON/OFF",
    "Quit/End",
};
inline constexpr int kMenuItemCount = static_cast<int>(kMenuItems.size());
// Items by what they do, numbered from 1; the last item quits.
inline constexpr int kFiftyStatesItem = 1;
inline constexpr int kLookupItem = 2;
inline constexpr int kNamesItem = 3;
inline constexpr int kStatehoodItem = 4;
inline constexpr int kChimeItem = 5;
inline constexpr int kQuitItem = kMenuItemCount;
static_assert(kQuitItem <= 9, "an item is chosen by one digit");
// The first item's row and the items' column; one item a row.
inline constexpr int kMenuFirstRow = 8;
inline constexpr int kMenuColumn = 16;
// The help line, the row after the one that follows the last item.
inline constexpr std::string_view kMenuHelp = "Use Number or Cursor Keys to Select Choice";
inline constexpr std::string_view kMenuHelpLine =
    "Use Number or Cursor Keys to Select Choice, Press <Return>";
inline constexpr int kMenuHelpRow = kMenuFirstRow + kMenuItemCount + 1;
inline constexpr int kMenuHelpColumn = 11;

// The digit key that chooses `item`.
constexpr char ItemKey(int item) {
  return static_cast<char>('0' + item);
}
inline constexpr char kQuitKey = ItemKey(kQuitItem);
// Every item's digit, in order: "123456".
inline std::string ItemKeys() {
  std::string keys;
  for (int item = 1; item <= kMenuItemCount; ++item) keys += ItemKey(item);
  return keys;
}
// The keys that choose `item` and take it: its digit and Enter.
inline std::string Choose(int item) {
  return {ItemKey(item), '\r'};
}

// `item`'s line as the menu shows it: " 6) Quit/End ".
inline std::string MenuLine(int item) {
  return std::string(" ") + ItemKey(item) + ") " +
         std::string(kMenuItems[static_cast<std::size_t>(item - 1)]) + " ";
}
// The column of `item`'s first letter, where the hidden cursor rests while
// the item is highlighted.
inline int MenuTextColumn(int item) {
  return kMenuColumn +
         static_cast<int>(MenuLine(item).find(kMenuItems[static_cast<std::size_t>(item - 1)]));
}
// The clock's text (" 9:05 am ", " 12:30 pm ") starts here while the menu
// waits.
inline constexpr int kClockRow = 23;
inline constexpr int kClockColumn = 35;

// --- Credits ---
// The version is the project's (quorlane_version.h).
inline constexpr std::string_view kTitle = "Quorlane -- v " QUORLANE_VERSION;
inline constexpr std::string_view kAuthor = "Tallowmere Software Studio";
inline constexpr std::string_view kAddressLine =
    "by Tallowmere Software Studio, Brindlewick, Nowhere 00000";
inline constexpr std::string_view kNotice = "Copyright (c) 1988";
inline constexpr std::string_view kDistributionNote = "Free to distribute without fee!";

// --- Printing ---
// What the printer receives after the screen copy: two lines of one blank,
// the title, the address line, the notice and the distribution note, each
// centred by blanks with a line of one blank between them, and a form
// feed.
struct TrailerLine {
  int blanks;
  std::string_view text;
};
inline constexpr std::array<TrailerLine, 4> kTrailerLines = {{
    {30, kTitle},
    {11, kAddressLine},
    {30, kNotice},
    {23, kDistributionNote},
}};
inline std::string PrintTrailer() {
  std::string trailer = " \r\n \r\n";
  for (std::size_t i = 0; i < kTrailerLines.size(); ++i) {
    if (i > 0) trailer += " \r\n";
    trailer += std::string(static_cast<std::size_t>(kTrailerLines[i].blanks), ' ');
    trailer += kTrailerLines[i].text;
    trailer += "\r\n";
  }
  return trailer + "\f";
}

// --- The lock-key indicators on row 25 ---
inline constexpr int kIndicatorRow = 25;
inline constexpr int kCapsLockColumn = 69;
inline constexpr int kNumLockColumn = 75;
inline constexpr std::string_view kCapsLockText = " CAP ";
inline constexpr std::string_view kNumLockText = " NUM ";

}  // namespace program_facts
