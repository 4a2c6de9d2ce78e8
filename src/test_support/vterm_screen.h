// SPDX-License-Identifier: MIT
// What a program's output draws on a terminal: the bytes replayed into a
// libvterm screen, read back by row and column, both from 1. The only
// replay of terminal output in the tests, the soak, the bench and the fuzz
// targets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace test_support {

class VtermScreen {
 public:
  // Not in UTF-8 (`utf8` false) it reads 80-9F as C1 controls and takes
  // ESC ( 0 and ESC ( B into G0, as an ISO 8859 terminal does.
  explicit VtermScreen(int columns = 80, int rows = 25, bool utf8 = true);
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;
  ~VtermScreen();

  void Feed(std::string_view bytes);
  // libvterm keeps no screen of no cells; the smallest is 1x1.
  void Resize(int columns, int rows);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // `length` cells from (row, column) as ASCII: a blank for an empty cell,
  // '.' for a glyph beyond ASCII.
  std::string Text(int row, int column, int length) const;
  // The first 80 columns of `row`.
  std::string Row(int row) const;
  // The first 25 rows, each ending in a line feed.
  std::string Text() const;
  bool Shows(std::string_view text) const;
  // A cell's background (and whether it is reversed) as one number, for
  // comparisons.
  std::uint32_t Background(int row, int column) const;

  // What a cell shows: its first code point (0 for an empty cell), its
  // colours (kDefaultColor, an index, or kRgbColor | 0xRRGGBB) and looks.
  static constexpr std::int32_t kDefaultColor = -1;
  static constexpr std::int32_t kRgbColor = 0x1000000;
  struct Cell {
    std::uint32_t character = 0;
    std::int32_t foreground = kDefaultColor;
    std::int32_t background = kDefaultColor;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
  };
  Cell CellAt(int row, int column) const;
  // The cursor's place (from 1), whether it is shown, and its shape as the
  // output last set it (kUnset when it never did).
  enum class Shape : std::uint8_t { kUnset, kBlock, kUnderline, kBar };
  struct Cursor {
    int row = 1;
    int column = 1;
    bool visible = true;
    Shape shape = Shape::kUnset;
    bool blink = false;
  };
  Cursor CursorNow() const;

 private:
  // A terminal property the output set: libvterm's number and value.
  void OnProperty(int prop, int value);

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  Shape cursor_shape_ = Shape::kUnset;
  bool cursor_blink_ = false;
  int rows_;
  int columns_;
};

}  // namespace test_support
