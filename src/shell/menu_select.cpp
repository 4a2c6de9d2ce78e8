// SPDX-License-Identifier: MIT
#include "shell/menu_select.h"

#include <algorithm>

#include "console/console.h"
#include "platform/pc_keys.h"

namespace {

// Draws a numbered list, then loops: highlight the current item, wait for a key, draw the item
// plain, work out the next one. MenuSelect owns the loop and the colours; the drawing helpers
// write in whatever colour it has set. While it waits, the clock is rewritten and the program
// sleeps until a key or a new minute comes. Enter leaves the loop before the plain redraw, so the
// chosen item stays highlighted.
constexpr std::size_t kItemTextLimit = 70;
constexpr std::int16_t kHelpColumn = 11;
constexpr std::int16_t kClockRow = 23;
constexpr std::int16_t kClockColumn = 35;
constexpr char kEnter = '\r';
constexpr std::uint8_t kUp = platform::scan::kUp;
constexpr std::uint8_t kDown = platform::scan::kDown;
constexpr std::uint8_t kHome = platform::scan::kHome;
constexpr std::uint8_t kEnd = platform::scan::kEnd;

// A view of the caller's texts, not a copy. The count can be smaller than the span, as empty texts
// at its end are left out.
struct Menu {
  std::span<const std::string> items;
  std::int16_t count = 0;
  std::int16_t column = 1;
  std::int16_t row = 1;
};

// Item k's line, in the current colour, ending with a line end. Items from
// 10 on start a column further left so that every ")" lines up. Returns the
// cell of the item's first letter.
Console::CursorCell WriteItem(const Menu& menu, std::int16_t k) {
  Console::MoveCursor(std::nullopt, k <= 9 ? menu.column : menu.column - 1);
  Console::WriteText(Console::NumberText(k));
  Console::WriteText(") ");
  const Console::CursorCell text{Console::CursorRow(), Console::CursorColumn()};
  Console::WriteText(
      std::string_view(menu.items[static_cast<std::size_t>(k - 1)]).substr(0, kItemTextLimit));
  Console::WriteText(" ", Console::Ending::kLineEnd);
  return text;
}

Console::CursorCell RedrawItem(const Menu& menu, std::int16_t k) {
  Console::MoveCursor(static_cast<std::int16_t>(menu.row + k - 1));
  return WriteItem(menu, k);
}

// The clock is one unit to a screen reader: a minute turning reads as the
// whole time, never as the one digit that changed.
void WriteClock() {
  const std::string text = ClockText(Console::TimeOfDay());
  Console::MoveCursor(kClockRow, kClockColumn);
  Console::SetWholeSpan(kClockRow, kClockColumn, static_cast<std::int16_t>(text.size()));
  Console::WriteText(text, Console::Ending::kLineEnd);
}

// Rewrites the clock until a key arrives, sleeping in between until a key
// comes or the minute shown changes.
std::string WaitForMenuKey() {
  // The clock is written before the keyboard is polled, so it appears even when a key is already
  // waiting.
  for (;;) {
    WriteClock();
    std::string key = Console::PollKey();
    if (!key.empty()) return key;
    Console::WaitForKeyOrMinuteChange();
  }
}

// A cursor key arrives as two characters, a zero and its scan code. The cast keeps codes above 127
// comparable where char is signed.
bool IsExtended(const std::string& key, std::uint8_t scan) {
  return key.size() == 2 && key[0] == '\0' && static_cast<std::uint8_t>(key[1]) == scan;
}

std::int16_t NextChoice(const std::string& key, std::int16_t choice, std::int16_t count) {
  const std::int16_t digit = Console::RoundToInt16(Console::TextNumber(key));
  // A key that gives 0 or a number past the last item leaves the choice alone, so the result stays
  // within 1 to count.
  if (digit > 0 && digit <= count) choice = digit;
  constexpr std::int16_t kFirst = 1;
  if (IsExtended(key, kUp))
    choice = choice == kFirst ? count : static_cast<std::int16_t>(choice - 1);
  if (IsExtended(key, kDown))
    choice = choice == count ? kFirst : static_cast<std::int16_t>(choice + 1);
  if (IsExtended(key, kHome)) choice = 1;
  if (IsExtended(key, kEnd)) choice = count;
  return choice;
}

}  // namespace

std::string ClockText(const std::string& timeOfDay) {
  std::int16_t hour = Console::RoundToInt16(Console::TextNumber(timeOfDay.substr(0, 2)));
  std::string suffix = "am";
  if (hour > 11) {
    suffix = "pm";
    if (hour > 12) hour = static_cast<std::int16_t>(hour - 12);
  }
  // Just midnight gets here as 0, since noon is not reduced: "00:07" gives 12:07 am and "12:00"
  // gives 12:00 pm.
  if (hour == 0) hour = 12;
  const std::string_view time(timeOfDay);
  // The start is capped because substr throws when it lies past the end of a short text.
  const std::string_view minutes = time.substr(std::min<std::size_t>(3, time.size()), 2);
  return " " + Console::TrimBlanks(Console::NumberText(hour), Console::Side::kLeft) + ":" +
         std::string(minutes) + " " + suffix + " ";
}

void MenuSelect(std::span<const std::string> items, std::int16_t& choice,
                const std::int16_t& column, const std::int16_t& row) {
  Console::SetColor(7, 0);
  std::size_t count = items.size();
  while (count > 0 && items[count - 1].empty()) --count;
  if (count == 0) throw Console::InternalError("menu: no item to choose");
  const Menu menu{items, static_cast<std::int16_t>(count), column, row};

  Console::MoveCursor(row, column);
  for (std::int16_t k = 1; k <= menu.count; ++k) WriteItem(menu, k);
  Console::WriteLineEnd();
  Console::SetColor(14);
  Console::MoveCursor(std::nullopt, kHelpColumn);
  Console::WriteText("Use Number or Cursor Keys to Select Choice, Press <Return>",
                     Console::Ending::kLineEnd);
  choice = 1;

  for (;;) {
    Console::SetColor(0, 7);
    const Console::CursorCell highlighted = RedrawItem(menu, choice);
    // The user's attention follows the highlight.
    Console::SetFocus(highlighted.row, highlighted.column);
    Console::SetColor(7, 0);
    const std::string key = WaitForMenuKey();
    if (key.size() == 1 && key[0] == kEnter) return;
    RedrawItem(menu, choice);
    choice = NextChoice(key, choice, menu.count);
  }
}
