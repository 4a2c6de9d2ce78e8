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

 private:
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
};

}  // namespace test_support
