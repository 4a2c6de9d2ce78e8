// SPDX-License-Identifier: MIT
#include "test_support/screen_text.h"

#include <gtest/gtest.h>

namespace test_support {

// Reads spans of a text screen cell by cell, as characters or as attributes, and turns them into
// test expectations. The row helpers build on ScreenText, while ExpectSpans checks both readings
// of each span, so one span can fail twice, once for its text and once for its attribute.
std::string ScreenText(const platform::TextScreen& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    text += static_cast<char>(screen.At(row, c).character);
  }
  return text;
}

std::string RowText(const platform::TextScreen& screen, int row) {
  return ScreenText(screen, row, 1, platform::kScreenColumns);
}

bool RowIsBlank(const platform::TextScreen& screen, int row) {
  return RowText(screen, row) == std::string(platform::kScreenColumns, ' ');
}

// The first cell is read before the loop, so a length of 0 still reads (row, column) and returns
// its attribute.
int SpanAttribute(const platform::TextScreen& screen, int row, int column, int length) {
  const int first = screen.At(row, column).attribute;
  for (int c = column + 1; c < column + length; ++c) {
    if (screen.At(row, c).attribute != first) return -1;
  }
  return first;
}

bool SpanHasAttribute(const platform::TextScreen& screen, int row, int column, int length,
                      int attribute) {
  for (int c = column; c < column + length; ++c) {
    if (screen.At(row, c).attribute != attribute) return false;
  }
  return true;
}

void ExpectSpans(const platform::TextScreen& screen, const std::vector<Span>& spans) {
  for (const Span& span : spans) {
    // Bytes count as cells, so the expected text needs one byte per character, not UTF-8.
    const int length = static_cast<int>(span.text.size());
    EXPECT_EQ(ScreenText(screen, span.row, span.column, length), span.text)
        << "row " << span.row << ", column " << span.column;
    EXPECT_EQ(SpanAttribute(screen, span.row, span.column, length), span.attribute)
        << "\"" << span.text << "\" at row " << span.row << ", column " << span.column;
  }
}

}  // namespace test_support
