// SPDX-License-Identifier: MIT
#include "test_support/renderer_replay.h"

#include <algorithm>
#include <map>
#include <regex>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_family.h"
#include "test_support/pc_palette.h"

namespace test_support {

namespace {

using platform::terminal::ColorMode;
using platform::terminal::GlyphSet;
using platform::terminal::GlyphTable;
using platform::terminal::TerminalCapabilities;
using platform::terminal::TerminalFamily;
using platform::terminal::TerminalSize;

// The colour a cell reports when no colour was set for it. MonochromeFault requires it, and
// ColourFault counts it as a fault.
constexpr std::int32_t kDefault = VtermScreen::kDefaultColor;

// Picks between UTF-8 and 8-bit handling. The output rules, the expected glyphs and the libvterm
// terminal take their choice from here, so they agree on how bytes are decoded.
bool IsUtf8(const TerminalCapabilities& options) {
  return platform::terminal::IsUtf8Codeset(options.codeset);
}

// Codes 0 and 20 look the same on screen, so the checks accept either kind of blank for both and
// ignore bold on them.
bool IsBlankCode(std::uint8_t code) {
  return code == 0 || code == ' ';
}

// Packs red, green and blue into the low 24 bits under the kRgbColor mark, the form a cell's
// colour is compared in: {1, 2, 3} gives 010203 plus the mark.
std::int32_t Rgb(const std::array<int, 3>& rgb) {
  return VtermScreen::kRgbColor | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}

// Black may come as palette colour 0 or as the RGB value of the first CGA colour, depending on the
// colour mode.
bool IsBlack(std::int32_t color) {
  return color == 0 || color == Rgb(kCga[0]);
}

// The character libvterm shows for the letters of the DEC line-drawing set.
char32_t LineDrawingGlyph(char letter) {
  static const std::map<char, char32_t> kGlyphs = {
      {'`', U'\u25C6'}, {'a', U'\u2592'}, {'f', U'\u00B0'}, {'g', U'\u00B1'}, {'j', U'\u2518'},
      {'k', U'\u2510'}, {'l', U'\u250C'}, {'m', U'\u2514'}, {'n', U'\u253C'}, {'q', U'\u2500'},
      {'t', U'\u251C'}, {'u', U'\u2524'}, {'v', U'\u2534'}, {'w', U'\u252C'}, {'x', U'\u2502'},
      {'y', U'\u2A7D'}, {'z', U'\u2A7E'}, {'{', U'\u03C0'}, {'}', U'\u00A3'}, {'~', U'\u00B7'},
  };
  // A letter outside the table is expected as '?', so a wrong entry in a glyph table shows up as a
  // glyph fault.
  const auto it = kGlyphs.find(letter);
  return it == kGlyphs.end() ? U'?' : it->second;
}

// libvterm (0.1.4) reads GR bytes through G1, which it holds as ASCII: it
// shows A0-FE as 20-7E, and takes FF for DEL and shows nothing.
char32_t LibvtermGr(unsigned char byte) {
  // For example, byte C4 is expected as 44, the letter D, not as the character the codeset gives
  // it.
  return byte == 0xFF ? U'\0' : static_cast<char32_t>(byte & 0x7F);
}

// Builds the table of a codeset on first use and keeps it, since ExpectedGlyph asks for it cell by
// cell. The returned reference stays valid when other codesets are added, because std::map does
// not move its elements.
const GlyphTable& EightBitGlyphs(const std::string& codeset) {
  static std::map<std::string, GlyphTable> tables;
  auto it = tables.find(codeset);
  if (it == tables.end()) {
    it = tables.emplace(codeset, platform::terminal::GlyphsFor(codeset, true)).first;
  }
  return it->second;
}

// Blanks are compared loosely and other codes exactly. The text starts with a space, like that of
// the other fault functions, so that faults can be joined in one line; an empty string means no
// fault.
std::string GlyphFault(char32_t glyph, std::uint8_t code, const TerminalCapabilities& options) {
  if (IsBlankCode(code)) {
    // With the code page 437 font a blank may also come as U+F000 plus its code: F000 for code 0,
    // F020 for a space.
    const bool blank = glyph == 0 || glyph == U' ' ||
                       (options.linux_cp437_font && (glyph == 0xF000 || glyph == 0xF020));
    return blank ? "" : " glyph U+" + Hex(glyph) + " for a blank";
  }
  if (glyph != ExpectedGlyph(code, options)) {
    return " glyph U+" + Hex(glyph) + " for code " + Hex(code);
  }
  return "";
}

// The looks of `attribute` on a monochrome terminal.
std::string MonochromeFault(const VtermScreen::Cell& seen, std::uint8_t code,
                            std::uint8_t attribute) {
  // Bit 7 of the attribute is ignored here. Attribute 70 must show as reverse only, 09 as bold and
  // underlined, and F1 as reverse without underline, because its background is not 0.
  std::string fault;
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  if (seen.foreground != kDefault || seen.background != kDefault) fault += " has colours";
  const bool reverse = background != 0;
  const bool bold = foreground >= 8;
  const bool underline = (foreground & 7) == 1 && background == 0;
  // Bold shows on a glyph only.
  if (bold != seen.bold && !IsBlankCode(code)) fault += " bold";
  if (underline != seen.underline) fault += " underline";
  if (reverse != seen.reverse) fault += " reverse";
  return fault;
}

// The colours of `attribute` in 8 colours: a bright foreground is bold
// (which shows on a glyph only), and on the Linux console the blink bit is
// blink.
std::string EightColourFault(const VtermScreen::Cell& seen, std::uint8_t code,
                             std::uint8_t attribute, const TerminalCapabilities& options) {
  std::string fault;
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  // Elsewhere the blink bit must have no effect: attribute F1 wants blink on the Linux console,
  // but the same background 7 without blink on other terminals.
  const bool blink = options.family == TerminalFamily::kLinuxConsole && attribute >= 0x80;
  if (!IsBlankCode(code) && seen.bold != (foreground >= 8)) fault += " bold";
  if (seen.blink != blink) fault += " blink";
  if (seen.underline || seen.reverse) fault += " underline/reverse set";
  // PC and ANSI number the colours differently (blue is 1 on the PC and 4 in ANSI), so both halves
  // go through the table. The foreground's bright bit is dropped, as bold stands for it.
  const int want_fg = kAnsiOfPc[static_cast<std::size_t>(foreground & 7)];
  const int want_bg = kAnsiOfPc[static_cast<std::size_t>(background)];
  // The mask keeps the message short: a negative colour value would otherwise widen to a long run
  // of Fs in Hex.
  if (seen.foreground != want_fg) fault += " foreground " + Hex(seen.foreground & 0xFFFFFF);
  if (seen.background != want_bg) fault += " background " + Hex(seen.background & 0xFFFFFF);
  return fault;
}

// The colours of `attribute` in 16 or 24-bit colour.
std::string ColourFault(const VtermScreen::Cell& seen, std::uint8_t attribute, ColorMode colors) {
  std::string fault;
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  // In these modes brightness is part of the colour itself, so a cell with bold or another look is
  // wrong even where its colours are right.
  if (seen.bold || seen.underline || seen.reverse || seen.blink) {
    fault += " bold/underline/reverse/blink set";
  }
  if (seen.foreground == kDefault || seen.background == kDefault) fault += " default colours";
  if (colors == ColorMode::kAnsi16) {
    // The bright bit is added after the mapping, since only the lower three bits differ in order:
    // foreground 9 is ANSI 4 plus 8, that is 12.
    const int want_fg = kAnsiOfPc[static_cast<std::size_t>(foreground & 7)] + (foreground & 8);
    const int want_bg = kAnsiOfPc[static_cast<std::size_t>(background)];
    if (seen.foreground != want_fg) fault += " foreground " + Hex(seen.foreground & 0xFFFFFF);
    if (seen.background != want_bg) fault += " background " + Hex(seen.background & 0xFFFFFF);
    return fault;
  }
  // The foreground can be any of the 16 CGA colours, the background only one of the first 8, since
  // bit 7 was masked off above.
  if (seen.foreground != Rgb(kCga[static_cast<std::size_t>(foreground)])) {
    fault += " foreground rgb";
  }
  if (seen.background != Rgb(kCga[static_cast<std::size_t>(background)])) {
    fault += " background rgb";
  }
  return fault;
}

std::string Place(int row, int column) {
  return std::to_string(row) + "," + std::to_string(column);
}

}  // namespace

// Digits are taken from the low end and put in front: 1F gives "F", then "1F". The loop runs at
// least once, so that 0 gives "0" and not an empty string.
std::string Hex(std::size_t value) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), digits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

OutputRules FrameRules(const TerminalCapabilities& options) {
  const bool utf8 = IsUtf8(options);
  return {utf8, "\r",
          utf8 ? OutputRules::Escapes::kCsiOnly : OutputRules::Escapes::kCsiAndG0Switch};
}

// The order of the cases matters: an 8-bit codeset decides first, then the console font in code
// page 437 order, and only then the exceptions of a Linux console without that font.
char32_t ExpectedGlyph(std::uint8_t code, const TerminalCapabilities& options) {
  if (!IsUtf8(options)) {
    // The table's entry is a byte and the character set it is sent in. The same byte means a
    // line-drawing glyph in one set and itself in the other, so the set is looked at first.
    const auto& glyph = EightBitGlyphs(options.codeset)[code];
    const auto byte = static_cast<unsigned char>(glyph.bytes[0]);
    if (glyph.set == GlyphSet::kLineDrawing) return LineDrawingGlyph(static_cast<char>(byte));
    return byte >= 0x80 ? LibvtermGr(byte) : byte;
  }
  if (options.linux_cp437_font && !options.linux_font_map.test(code)) {
    return static_cast<char32_t>(0xF000 + code);
  }
  if (options.linux_cp437_font) return platform::terminal::Cp437Glyph(code);
  // Without the code page 437 font the Linux console is expected to show these two codes as plain
  // ASCII. With the font they were already answered above.
  if (options.family == TerminalFamily::kLinuxConsole && code == 0x0B) return U'>';
  if (options.family == TerminalFamily::kLinuxConsole && code == 0x0C) return U'+';
  return platform::terminal::Cp437Glyph(code);
}

// The glyph's fault comes first, then that of the looks, checked by the rules of the colour mode;
// 16 and 24-bit colour share one function.
std::string CellFault(const VtermScreen::Cell& seen, const platform::Cell& cell,
                      const TerminalCapabilities& options) {
  return GlyphFault(seen.character, cell.character, options) +
         (options.colors == ColorMode::kMonochrome
              ? MonochromeFault(seen, cell.character, cell.attribute)
          : options.colors == ColorMode::kAnsi8
              ? EightColourFault(seen, cell.character, cell.attribute, options)
              : ColourFault(seen, cell.attribute, options.colors));
}

// Autowrap must be off before the first frame, so the constructor feeds that sequence itself. The
// renderer and the terminal start from the same size, which Resize keeps so.
RendererReplay::RendererReplay(const TerminalCapabilities& options, TerminalSize size)
    : options_(options),
      size_(size),
      renderer_(options),
      terminal_(size.columns, size.rows, IsUtf8(options)) {
  terminal_.Feed("\x1b[?7l");  // as the terminal device sets it up: no autowrap
  renderer_.SetSize(size);
}

// Nothing is drawn here: the terminal holds what libvterm made of the old picture until Show sends
// the next frame, so call Show before checking the cells.
void RendererReplay::Resize(TerminalSize size) {
  size_ = size;
  terminal_.Resize(size.columns, size.rows);
  renderer_.SetSize(size);
}

// Frames depend on those sent before, so call this once for every screen in order: a frame that
// did not reach the terminal would leave it behind the renderer's idea of it.
RendererReplay::Shown RendererReplay::Show(const platform::TextScreen& screen) {
  Shown shown{renderer_.Frame(screen), ""};
  // One row less than the model is enough, as a 24-row terminal shows the screen without its last
  // row.
  const bool fits =
      size_.columns >= platform::kScreenColumns && size_.rows >= platform::kScreenRows - 1;
  if (options_.background_erase || !fits) {
    // (The request to enlarge a small terminal is plain text on blanks of
    // any colour.)
    terminal_.Feed(shown.frame);
  } else {
    // libvterm erases in the current background, as a terminal without bce
    // does not: what an erase of the screen leaves is filled with E
    // (DECALN), so that any cell left to it shows wrong; no other erase
    // may come.
    if (std::regex_search(shown.frame, std::regex("\x1b\\[[0-9]*X"))) {
      shown.fault += " an ECH without bce";
    }
    // The fill goes into a copy, so that the byte checks below and the caller see the frame
    // exactly as the renderer made it.
    std::string marked = shown.frame;
    for (std::size_t at = marked.find("\x1b[2J"); at != std::string::npos;
         at = marked.find("\x1b[2J", at + 1)) {
      // The erase is 4 bytes long, so this lands right after it. DECALN moves the cursor home,
      // hence the save (ESC 7) before and the restore (ESC 8) after. The literal is split because
      // "\x1b7" would be read as one longer hex escape.
      marked.insert(at + 4,
                    "\x1b"
                    "7\x1b#8\x1b"
                    "8");
    }
    terminal_.Feed(marked);
  }
  shown.fault = OutputFault(shown.frame, FrameRules(options_));
  const std::string_view frame = shown.frame;
  // An empty frame is right when nothing changed; any other must begin and end the synchronized
  // update itself.
  if (!frame.empty() && (!frame.starts_with("\x1b[?2026h") || !frame.ends_with("\x1b[?2026l"))) {
    shown.fault += " a frame outside synchronized update";
  }
  // This second frame is not fed to the terminal. It must be empty, or the renderer would count
  // bytes as shown that the terminal did not get.
  if (!renderer_.Frame(screen).empty()) shown.fault += " a repeated frame sends bytes";
  return shown;
}

// Compares what the last Show left in the terminal, so pass the same screen. It reads 80 columns
// and at least 24 rows whatever the size, so the terminal must have them.
std::string RendererReplay::Faults(const platform::TextScreen& screen) const {
  const int rows = size_.rows >= 25 ? 25 : 24;
  std::string faults;
  int count = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= platform::kScreenColumns; ++c) {
      const platform::Cell& cell = screen.At(r, c);
      const std::string fault = CellFault(terminal_.CellAt(r, c), cell, options_);
      // The count goes on after the fifth fault though the listing stops: 7 wrong cells give five
      // lines and "... 7 cells in all".
      if (!fault.empty() && ++count <= 5) {
        faults += "\n  " + Place(r, c) + " code " + Hex(cell.character) + " attribute " +
                  Hex(cell.attribute) + ":" + fault;
      }
    }
  }
  if (count > 5) faults += "\n  ... " + std::to_string(count) + " cells in all";
  return faults + CursorFaults(screen, rows);
}

std::string RendererReplay::CursorFaults(const platform::TextScreen& screen, int rows) const {
  std::string faults;
  const VtermScreen::Cursor cursor = terminal_.CursorNow();
  // The model's cursor may lie outside the screen: column 81, past the last cell, is expected at
  // column 80.
  const int row = std::clamp(screen.cursor_row, 1, rows);
  const int column = std::clamp(screen.cursor_column, 1, platform::kScreenColumns);
  // A cursor on row 25 of a 24-row terminal has no place to show, so it must be hidden rather than
  // moved up to row 24.
  const bool visible = screen.cursor_visible && screen.cursor_row <= rows;
  if (visible && (cursor.row != row || cursor.column != column)) {
    faults += "\n  cursor at " + Place(cursor.row, cursor.column) + ", not " + Place(row, column);
  }
  // A hidden cursor rests on the focus the screen names; without one, or
  // while a new screen withholds it, it stays where drawing left it.
  const bool focus_shown = screen.focus_row >= 1 && screen.focus_row <= rows &&
                           screen.focus_column >= 1 &&
                           screen.focus_column <= platform::kScreenColumns;
  // Whether the focus is withheld is the renderer's state after its latest frame, so this holds
  // only for the screen shown last.
  if (!visible && focus_shown && !renderer_.FocusWithheld() &&
      (cursor.row != screen.focus_row || cursor.column != screen.focus_column)) {
    faults += "\n  hidden cursor at " + Place(cursor.row, cursor.column) + ", not on the focus " +
              Place(screen.focus_row, screen.focus_column);
  }
  if (cursor.visible != visible) faults += "\n  cursor visibility";
  if (visible && options_.family != TerminalFamily::kLinuxConsole) {
    const bool underline = screen.cursor_shape == platform::CursorShape::kUnderline;
    // Where only blocks show, the line's cursor is the blinking one and the
    // insert mode's the steady one; elsewhere both blink.
    const bool blocks = platform::terminal::BlockCursorsOnly(options_.family);
    // The model's half block is expected as a full block; only the underline has a shape of its
    // own.
    const VtermScreen::Shape shape =
        underline && !blocks ? VtermScreen::Shape::kUnderline : VtermScreen::Shape::kBlock;
    const bool blink = !blocks || underline;
    if (cursor.shape != shape || cursor.blink != blink) faults += "\n  cursor shape";
  }
  return faults;
}

std::string RendererReplay::RestFaults() const {
  std::string faults;
  // Without bce they are as the terminal erases them, all it can do.
  if (!options_.background_erase) return faults;
  // On a 100x30 terminal this covers columns 81 to 100 of rows 1 to 25, then rows 26 to 30 in
  // full. At 80x25 or less there is nothing to check.
  for (int r = 1; r <= size_.rows; ++r) {
    for (int c = r <= platform::kScreenRows ? platform::kScreenColumns + 1 : 1; c <= size_.columns;
         ++c) {
      const VtermScreen::Cell cell = terminal_.CellAt(r, c);
      const bool blank = cell.character == 0 || cell.character == U' ';
      // In monochrome no colour is sent, so black means the default background, and reverse would
      // turn it light.
      const bool black = options_.colors == ColorMode::kMonochrome
                             ? cell.background == kDefault && !cell.reverse
                             : IsBlack(cell.background);
      // The length limit stops the listing after some twenty lines, since one missed erase can
      // leave hundreds of wrong cells.
      if ((!blank || !black) && faults.size() < 400) {
        faults += "\n  " + Place(r, c) + " not blank black";
      }
    }
  }
  return faults;
}

}  // namespace test_support
