// SPDX-License-Identifier: MIT
// The screen model and the cursor-based output: where written text lands,
// line ends and scrolling, tabs and print zones.
#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include "console/console.h"
#include "console/console_state.h"

namespace Console {

namespace detail {

namespace {
platform::NullDevice null_device;
}  // namespace

ConsoleState& State() {
  static ConsoleState state{&null_device, {}, 7, true};
  return state;
}

platform::Device& Device() {
  return *State().device;
}

void PresentChanges() {
  ConsoleState& state = State();
  if (!state.changed) return;
  state.changed = false;
  state.device->Present(state.screen);
}

void Require(bool condition, const char* what) {
  if (!condition) throw InternalError(std::string("console: ") + what);
}

}  // namespace detail

namespace {

using detail::State;

constexpr int kPastLastColumn = platform::kScreenColumns + 1;
constexpr int kScrollBottom = 24;
constexpr int kTabStopEvery = 8;
constexpr int kPrintZoneWidth = 14;
constexpr int kLastPrintZone = 57;

platform::TextScreen& Model() {
  State().changed = true;
  return State().screen;
}

void ScrollUp() {
  platform::TextScreen& screen = Model();
  std::copy(screen.cells.begin() + 1, screen.cells.begin() + kScrollBottom, screen.cells.begin());
  screen.cells[kScrollBottom - 1].fill({' ', State().attribute});
}

// A line end from anywhere, the state past the last column included: that
// state is the pending half of this same move, so it moves only once.
void LineEnd() {
  platform::TextScreen& screen = Model();
  if (screen.cursor_row < kScrollBottom) {
    ++screen.cursor_row;
  } else {
    ScrollUp();
    screen.cursor_row = kScrollBottom;
  }
  screen.cursor_column = 1;
}

// Writes blanks from the cursor until it stands on `target` (at most 81).
void BlanksUpTo(int target) {
  platform::TextScreen& screen = Model();
  while (screen.cursor_column < target) {
    screen.At(screen.cursor_row, screen.cursor_column) = {' ', State().attribute};
    ++screen.cursor_column;
  }
}

// Writes ordinary characters as blocks, one block per row they touch.
void WriteRun(std::string_view run) {
  platform::TextScreen& screen = Model();
  while (!run.empty()) {
    if (screen.cursor_column == kPastLastColumn) LineEnd();
    const std::size_t room = static_cast<std::size_t>(kPastLastColumn - screen.cursor_column);
    const std::size_t count = std::min(room, run.size());
    auto* cell = &screen.At(screen.cursor_row, screen.cursor_column);
    for (std::size_t i = 0; i < count; ++i) {
      cell[i] = {static_cast<std::uint8_t>(run[i]), State().attribute};
    }
    screen.cursor_column += static_cast<int>(count);
    run.remove_prefix(count);
  }
}

bool IsControl(unsigned char code) {
  switch (code) {
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
    case 30:
    case 31:
      return true;
    default:
      return false;
  }
}

void WriteControl(unsigned char code) {
  platform::TextScreen& screen = Model();
  switch (code) {
    case 7:
      Beep();
      break;
    case 9: {
      if (screen.cursor_column == kPastLastColumn) LineEnd();
      const int next_stop = ((screen.cursor_column - 1) / kTabStopEvery + 1) * kTabStopEvery + 1;
      BlanksUpTo(std::min(next_stop, kPastLastColumn));
      break;
    }
    case 10:
    case 13:
      LineEnd();
      break;
    case 11:
      screen.cursor_row = 1;
      screen.cursor_column = 1;
      break;
    case 12:
      ClearScreen();
      break;
    // The cursor moves stay on the screen; a move down stops at the bottom
    // of the scrolling area, and row 25 is reached only by MoveCursor.
    case 28:
      screen.cursor_column = std::min(screen.cursor_column + 1, platform::kScreenColumns);
      break;
    case 29:
      screen.cursor_column =
          std::max(std::min(screen.cursor_column, platform::kScreenColumns) - 1, 1);
      break;
    case 30:
      screen.cursor_row = std::max(screen.cursor_row - 1, 1);
      break;
    case 31:
      if (screen.cursor_row < kScrollBottom) ++screen.cursor_row;
      break;
    default:
      break;
  }
}

void NextPrintZone() {
  const int column = State().screen.cursor_column;
  if (column >= kLastPrintZone) {  // the state past the last column included
    LineEnd();
    return;
  }
  BlanksUpTo(((column - 1) / kPrintZoneWidth + 1) * kPrintZoneWidth + 1);
}

void ApplyEnding(Ending ending) {
  switch (ending) {
    case Ending::kNone:
      break;
    case Ending::kLineEnd:
      LineEnd();
      break;
    case Ending::kNextPrintZone:
      NextPrintZone();
      break;
  }
}

void WriteCharacters(std::string_view text) {
  while (!text.empty()) {
    const auto control = std::find_if(
        text.begin(), text.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); });
    const std::size_t run_length = static_cast<std::size_t>(control - text.begin());
    WriteRun(text.substr(0, run_length));
    text.remove_prefix(run_length);
    if (!text.empty()) {
      WriteControl(static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
    }
  }
}

// The tab rule for any column n: n itself within 1-80, the remainder by 80
// beyond, 1 below; a line end first when the cursor stands beyond it.
void TabTo(int column) {
  int target = column > platform::kScreenColumns ? column % platform::kScreenColumns : column;
  if (target < 1) target = 1;
  if (State().screen.cursor_column > target) LineEnd();
  BlanksUpTo(target);
}

}  // namespace

void AttachDevice(platform::Device& device) {
  State().device = &device;
  State().changed = true;
}

void AttachNullDevice() {
  AttachDevice(detail::null_device);
}

void ResetToStartUp() {
  detail::ConsoleState& state = State();
  // Made again in place: assigned from a temporary, the 4 KB screen took a
  // stack page of its own at every start.
  static_assert(std::is_trivially_destructible_v<platform::TextScreen>);
  std::construct_at(&state.screen);
  state.attribute = 7;
  state.changed = true;
}

const platform::TextScreen& Screen() {
  return State().screen;
}

std::uint8_t CurrentAttribute() {
  return State().attribute;
}

// A mode set blanks the text buffer and homes the cursor, as the video BIOS
// does; it leaves the cursor hidden.
void SelectTextScreen() {
  platform::TextScreen& screen = Model();
  for (auto& row : screen.cells) row.fill({' ', 7});
  screen.cursor_row = 1;
  screen.cursor_column = 1;
  ClearFocus();
  ++screen.screens_begun;
}

// This console has no function-key legend, so row 25 is always free.
void KeyLegendOff() {}

void SetColor(std::optional<std::int16_t> foreground, std::optional<std::int16_t> background) {
  detail::ConsoleState& state = State();
  int fg = state.attribute & 0x0F;
  int bg = state.attribute >> 4;
  if (foreground) {
    detail::Require(*foreground >= 0 && *foreground <= 15, "foreground outside 0-15");
    fg = *foreground;
  }
  if (background) {
    detail::Require(*background >= 0 && *background <= 7, "background outside 0-7");
    bg = *background;
  }
  state.attribute = static_cast<std::uint8_t>(bg * 16 + fg);
}

void ClearScreen() {
  platform::TextScreen& screen = Model();
  for (auto& row : screen.cells) row.fill({' ', State().attribute});
  screen.cursor_row = 1;
  screen.cursor_column = 1;
  ClearFocus();
  ++screen.screens_begun;
}

void MoveCursor(std::optional<std::int16_t> row, std::optional<std::int16_t> column,
                std::optional<std::int16_t> visible) {
  platform::TextScreen& screen = Model();
  if (row) {
    detail::Require(*row >= 1 && *row <= platform::kScreenRows, "cursor row outside 1-25");
    screen.cursor_row = *row;
  }
  if (column) {
    detail::Require(*column >= 1 && *column <= platform::kScreenColumns,
                    "cursor column outside 1-80");
    screen.cursor_column = *column;
  }
  if (visible) {
    detail::Require(*visible == 0 || *visible == 1, "cursor visibility not 0 or 1");
    screen.cursor_visible = *visible == 1;
  }
}

std::int16_t CursorRow() {
  const platform::TextScreen& screen = State().screen;
  if (screen.cursor_column == kPastLastColumn) {
    return static_cast<std::int16_t>(std::min(screen.cursor_row + 1, kScrollBottom));
  }
  return static_cast<std::int16_t>(screen.cursor_row);
}

std::int16_t CursorColumn() {
  const int column = State().screen.cursor_column;
  return static_cast<std::int16_t>(column == kPastLastColumn ? 1 : column);
}

void SetCursorShape(platform::CursorShape shape) {
  Model().cursor_shape = shape;
}

// A focus moved is a change to show, even with no cell changed: the cursor
// goes there. Forgetting it or naming a span is not: the cursor stays, and
// the span only says how cells that change are shown.
void SetFocus(std::int16_t row, std::int16_t column) {
  detail::Require(
      row >= 1 && row <= platform::kScreenRows && column >= 1 && column <= platform::kScreenColumns,
      "focus outside the screen");
  platform::TextScreen& screen = State().screen;
  if (screen.focus_row == row && screen.focus_column == column) return;
  screen.focus_row = row;
  screen.focus_column = column;
  State().changed = true;
}

void SetWholeSpan(std::int16_t row, std::int16_t column, std::int16_t length) {
  detail::Require(row >= 1 && row <= platform::kScreenRows && column >= 1 && length >= 1 &&
                      column + length - 1 <= platform::kScreenColumns,
                  "whole span outside the screen");
  platform::TextScreen& screen = State().screen;
  screen.whole_span_row = row;
  screen.whole_span_column = column;
  screen.whole_span_length = length;
}

void ClearFocus() {
  platform::TextScreen& screen = State().screen;
  screen.focus_row = 0;
  screen.focus_column = 0;
  screen.whole_span_row = 0;
  screen.whole_span_column = 0;
  screen.whole_span_length = 0;
}

void WriteText(std::string_view text, Ending ending) {
  const int column = State().screen.cursor_column;
  const std::size_t room = static_cast<std::size_t>(kPastLastColumn - column);
  if (!text.empty() && column != 1 && text.size() > room) LineEnd();
  WriteCharacters(text);
  ApplyEnding(ending);
}

void WriteTextUnfitted(std::string_view text, Ending ending) {
  WriteCharacters(text);
  ApplyEnding(ending);
}

void WriteLineEnd() {
  LineEnd();
}

void TabToColumn(std::int16_t column) {
  TabTo(column);
}

// The tab rule with the column cursor column + count; the sum may pass the
// 16-bit range, which the tab rule takes as any other column beyond 80.
void WriteBlanks(std::int16_t count) {
  TabTo(State().screen.cursor_column + std::max<int>(count, 0));
}

void PutCell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  detail::Require(
      row >= 1 && row <= platform::kScreenRows && column >= 1 && column <= platform::kScreenColumns,
      "cell outside the screen");
  Model().At(row, column) = {character, attribute};
}

void PutCell(int row, int column, std::uint8_t character) {
  detail::Require(
      row >= 1 && row <= platform::kScreenRows && column >= 1 && column <= platform::kScreenColumns,
      "cell outside the screen");
  Model().At(row, column).character = character;
}

void PutCells(int row, int column, std::string_view characters,
              std::optional<std::uint8_t> attribute) {
  constexpr int kCells = platform::kScreenRows * platform::kScreenColumns;
  const int first = (row - 1) * platform::kScreenColumns + (column - 1);
  detail::Require(row >= 1 && row <= platform::kScreenRows && column >= 1 &&
                      column <= platform::kScreenColumns &&
                      characters.size() <= static_cast<std::size_t>(kCells - first),
                  "cells outside the screen");
  // One check and one access for the run: a page of the fifty states is
  // some two thousand cells.
  platform::TextScreen& screen = Model();
  auto cell = static_cast<std::size_t>(first);
  for (const char c : characters) {
    platform::Cell& at =
        screen.cells[cell / platform::kScreenColumns][cell % platform::kScreenColumns];
    at.character = static_cast<std::uint8_t>(c);
    if (attribute) at.attribute = *attribute;
    ++cell;
  }
}

std::int16_t TextColumns() {
  return platform::kScreenColumns;
}

platform::DisplayKind DisplayKind() {
  return detail::Device().GetDisplayKind();
}

void WaitRetrace() {
  detail::Device().WaitRetrace();
}

CursorCell HardwareCursor() {
  const platform::TextScreen& screen = State().screen;
  return {static_cast<std::int16_t>(screen.cursor_row),
          static_cast<std::int16_t>(std::min(screen.cursor_column, platform::kScreenColumns))};
}

}  // namespace Console
