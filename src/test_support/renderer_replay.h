// SPDX-License-Identifier: MIT
// The renderer's frames replayed in libvterm and checked against the screen
// model they came from: the glyph, colours and looks of every cell, the
// cursor, and blank black beyond the 80x25 screen. For the renderer's
// tests and its fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/device.h"
#include "platform/terminal/renderer.h"
#include "test_support/output_scanner.h"
#include "test_support/vterm_screen.h"

namespace test_support {

// The rules a frame's bytes keep under `options`: only CR among the
// controls, only CSI sequences, and on an 8-bit terminal the switches of
// G0.
OutputRules FrameRules(const platform::terminal::TerminalCapabilities& options);

// The glyph libvterm shows for `code` under `options`: U'\0' for a code
// it cannot show. On the Linux console with its font in code page 437
// order, the glyph's code point where the font's map has it, else
// U+F000 + code.
char32_t ExpectedGlyph(std::uint8_t code, const platform::terminal::TerminalCapabilities& options);

// What differs between the terminal's cell and the model's; empty when
// they look the same.
std::string CellFault(const VtermScreen::Cell& seen, const platform::Cell& cell,
                      const platform::terminal::TerminalCapabilities& options);

// A renderer whose frames go into a libvterm terminal of a given size, as
// the terminal device sets one up (no autowrap).
class RendererReplay {
 public:
  RendererReplay(const platform::terminal::TerminalCapabilities& options,
                 platform::terminal::TerminalSize size);

  VtermScreen& terminal() { return terminal_; }
  const VtermScreen& terminal() const { return terminal_; }
  platform::terminal::Renderer& renderer() { return renderer_; }

  void Resize(platform::terminal::TerminalSize size);

  // Sends the frame for `screen` into the terminal. `fault` says what is
  // wrong with its bytes: a control byte, a frame that is not one
  // synchronized update, or the same screen again costing bytes.
  struct Shown {
    std::string frame;
    std::string fault;
  };
  Shown Show(const platform::TextScreen& screen);

  // The model's rows and cursor as the terminal shows them: empty, or the
  // first five cells that differ, their count, and the cursor's faults.
  std::string Faults(const platform::TextScreen& screen) const;
  // The cells outside the 80x25 screen that are not blank and black.
  std::string RestFaults() const;

 private:
  // The cursor's faults among the first `rows`: its place, visibility and
  // shape, or a hidden one off the focus.
  std::string CursorFaults(const platform::TextScreen& screen, int rows) const;

  platform::terminal::TerminalCapabilities options_;
  platform::terminal::TerminalSize size_;
  platform::terminal::Renderer renderer_;
  VtermScreen terminal_;
};

// `value` in hexadecimal capitals, for messages.
std::string Hex(std::size_t value);

}  // namespace test_support
