/*
 * Replays terminal output through libvterm and reads the resulting cells back as plain text or as
 * a number for their background. Feed and Resize change the terminal, and the readers go through
 * CellAt, so they show the state after the bytes fed so far. Shows searches the text of whole rows
 * joined by line feeds, so a phrase wrapped onto the next row is not found.
 */
#include "support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>

namespace test_support {

namespace {

VTermScreenCell CellAt(VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  // libvterm counts from 0: row 1, column 1 here is its cell (0, 0).
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

}  // namespace

VtermScreen::VtermScreen(int columns, int rows)
    : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::Resize(int columns, int rows) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  vterm_set_size(vt_, rows_, columns_);
}

std::string VtermScreen::Text(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    const std::uint32_t glyph = CellAt(screen_, row, c).chars[0];
    if (glyph == 0 || glyph == ' ') {
      text += ' ';
    } else {
      text += glyph > 0x20 && glyph < 0x7F ? static_cast<char>(glyph) : '.';
    }
  }
  return text;
}

std::string VtermScreen::Row(int row) const {
  return Text(row, 1, std::min(columns_, 80));
}

std::string VtermScreen::Text() const {
  std::string text;
  for (int row = 1; row <= std::min(rows_, 25); ++row) text += Row(row) + "\n";
  return text;
}

bool VtermScreen::Shows(std::string_view text) const {
  return Text().find(text) != std::string::npos;
}

std::uint32_t VtermScreen::Background(int row, int column) const {
  const VTermScreenCell cell = CellAt(screen_, row, column);
  // Bit 24 marks reverse and bit 25 an indexed colour, so index 4 (0x2000004) differs from RGB
  // 0,0,4 (0x0000004); reversed, index 4 gives 0x3000004.
  const std::uint32_t value = cell.attrs.reverse != 0 ? 0x1000000U : 0U;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg)) return value | 0x2000000U | cell.bg.indexed.idx;
  if (VTERM_COLOR_IS_RGB(&cell.bg)) {
    return value | (static_cast<std::uint32_t>(cell.bg.rgb.red) << 16) |
           (static_cast<std::uint32_t>(cell.bg.rgb.green) << 8) | cell.bg.rgb.blue;
  }
  return value;
}

}  // namespace test_support
