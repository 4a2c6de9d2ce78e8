// What a program's output draws on a terminal: the bytes replayed into a
// libvterm screen (UTF-8), read back by row and column, both from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace test_support {

class VtermScreen {
 public:
  explicit VtermScreen(int columns = 80, int rows = 25);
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
  // The cursor's place (from 1) and whether it is shown.
  struct Cursor {
    int row = 1;
    int column = 1;
    bool visible = true;
  };
  Cursor CursorNow() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  int rows_;
  int columns_;
};

}  // namespace test_support
