// SPDX-License-Identifier: MIT
// Screens for the renderer's tests: filled screens, text and colour put at
// places, a menu like the program's, a terminal's leftovers, and seeded
// random edits of every kind.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "platform/device.h"

namespace test_support {

inline constexpr std::uint8_t kMenuNormal = 0x1F;     // bright white on blue
inline constexpr std::uint8_t kMenuHighlight = 0x70;  // black on light grey
inline constexpr std::uint8_t kMenuTitle = 0x1E;      // yellow on blue

// Whatever a terminal may show before the first frame: text in odd
// attributes everywhere, a visible bar cursor somewhere.
inline constexpr std::string_view kTerminalLeftovers =
    "\x1b[1;4;5;7;31;45mgarbage\x1b[12;70Hmore garbage here and there\x1b[30;90Hfar"
    "\x1b[2;2H\x1b[38;2;1;2;3;48;2;4;5;6mrgb\x1b[6 q\x1b[?25h\x1b[40;100Hx";

platform::TextScreen Filled(std::uint8_t code, std::uint8_t attribute);
// `text` from (row, column) in `attribute`, cut at the last column.
void Write(platform::TextScreen& screen, int row, int column, std::string_view text,
           std::uint8_t attribute);
void Paint(platform::TextScreen& screen, int row, int column, int width, std::uint8_t attribute);
// A menu screen: a double-line box on blue, a title, ten 20-cell items in
// two columns with the first highlighted, a status line on row 25.
platform::TextScreen MenuScreen();
// How many times `part` occurs in `text`, overlapping ones too.
std::size_t Occurrences(std::string_view text, std::string_view part);

// Random edits of a screen: cells, runs of like cells, scrolls, the cursor,
// colours, the focus and the whole span.
class RandomEdits {
 public:
  explicit RandomEdits(std::uint32_t seed) : random_(seed) {}

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  void Apply(platform::TextScreen& screen);

 private:
  std::uint8_t Code();
  std::uint8_t Attribute();

  std::mt19937 random_;
};

}  // namespace test_support
