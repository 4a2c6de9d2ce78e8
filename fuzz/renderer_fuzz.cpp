// SPDX-License-Identifier: MIT
// The renderer on model changes and terminal sizes from the data, a frame at
// a time. Every frame holds only the renderer's own sequences, CR and
// printable characters, never a control byte from a cell; on a UTF-8
// terminal of 80x24 or more the frames replayed in libvterm show the model.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/device.h"
#include "platform/terminal/renderer.h"
#include "test_support/renderer_replay.h"
#include "test_support/renderer_screens.h"

namespace {

using platform::Cell;
using platform::CursorShape;
using platform::TextScreen;
using platform::terminal::ColorMode;
using platform::terminal::TerminalCapabilities;
using platform::terminal::TerminalFamily;
using platform::terminal::TerminalSize;

// Aborting is how a broken property reaches the fuzzing engine or the replay driver, so the input
// that caused it can be kept.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "renderer: %s\n", what.c_str());
  std::abort();
}

TerminalCapabilities OptionsFrom(fuzz::FuzzInput& input) {
  constexpr std::array<const char*, 3> kCodesets = {"UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"};
  TerminalCapabilities options;
  options.colors = std::array{ColorMode::kAnsi16, ColorMode::kTrueColor,
                              ColorMode::kMonochrome}[static_cast<std::size_t>(input.Int(0, 2))];
  options.family = input.Bool() ? TerminalFamily::kLinuxConsole : TerminalFamily::kXterm;
  // The console has 8 colours, bright as bold, as its terminfo entry says.
  if (options.family == TerminalFamily::kLinuxConsole && options.colors == ColorMode::kAnsi16) {
    options.colors = ColorMode::kAnsi8;
  }
  options.linux_cp437_font = options.family == TerminalFamily::kLinuxConsole && input.Bool();
  if (options.linux_cp437_font) {
    // The font's map: a byte for each eight codes, a bit set for a glyph
    // the map lacks, which goes as its font position.
    const std::string_view lacking = input.Take(32);
    for (std::size_t code = 0; code < 256; ++code) {
      const bool lacks = code / 8 < lacking.size() &&
                         ((static_cast<unsigned char>(lacking[code / 8]) >> (code % 8)) & 1) != 0;
      options.linux_font_map.set(code, !lacks);
    }
  }
  options.codeset = kCodesets[static_cast<std::size_t>(input.Int(0, 2))];
  return options;
}

// Picks 0 to 7 take a listed size and 8 draws any size up to 300x100, zero included. The list sits
// close to the 80x24 limit of the model check: 80x24 is compared with the model, 79x25 is not.
TerminalSize SizeFrom(fuzz::FuzzInput& input) {
  constexpr std::array<TerminalSize, 8> kSizes = {
      {{80, 25}, {0, 0}, {1, 1}, {80, 24}, {79, 25}, {100, 40}, {300, 100}, {81, 26}}};
  const int pick = input.Int(0, 8);
  if (pick < 8) return kSizes[static_cast<std::size_t>(pick)];
  return {input.Int(0, 300), input.Int(0, 100)};
}

// Braces evaluate their items from left to right, so the order of the two bytes is fixed; the
// arguments of a function call would have no such order.
Cell CellFrom(fuzz::FuzzInput& input) {
  return {input.Byte(), input.Byte()};
}

// The focus at (row, column), or none, and a whole span of any place and
// length, on the screen or off it.
void NameFocusAndSpan(fuzz::FuzzInput& input, TextScreen& screen, int row, int column) {
  screen.focus_row = input.Bool() ? 0 : row;
  screen.focus_column = column;
  screen.whole_span_row = input.Int(0, platform::kScreenRows);
  screen.whole_span_column = input.Int(0, platform::kScreenColumns + 1);
  screen.whole_span_length = input.Int(0, platform::kScreenColumns + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const TerminalCapabilities options = OptionsFrom(input);
  const bool utf8 = platform::terminal::IsUtf8Codeset(options.codeset);
  TerminalSize terminal_size = SizeFrom(input);
  test_support::RendererReplay replay(options, terminal_size);
  TextScreen screen;
  auto frame = [&] {
    const test_support::RendererReplay::Shown shown = replay.Show(screen);
    if (!shown.fault.empty()) Fail(shown.fault);
    if (utf8 && terminal_size.columns >= 80 && terminal_size.rows >= 24) {
      const std::string faults = replay.Faults(screen) + replay.RestFaults();
      if (!faults.empty()) Fail("the terminal does not show the model:" + faults);
    }
  };
  while (!input.Empty()) {
    const int row = input.Int(1, platform::kScreenRows);
    const int column = input.Int(1, platform::kScreenColumns);
    switch (input.Int(0, 8)) {
      case 0:
        screen.At(row, column) = CellFrom(input);
        break;
      case 1: {  // a run of like cells
        const Cell cell = CellFrom(input);
        const int end = std::min(platform::kScreenColumns, column + input.Int(0, 79));
        for (int c = column; c <= end; ++c) screen.At(row, c) = cell;
        break;
      }
      case 2:  // rows 1-24 scroll up or down by one
        std::rotate(screen.cells.begin(), screen.cells.begin() + (input.Bool() ? 1 : 23),
                    screen.cells.begin() + 24);
        break;
      case 3:
        screen.cursor_row = row;
        screen.cursor_column = input.Bool() ? platform::kScreenColumns + 1 : column;
        screen.cursor_visible = input.Bool();
        screen.cursor_shape = input.Bool() ? CursorShape::kHalfBlock : CursorShape::kUnderline;
        break;
      case 8:
        NameFocusAndSpan(input, screen, row, column);
        break;
      case 4:
        terminal_size = SizeFrom(input);
        replay.Resize(terminal_size);
        break;
      case 5:
        replay.terminal().Feed(test_support::kTerminalLeftovers);
        replay.renderer().Invalidate();
        break;
      case 6:
        replay.renderer().Repaint();
        break;
      default:
        frame();
        break;
    }
  }
  frame();
  return 0;
}
