// SPDX-License-Identifier: MIT
#include "test_support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>

namespace test_support {

namespace {

// Replays terminal output into a libvterm screen and reads the result back. Feed hands bytes to
// the emulator, which reports cursor properties to OnProperty as it parses them; the reading
// methods then fetch cells through RawCell, which turns places counted from 1 into libvterm's,
// counted from 0.
VTermScreenCell RawCell(VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  // The result is ignored: a place off the screen leaves the zeroed cell, which reads as empty.
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

std::int32_t ColorOf(const VTermColor& color, bool is_default) {
  // Tested first, because a default colour also carries an index or RGB value.
  if (is_default) return VtermScreen::kDefaultColor;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  // The flag sits above the 24 colour bits, so RGB black (0x1000000) differs from index 0; red
  // 255, green 128, blue 0 gives 0x1FF8000.
  return VtermScreen::kRgbColor | (static_cast<std::int32_t>(color.rgb.red) << 16) |
         (static_cast<std::int32_t>(color.rgb.green) << 8) | color.rgb.blue;
}

}  // namespace

VtermScreen::VtermScreen(int columns, int rows, bool utf8)
    : vt_(vterm_new(std::max(rows, 1), std::max(columns, 1))),
      rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  screen_ = vterm_obtain_screen(vt_);
  // Only the cursor's visibility and shape are followed; libvterm keeps the
  // rest.
  static const VTermScreenCallbacks kCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop =
          [](VTermProp prop, VTermValue* value, void* user) {
            // VTermValue is a union, so the property decides which member is read.
            static_cast<VtermScreen*>(user)->OnProperty(
                prop, prop == VTERM_PROP_CURSORSHAPE ? value->number : value->boolean);
            return 1;
          },
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  // libvterm keeps both pointers: the table is static for that reason, and the class cannot be
  // copied, so `this` stays valid.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

void VtermScreen::OnProperty(int prop, int value) {
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      cursor_visible_ = value != 0;
      break;
    case VTERM_PROP_CURSORBLINK:
      cursor_blink_ = value != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      cursor_shape_ = value == VTERM_PROP_CURSORSHAPE_BLOCK       ? Shape::kBlock
                      : value == VTERM_PROP_CURSORSHAPE_UNDERLINE ? Shape::kUnderline
                      : value == VTERM_PROP_CURSORSHAPE_BAR_LEFT  ? Shape::kBar
                                                                  : Shape::kUnset;
      break;
    default:
      break;
  }
}

// The screen belongs to the VTerm and goes with it.
VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

// The parser keeps its state between calls, so an escape sequence may be split across two of them.
void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// The stored size must match the emulator's, since Row and Text stop at it.
void VtermScreen::Resize(int columns, int rows) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  vterm_set_size(vt_, rows_, columns_);
}

std::string VtermScreen::Text(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    const std::uint32_t glyph = RawCell(screen_, row, c).chars[0];
    if (glyph == 0 || glyph == ' ') {
      text += ' ';
    } else {
      // The second cell of a wide glyph holds a marker beyond ASCII, so such a glyph gives two
      // dots.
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

// Rows are joined by line feeds, so text that wraps onto the next row is not found.
bool VtermScreen::Shows(std::string_view text) const {
  return Text().find(text) != std::string::npos;
}

std::uint32_t VtermScreen::Background(int row, int column) const {
  const VTermScreenCell cell = RawCell(screen_, row, column);
  // Flags above the colour bits keep the cases apart: index 4 gives 0x2000004, and 0x3000004 when
  // reversed.
  const std::uint32_t value = cell.attrs.reverse != 0 ? 0x1000000U : 0U;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg)) return value | 0x2000000U | cell.bg.indexed.idx;
  if (VTERM_COLOR_IS_RGB(&cell.bg)) {
    return value | (static_cast<std::uint32_t>(cell.bg.rgb.red) << 16) |
           (static_cast<std::uint32_t>(cell.bg.rgb.green) << 8) | cell.bg.rgb.blue;
  }
  return value;
}

VtermScreen::Cell VtermScreen::CellAt(int row, int column) const {
  const VTermScreenCell cell = RawCell(screen_, row, column);
  Cell look;
  look.character = cell.chars[0];
  look.foreground = ColorOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  look.background = ColorOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  look.bold = cell.attrs.bold != 0;
  look.underline = cell.attrs.underline != 0;
  look.blink = cell.attrs.blink != 0;
  look.reverse = cell.attrs.reverse != 0;
  return look;
}

VtermScreen::Cursor VtermScreen::CursorNow() const {
  VTermPos position{};
  // The position is asked of libvterm at each call; the other fields come from what OnProperty
  // stored.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return {position.row + 1, position.col + 1, cursor_visible_, cursor_shape_, cursor_blink_};
}

}  // namespace test_support
