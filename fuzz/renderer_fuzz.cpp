// The renderer on model changes and terminal sizes from the data, a frame at
// a time. Every frame holds only the renderer's own sequences, CR and
// printable characters, never a control byte from a cell; on a UTF-8
// terminal of 80x24 or more the frames replayed in libvterm show the model.
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/device.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/renderer.h"
#include "test_support/pc_palette.h"

namespace {

using platform::Cell;
using platform::CursorShape;
using platform::TextScreen;
using platform::terminal::ColorMode;
using platform::terminal::Renderer;
using platform::terminal::TerminalCapabilities;
using platform::terminal::TerminalFamily;
using platform::terminal::TerminalSize;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "renderer: %s\n", what.c_str());
  std::abort();
}

using test_support::kAnsiOfPc;
using test_support::kCga;

// The length of the piece of `frame` at `at` (a CSI sequence, a switch of
// set on an 8-bit terminal, or one character); fails on anything else.
std::size_t PieceLength(std::string_view frame, std::size_t at, bool utf8) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(frame[i]); };
  const std::uint8_t b = byte(at);
  if (b == 0x1B) {
    if (!utf8 && (frame.substr(at, 3) == "\x1b(0" || frame.substr(at, 3) == "\x1b(B")) return 3;
    if (frame.substr(at, 2) != "\x1b[") Fail("an escape that starts no CSI sequence");
    std::size_t end = at + 2;
    while (end < frame.size() && byte(end) >= 0x30 && byte(end) <= 0x3F) ++end;
    while (end < frame.size() && byte(end) >= 0x20 && byte(end) <= 0x2F) ++end;
    if (end >= frame.size() || byte(end) < 0x40 || byte(end) > 0x7E) Fail("a broken CSI sequence");
    return end + 1 - at;
  }
  if ((b < 0x20 && b != '\r') || b == 0x7F) Fail("the C0 control " + std::to_string(b));
  if (b < 0x80) return 1;
  if (!utf8) {
    if (b < 0xA0) Fail("the C1 control " + std::to_string(b));
    return 1;
  }
  const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (length == 0 || b > 0xF4 || at + length > frame.size()) Fail("a bad UTF-8 lead byte");
  char32_t point = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) Fail("a bad UTF-8 continuation");
    point = (point << 6) | (byte(at + k) & 0x3F);
  }
  if (point >= 0x80 && point < 0xA0) Fail("a C1 control in UTF-8");
  return length;
}

void CheckBytes(std::string_view frame, bool utf8) {
  for (std::size_t at = 0; at < frame.size();) at += PieceLength(frame, at, utf8);
  if (!frame.empty() && (!frame.starts_with("\x1b[?2026h") || !frame.ends_with("\x1b[?2026l"))) {
    Fail("a frame outside synchronized update");
  }
}

bool SameRgb(const VTermColor& color, const std::array<int, 3>& rgb) {
  return VTERM_COLOR_IS_RGB(&color) && color.rgb.red == rgb[0] && color.rgb.green == rgb[1] &&
         color.rgb.blue == rgb[2];
}

// A terminal emulator the frames are replayed in, as the terminal device
// sets one up (no autowrap).
class Terminal {
 public:
  Terminal(TerminalSize size, const TerminalCapabilities& options)
      : options_(options), vt_(vterm_new(std::max(size.rows, 1), std::max(size.columns, 1))) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Terminal::OnProperty;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    Feed("\x1b[?7l");
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { vterm_free(vt_); }

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(TerminalSize size) {
    vterm_set_size(vt_, std::max(size.rows, 1), std::max(size.columns, 1));
  }

  // Fails unless the terminal of `size` shows `screen`.
  void Check(const TextScreen& screen, TerminalSize size) const {
    const int rows = size.rows >= 25 ? 25 : 24;
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= platform::kScreenColumns; ++c)
        CheckCell(At(r, c), screen.At(r, c), r, c);
    }
    for (int r = 1; r <= size.rows; ++r) {
      for (int c = r <= 25 ? 81 : 1; c <= size.columns; ++c) CheckBlankBlack(At(r, c), r, c);
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    const bool visible = screen.cursor_visible && screen.cursor_row <= rows;
    const int row = std::clamp(screen.cursor_row, 1, rows);
    const int column = std::clamp(screen.cursor_column, 1, platform::kScreenColumns);
    if (visible != cursor_visible_) Fail("the cursor's visibility");
    if (!visible) return;
    if (cursor.row + 1 != row || cursor.col + 1 != column) Fail("the cursor's place");
    if (options_.family == TerminalFamily::kLinuxConsole) return;
    const int shape = screen.cursor_shape == CursorShape::kUnderline
                          ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                          : VTERM_PROP_CURSORSHAPE_BLOCK;
    if (cursor_shape_ != shape || !cursor_blink_) Fail("the cursor's shape");
  }

 private:
  VTermScreenCell At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  char32_t Glyph(std::uint8_t code) const {
    if (options_.linux_cp437_font) return 0xF000 + code;
    if (options_.family == TerminalFamily::kLinuxConsole && code == 0x0B) return U'>';
    if (options_.family == TerminalFamily::kLinuxConsole && code == 0x0C) return U'+';
    return platform::terminal::Cp437Glyph(code);
  }

  void CheckCell(const VTermScreenCell& seen, const Cell& cell, int r, int c) const {
    const auto place = [r, c](const char* what) {
      return std::string(what) + " at " + std::to_string(r) + "," + std::to_string(c);
    };
    const char32_t glyph = seen.chars[0];
    const bool blank_code = cell.character == 0 || cell.character == ' ';
    if (blank_code) {
      const bool blank = glyph == 0 || glyph == U' ' ||
                         (options_.linux_cp437_font && (glyph == 0xF000 || glyph == 0xF020));
      if (!blank) Fail(place("a glyph for a blank"));
    } else if (glyph != Glyph(cell.character)) {
      Fail(place("the glyph"));
    }
    const int foreground = cell.attribute & 15;
    const int background = (cell.attribute >> 4) & 7;
    if (options_.colors == ColorMode::kMonochrome) {
      if (!VTERM_COLOR_IS_DEFAULT_FG(&seen.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&seen.bg)) {
        Fail(place("colours in monochrome"));
      }
      const bool bold = foreground >= 8;
      const bool underline = (foreground & 7) == 1 && background == 0;
      if (bold != (seen.attrs.bold != 0) && !blank_code) Fail(place("bold"));
      if (underline != (seen.attrs.underline != 0)) Fail(place("underline"));
      if ((background != 0) != (seen.attrs.reverse != 0)) Fail(place("reverse"));
      return;
    }
    if (options_.colors == ColorMode::kAnsi8) {
      // Bright is bold (on a glyph only); the Linux console shows the blink bit.
      const bool blink =
          options_.family == TerminalFamily::kLinuxConsole && (cell.attribute & 0x80) != 0;
      if ((foreground >= 8) != (seen.attrs.bold != 0) && !blank_code) Fail(place("bold"));
      if (blink != (seen.attrs.blink != 0)) Fail(place("blink"));
      if (seen.attrs.underline || seen.attrs.reverse) Fail(place("underline or reverse"));
      if (!VTERM_COLOR_IS_INDEXED(&seen.fg) ||
          seen.fg.indexed.idx != kAnsiOfPc[static_cast<std::size_t>(foreground & 7)]) {
        Fail(place("the foreground"));
      }
      if (!VTERM_COLOR_IS_INDEXED(&seen.bg) ||
          seen.bg.indexed.idx != kAnsiOfPc[static_cast<std::size_t>(background)]) {
        Fail(place("the background"));
      }
      return;
    }
    if (seen.attrs.bold || seen.attrs.underline || seen.attrs.reverse || seen.attrs.blink) {
      Fail(place("bold, underline, reverse or blink in colour"));
    }
    if (options_.colors == ColorMode::kAnsi16) {
      const int want_fg = kAnsiOfPc[static_cast<std::size_t>(foreground & 7)] + (foreground & 8);
      const int want_bg = kAnsiOfPc[static_cast<std::size_t>(background)];
      if (!VTERM_COLOR_IS_INDEXED(&seen.fg) || seen.fg.indexed.idx != want_fg) {
        Fail(place("the foreground"));
      }
      if (!VTERM_COLOR_IS_INDEXED(&seen.bg) || seen.bg.indexed.idx != want_bg) {
        Fail(place("the background"));
      }
      return;
    }
    if (!SameRgb(seen.fg, kCga[static_cast<std::size_t>(foreground)]))
      Fail(place("the rgb foreground"));
    if (!SameRgb(seen.bg, kCga[static_cast<std::size_t>(background)]))
      Fail(place("the rgb background"));
  }

  // The cells beyond the 80x25 screen are blank and black.
  void CheckBlankBlack(const VTermScreenCell& seen, int r, int c) const {
    const bool blank = seen.chars[0] == 0 || seen.chars[0] == U' ';
    bool black = false;
    if (options_.colors == ColorMode::kMonochrome) {
      black = VTERM_COLOR_IS_DEFAULT_BG(&seen.bg) && !seen.attrs.reverse;
    } else if (!VTERM_COLOR_IS_DEFAULT_BG(&seen.bg)) {
      black =
          VTERM_COLOR_IS_INDEXED(&seen.bg) ? seen.bg.indexed.idx == 0 : SameRgb(seen.bg, kCga[0]);
    }
    if (!blank || !black) Fail("not blank black at " + std::to_string(r) + "," + std::to_string(c));
  }

  static int OnProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Terminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = value->boolean != 0;
    return 1;
  }

  TerminalCapabilities options_;
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  bool cursor_blink_ = false;
};

// Whatever a terminal may show before a frame that trusts nothing.
constexpr std::string_view kGarbage =
    "\x1b[1;4;5;7;31;45mgarbage\x1b[12;70Hmore\x1b[30;90Hfar\x1b[38;2;1;2;3;48;2;4;5;6mrgb"
    "\x1b[6 q\x1b[?25h\x1b[40;100Hx";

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
  options.codeset = kCodesets[static_cast<std::size_t>(input.Int(0, 2))];
  return options;
}

TerminalSize SizeFrom(fuzz::FuzzInput& input) {
  constexpr std::array<TerminalSize, 8> kSizes = {
      {{80, 25}, {0, 0}, {1, 1}, {80, 24}, {79, 25}, {100, 40}, {300, 100}, {81, 26}}};
  const int pick = input.Int(0, 8);
  if (pick < 8) return kSizes[static_cast<std::size_t>(pick)];
  return {input.Int(0, 300), input.Int(0, 100)};
}

Cell CellFrom(fuzz::FuzzInput& input) {
  return {input.Byte(), input.Byte()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const TerminalCapabilities options = OptionsFrom(input);
  const bool utf8 = platform::terminal::IsUtf8Codeset(options.codeset);
  TerminalSize terminal_size = SizeFrom(input);
  Renderer renderer(options);
  renderer.SetSize(terminal_size);
  Terminal terminal(terminal_size, options);
  TextScreen screen;
  auto frame = [&] {
    const std::string bytes = renderer.Frame(screen);
    CheckBytes(bytes, utf8);
    terminal.Feed(bytes);
    if (!renderer.Frame(screen).empty()) Fail("a repeated frame sends bytes");
    if (utf8 && terminal_size.columns >= 80 && terminal_size.rows >= 24) {
      terminal.Check(screen, terminal_size);
    }
  };
  while (!input.Empty()) {
    const int row = input.Int(1, platform::kScreenRows);
    const int column = input.Int(1, platform::kScreenColumns);
    switch (input.Int(0, 7)) {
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
      case 4:
        terminal_size = SizeFrom(input);
        terminal.Resize(terminal_size);
        renderer.SetSize(terminal_size);
        break;
      case 5:
        terminal.Feed(kGarbage);
        renderer.Invalidate();
        break;
      case 6:
        renderer.Repaint();
        break;
      default:
        frame();
        break;
    }
  }
  frame();
  return 0;
}
