// SPDX-License-Identifier: MIT
// Test support: what a screen model shows at a place, for any test that
// holds a platform::TextScreen (the console's, a presented frame). Rows and
// columns count from 1; a span stays on one row.
#pragma once

#include <string>
#include <vector>

#include "platform/device.h"

namespace test_support {

// The code page 437 characters of `length` cells from (row, column).
std::string ScreenText(const platform::TextScreen& screen, int row, int column, int length);
// The characters of all 80 cells of `row`.
std::string RowText(const platform::TextScreen& screen, int row);
// Whether every cell of `row` holds a blank, whatever its attribute.
bool RowIsBlank(const platform::TextScreen& screen, int row);

// The attribute every cell of the span has, or -1 when they differ.
int SpanAttribute(const platform::TextScreen& screen, int row, int column, int length);
// Whether every cell of the span has `attribute`.
bool SpanHasAttribute(const platform::TextScreen& screen, int row, int column, int length,
                      int attribute);

// A text expected at a place, in one attribute; -1 for a span whose cells
// differ in attribute.
struct Span {
  int row = 0;
  int column = 0;
  std::string text;
  int attribute = 0;
};
// Expects each span's text at its place, in its attribute (SpanAttribute).
void ExpectSpans(const platform::TextScreen& screen, const std::vector<Span>& spans);

}  // namespace test_support
