// SPDX-License-Identifier: MIT
#include "test_support/renderer_screens.h"

#include <algorithm>
#include <iterator>

namespace test_support {

using platform::Cell;
using platform::TextScreen;

// Only the cells are set; the cursor, focus and whole span keep the defaults of TextScreen.
TextScreen Filled(std::uint8_t code, std::uint8_t attribute) {
  TextScreen screen;
  for (auto& row : screen.cells) row.fill(Cell{code, attribute});
  return screen;
}

// Each byte is one cell's code page 437 code, not UTF-8. Only the right edge is checked: the row
// and the first column must lie on the screen.
void Write(TextScreen& screen, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    if (column > platform::kScreenColumns) break;
    screen.At(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
  }
}

// Changes the colours and leaves the characters. Unlike Write it does not stop at the last column,
// so the caller must keep the span on the row.
void Paint(TextScreen& screen, int row, int column, int width, std::uint8_t attribute) {
  for (int c = column; c < column + width; ++c) screen.At(row, c).attribute = attribute;
}

TextScreen MenuScreen() {
  TextScreen screen = Filled(' ', kMenuNormal);
  screen.At(2, 5) = {0xC9, kMenuNormal};
  screen.At(2, 76) = {0xBB, kMenuNormal};
  screen.At(23, 5) = {0xC8, kMenuNormal};
  screen.At(23, 76) = {0xBC, kMenuNormal};
  for (int c = 6; c < 76; ++c) screen.At(2, c) = screen.At(23, c) = {0xCD, kMenuNormal};
  for (int r = 3; r < 23; ++r) screen.At(r, 5) = screen.At(r, 76) = {0xBA, kMenuNormal};
  // The codes 03 and 0E are glyphs in the model, a heart and notes, and must not reach the
  // terminal as control bytes.
  Write(screen, 3, 30, "THE FIFTY STATES \x03 \x0E", kMenuTitle);
  const char* names[] = {"Alabama",  "Alaska",      "Arizona",  "Arkansas", "California",
                         "Colorado", "Connecticut", "Delaware", "Florida",  "Georgia"};
  for (int i = 0; i < 10; ++i) {
    // Five items to a column, on every second row: item 7, Delaware, goes to row 6 + 2 * 2 = 10
    // and column 11 + 20 = 31.
    Write(screen, 6 + i % 5 * 2, 11 + i / 5 * 20, std::string("  ") + names[i], kMenuNormal);
  }
  // Covers the item's full width, columns 11 to 30, blanks included, and ends just before the
  // second column of items.
  Paint(screen, 6, 11, 20, kMenuHighlight);
  Write(screen, 25, 1, " F1 Help \xB3 Esc Quit \xB3 \x18\x19 Choose", 0x70);
  Paint(screen, 25, 1, 80, 0x70);
  return screen;
}

// The search moves on by one character, not by the length of the part, so "aa" occurs twice in
// "aaa".
std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Makes one edit for each call. All choices come from the seeded generator, so the order of the
// picks is part of what a seed reproduces: a pick added or moved changes every later edit.
void RandomEdits::Apply(TextScreen& screen) {
  const int row = Pick(1, 25);
  const int column = Pick(1, 80);
  switch (Pick(0, 6)) {
    case 0:
    case 1:
      screen.At(row, column) = {Code(), Attribute()};
      break;
    case 2: {  // a run of like cells
      const Cell cell{Pick(0, 1) ? std::uint8_t{' '} : Code(), Attribute()};
      for (int c = column; c <= std::min(80, column + Pick(0, 40)); ++c) screen.At(row, c) = cell;
      break;
    }
    case 3:  // a scroll up or down
      // Rotating by 1 moves the rows up and brings the first to row 24; rotating by 23 moves them
      // down and brings row 24 to the top. Row 25 stays.
      std::rotate(screen.cells.begin(), screen.cells.begin() + (Pick(0, 1) ? 1 : 23),
                  screen.cells.begin() + 24);
      break;
    case 4:
      screen.cursor_row = Pick(1, 25);
      // Column 81 is one past the last cell, a place the replay expects to be shown at column 80.
      screen.cursor_column = Pick(1, 81);
      screen.cursor_visible = Pick(0, 2) != 0;
      screen.cursor_shape =
          Pick(0, 1) ? platform::CursorShape::kUnderline : platform::CursorShape::kHalfBlock;
      break;
    case 5:
      // Cuts the width to what the row has left, as Paint does not: from column 75 at most 6
      // cells, 75 to 80.
      Paint(screen, row, column, std::min(Pick(1, 20), 81 - column), Attribute());
      break;
    case 6:  // a focus named or forgotten, and a whole span
      // Row 0 means no focus, and comes up once in four times.
      screen.focus_row = Pick(0, 3) != 0 ? row : 0;
      screen.focus_column = column;
      screen.whole_span_row = Pick(1, 25);
      screen.whole_span_column = Pick(1, 80);
      screen.whole_span_length = Pick(0, 12);
      break;
    default:
      break;
  }
}

std::uint8_t RandomEdits::Code() {
  // Mixes blanks of both kinds with codes that ExpectedGlyph treats apart, such as 0B and 0C. The
  // space is listed twice to come up more often.
  static constexpr std::uint8_t kCodes[] = {' ',  ' ',  0,    'a',  'Z', 0xC4,
                                            0xDB, 0x0B, 0x0C, 0x7F, 0xFF};
  return kCodes[Pick(0, static_cast<int>(std::size(kCodes)) - 1)];
}

std::uint8_t RandomEdits::Attribute() {
  // Covers the special cases of the looks: 09 is bold and underlined in monochrome, and F1 has the
  // blink bit set.
  static constexpr std::uint8_t kAttributes[] = {0x07, 0x07, 0x1F, 0x70, 0x00,
                                                 0x0F, 0x4E, 0x09, 0xF1};
  return kAttributes[Pick(0, static_cast<int>(std::size(kAttributes)) - 1)];
}

}  // namespace test_support
