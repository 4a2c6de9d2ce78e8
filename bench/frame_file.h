// SPDX-License-Identifier: MIT
// The screens of a run as the benchmark records them for the ncurses peer:
// fixed-size frames, each the cursor and the 80x25 cells as 32-bit numbers,
// so that the replay reads frame k alone with one pread().
#pragma once

#include <array>
#include <cstdint>

namespace bench {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// A colour: kDefaultColor, an index of the 256-colour palette, or
// kRgbColor | 0xRRGGBB.
inline constexpr std::int32_t kDefaultColor = -1;
inline constexpr std::int32_t kRgbColor = 0x1000000;

inline constexpr std::int32_t kBold = 1;
inline constexpr std::int32_t kUnderline = 2;
inline constexpr std::int32_t kBlink = 4;
inline constexpr std::int32_t kReverse = 8;

struct FrameCell {
  std::int32_t character = ' ';
  std::int32_t foreground = kDefaultColor;
  std::int32_t background = kDefaultColor;
  std::int32_t looks = 0;
};

struct Frame {
  std::int32_t cursor_row = 1;  // from 1
  std::int32_t cursor_column = 1;
  std::int32_t cursor_visible = 1;
  std::int32_t unused = 0;
  std::array<FrameCell, static_cast<std::size_t>(kColumns* kRows)> cells{};

  FrameCell& At(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
  const FrameCell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
};

static_assert(sizeof(Frame) == 16 + 16 * kColumns * kRows, "frames are read as raw records");

}  // namespace bench
