#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "test_support/pc_palette.h"

namespace {

using platform::Cell;
using platform::CursorShape;
using platform::TextScreen;
using platform::terminal::ColorMode;
using platform::terminal::Cp437Glyph;
using platform::terminal::EnlargeRequest;
using platform::terminal::GlyphSet;
using platform::terminal::GlyphTable;
using platform::terminal::IsUtf8Codeset;
using platform::terminal::Renderer;
using platform::terminal::RendererOptions;
using platform::terminal::TerminalSize;

using test_support::kAnsiOfPc;
using test_support::kCga;

// A terminal emulator the frames are replayed in; rows and columns from 1.
// Not in UTF-8 it reads 80-9F as C1 controls and takes ESC ( 0 and ESC ( B
// into G0, as an ISO 8859 terminal does.
class Vt {
 public:
  Vt(int rows, int columns, bool utf8 = true) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Vt::OnProperty;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;
  ~Vt() { vterm_free(vt_); }

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(TerminalSize size) { vterm_set_size(vt_, size.rows, size.columns); }

  VTermScreenCell At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  int CursorRow() const { return Cursor().row + 1; }
  int CursorColumn() const { return Cursor().col + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }
  bool cursor_blink() const { return cursor_blink_; }

 private:
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  static int OnProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Vt*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = value->boolean != 0;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int cursor_shape_ = 0;
  bool cursor_blink_ = false;
};

bool IsBlack(const VTermColor& color) {
  if (VTERM_COLOR_IS_DEFAULT_BG(&color)) return false;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx == 0;
  return color.rgb.red == 0 && color.rgb.green == 0 && color.rgb.blue == 0;
}

bool IsBlankCode(std::uint8_t code) {
  return code == 0 || code == ' ';
}

// The character libvterm shows for the letters of the DEC line-drawing set.
char32_t LineDrawingGlyph(char letter) {
  static const std::map<char, char32_t> kGlyphs = {
      {'`', U'\u25C6'}, {'a', U'\u2592'}, {'f', U'\u00B0'}, {'g', U'\u00B1'}, {'j', U'\u2518'},
      {'k', U'\u2510'}, {'l', U'\u250C'}, {'m', U'\u2514'}, {'n', U'\u253C'}, {'q', U'\u2500'},
      {'t', U'\u251C'}, {'u', U'\u2524'}, {'v', U'\u2534'}, {'w', U'\u252C'}, {'x', U'\u2502'},
      {'y', U'\u2A7D'}, {'z', U'\u2A7E'}, {'{', U'\u03C0'}, {'}', U'\u00A3'}, {'~', U'\u00B7'},
  };
  const auto it = kGlyphs.find(letter);
  return it == kGlyphs.end() ? U'?' : it->second;
}

// libvterm (0.1.4) reads GR bytes through G1, which it holds as ASCII: it
// shows A0-FE as 20-7E, and takes FF for DEL and shows nothing.
char32_t LibvtermGr(unsigned char byte) {
  return byte == 0xFF ? U'\0' : static_cast<char32_t>(byte & 0x7F);
}

const GlyphTable& EightBitGlyphs(const std::string& codeset) {
  static std::map<std::string, GlyphTable> tables;
  auto it = tables.find(codeset);
  if (it == tables.end()) {
    it = tables.emplace(codeset, platform::terminal::GlyphsFor(codeset, true)).first;
  }
  return it->second;
}

// The glyph a code should show as under `options`.
char32_t ExpectedGlyph(std::uint8_t code, const RendererOptions& options) {
  if (!IsUtf8Codeset(options.codeset)) {
    const auto& glyph = EightBitGlyphs(options.codeset)[code];
    const auto byte = static_cast<unsigned char>(glyph.bytes[0]);
    if (glyph.set == GlyphSet::kLineDrawing) return LineDrawingGlyph(static_cast<char>(byte));
    return byte >= 0x80 ? LibvtermGr(byte) : byte;
  }
  if (options.linux_cp437_font) return static_cast<char32_t>(0xF000 + code);
  if (options.linux_console && code == 0x0B) return U'>';
  if (options.linux_console && code == 0x0C) return U'+';
  return Cp437Glyph(code);
}

std::string Hex(std::size_t value) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), digits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

// What differs between the glyph the terminal cell shows and that of
// `code`; empty when they are the same.
std::string GlyphFault(const VTermScreenCell& seen, std::uint8_t code,
                       const RendererOptions& options) {
  const char32_t glyph = seen.chars[0];
  if (IsBlankCode(code)) {
    const bool blank = glyph == 0 || glyph == U' ' ||
                       (options.linux_cp437_font && (glyph == 0xF000 || glyph == 0xF020));
    return blank ? "" : " glyph U+" + Hex(glyph) + " for a blank";
  }
  if (glyph != ExpectedGlyph(code, options)) {
    return " glyph U+" + Hex(glyph) + " for code " + Hex(code);
  }
  return "";
}

// The same for the looks of `attribute` on a monochrome terminal.
std::string MonochromeFault(const VTermScreenCell& seen, std::uint8_t code,
                            std::uint8_t attribute) {
  std::string fault;
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&seen.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&seen.bg)) {
    fault += " has colours";
  }
  const bool reverse = background != 0;
  const bool bold = foreground >= 8;
  const bool underline = (foreground & 7) == 1 && background == 0;
  // Bold shows on a glyph only.
  if (bold != (seen.attrs.bold != 0) && !IsBlankCode(code)) fault += " bold";
  if (underline != (seen.attrs.underline != 0)) fault += " underline";
  if (reverse != (seen.attrs.reverse != 0)) fault += " reverse";
  return fault;
}

// The same for the colours of `attribute` in 16 or 24-bit colour.
std::string ColourFault(const VTermScreenCell& seen, std::uint8_t attribute, ColorMode colors) {
  std::string fault;
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  if (seen.attrs.bold || seen.attrs.underline || seen.attrs.reverse || seen.attrs.blink) {
    fault += " bold/underline/reverse/blink set";
  }
  if (VTERM_COLOR_IS_DEFAULT_FG(&seen.fg) || VTERM_COLOR_IS_DEFAULT_BG(&seen.bg)) {
    fault += " default colours";
  }
  if (colors == ColorMode::kAnsi16) {
    const int want_fg = kAnsiOfPc[static_cast<std::size_t>(foreground & 7)] + (foreground & 8);
    const int want_bg = kAnsiOfPc[static_cast<std::size_t>(background)];
    if (!VTERM_COLOR_IS_INDEXED(&seen.fg) || seen.fg.indexed.idx != want_fg) {
      fault += " foreground index " + std::to_string(seen.fg.indexed.idx);
    }
    if (!VTERM_COLOR_IS_INDEXED(&seen.bg) || seen.bg.indexed.idx != want_bg) {
      fault += " background index " + std::to_string(seen.bg.indexed.idx);
    }
    return fault;
  }
  auto same_rgb = [](const VTermColor& color, const std::array<int, 3>& rgb) {
    return VTERM_COLOR_IS_RGB(&color) && color.rgb.red == rgb[0] && color.rgb.green == rgb[1] &&
           color.rgb.blue == rgb[2];
  };
  if (!same_rgb(seen.fg, kCga[static_cast<std::size_t>(foreground)])) fault += " foreground rgb";
  if (!same_rgb(seen.bg, kCga[static_cast<std::size_t>(background)])) fault += " background rgb";
  return fault;
}

// What differs between the terminal cell and a cell of `code` in
// `attribute`; empty when they look the same.
std::string CellFault(const VTermScreenCell& seen, std::uint8_t code, std::uint8_t attribute,
                      const RendererOptions& options) {
  return GlyphFault(seen, code, options) + (options.colors == ColorMode::kMonochrome
                                                ? MonochromeFault(seen, code, attribute)
                                                : ColourFault(seen, attribute, options.colors));
}

// The length of the CSI sequence at `at` (ESC [, parameters, intermediates,
// one final byte); 0 when it is cut short or its final byte is wrong.
std::size_t CsiLength(const std::string& frame, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(frame[i]); };
  std::size_t end = at + 2;
  while (end < frame.size() && byte(end) >= 0x30 && byte(end) <= 0x3F) ++end;
  while (end < frame.size() && byte(end) >= 0x20 && byte(end) <= 0x2F) ++end;
  if (end >= frame.size() || byte(end) < 0x40 || byte(end) > 0x7E) return 0;
  return end + 1 - at;
}

struct Utf8Char {
  char32_t point = 0;
  std::size_t length = 0;
};

// The UTF-8 character at `at`, if it is one.
std::optional<Utf8Char> DecodeUtf8(const std::string& frame, std::size_t at) {
  const auto lead = static_cast<unsigned char>(frame[at]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > frame.size()) return std::nullopt;
  char32_t point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(frame[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  return Utf8Char{point, length};
}

// One piece of a frame: a switch of set, a CSI sequence or a character,
// and what is wrong with it; `length` 0 when the frame cannot be read on
// from there.
struct FramePiece {
  std::size_t length = 0;
  std::string fault;
};

FramePiece PieceAt(const std::string& frame, std::size_t at, bool utf8) {
  const auto b = static_cast<unsigned char>(frame[at]);
  if (!utf8 && (frame.compare(at, 3, "\x1b(0") == 0 || frame.compare(at, 3, "\x1b(B") == 0)) {
    return {3, ""};
  }
  if (b == 0x1B) {
    // Only CSI sequences.
    if (at + 1 >= frame.size() || frame[at + 1] != '[') return {0, " bare ESC at " + Hex(at)};
    const std::size_t length = CsiLength(frame, at);
    return {length, length == 0 ? " bad CSI at " + Hex(at) : ""};
  }
  if ((b < 0x20 && b != '\r') || b == 0x7F) return {1, " C0 " + Hex(b) + " at " + Hex(at)};
  if (b < 0x80) return {1, ""};
  if (!utf8) return {1, b < 0xA0 ? " C1 " + Hex(b) + " at " + Hex(at) : ""};
  const std::optional<Utf8Char> c = DecodeUtf8(frame, at);
  if (!c) return {0, " bad UTF-8 at " + Hex(at)};
  const bool c1 = c->point >= 0x80 && c->point < 0xA0;
  return {c->length, c1 ? " C1 U+" + Hex(c->point) + " at " + Hex(at) : ""};
}

// Describes every byte of a frame outside its escape sequences that is not
// printable UTF-8, or printable in an 8-bit set (CR, the renderer's own
// move, excepted); empty when clean. Only an 8-bit frame may switch sets.
std::string ControlBytes(const std::string& frame, bool utf8 = true) {
  std::string faults;
  for (std::size_t i = 0; i < frame.size();) {
    const FramePiece piece = PieceAt(frame, i, utf8);
    faults += piece.fault;
    if (piece.length == 0) break;
    i += piece.length;
  }
  return faults;
}

TextScreen Filled(std::uint8_t code, std::uint8_t attribute) {
  TextScreen screen;
  for (auto& row : screen.cells) row.fill(Cell{code, attribute});
  return screen;
}

void Write(TextScreen& screen, int row, int column, const std::string& text,
           std::uint8_t attribute) {
  for (const char c : text) {
    if (column > platform::kScreenColumns) break;
    screen.At(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
  }
}

void Paint(TextScreen& screen, int row, int column, int width, std::uint8_t attribute) {
  for (int c = column; c < column + width; ++c) screen.At(row, c).attribute = attribute;
}

constexpr std::uint8_t kNormal = 0x1F;     // bright white on blue
constexpr std::uint8_t kHighlight = 0x70;  // black on light grey
constexpr std::uint8_t kTitle = 0x1E;      // yellow on blue

// A menu screen: a double-line box on blue, a title, ten 20-cell items in
// two columns with the first highlighted, a status line on row 25.
TextScreen MenuScreen() {
  TextScreen screen = Filled(' ', kNormal);
  screen.At(2, 5) = {0xC9, kNormal};
  screen.At(2, 76) = {0xBB, kNormal};
  screen.At(23, 5) = {0xC8, kNormal};
  screen.At(23, 76) = {0xBC, kNormal};
  for (int c = 6; c < 76; ++c) screen.At(2, c) = screen.At(23, c) = {0xCD, kNormal};
  for (int r = 3; r < 23; ++r) screen.At(r, 5) = screen.At(r, 76) = {0xBA, kNormal};
  Write(screen, 3, 30, "THE FIFTY STATES \x03 \x0E", kTitle);
  const char* names[] = {"Alabama",  "Alaska",      "Arizona",  "Arkansas", "California",
                         "Colorado", "Connecticut", "Delaware", "Florida",  "Georgia"};
  for (int i = 0; i < 10; ++i) {
    Write(screen, 6 + i % 5 * 2, 11 + i / 5 * 20, std::string("  ") + names[i], kNormal);
  }
  Paint(screen, 6, 11, 20, kHighlight);
  Write(screen, 25, 1, " F1 Help \xB3 Esc Quit \xB3 \x18\x19 Choose", 0x70);
  Paint(screen, 25, 1, 80, 0x70);
  return screen;
}

struct Mode {
  const char* name;
  RendererOptions options;
  // Byte budgets: a menu highlight moving (two 20-cell items re-drawn), one
  // cell changing. A 24-bit colour change costs up to 36 bytes, a glyph in
  // the console font's own order 3.
  std::size_t menu_move_bytes;
  std::size_t one_cell_bytes;
};

const Mode kModes[] = {
    {"Ansi16", {ColorMode::kAnsi16, false, false}, 90, 45},
    {"TrueColor", {ColorMode::kTrueColor, false, false}, 135, 75},
    {"Monochrome", {ColorMode::kMonochrome, false, false}, 90, 45},
    {"LinuxConsole", {ColorMode::kAnsi16, true, false}, 90, 45},
    {"LinuxCp437Font", {ColorMode::kAnsi16, true, true}, 170, 45},
    // A switch of set costs 3 bytes.
    {"Latin1", {ColorMode::kAnsi16, false, false, "ISO-8859-1"}, 96, 51},
    {"AsciiMonochrome", {ColorMode::kMonochrome, false, false, "ANSI_X3.4-1968"}, 96, 51},
};

bool IsUtf8(const RendererOptions& options) {
  return IsUtf8Codeset(options.codeset);
}

// A renderer whose frames go into a terminal emulator of a given size, with
// checks that the terminal then shows the model.
class Replay {
 public:
  Replay(const RendererOptions& options, TerminalSize size)
      : options_(options),
        size_(size),
        renderer_(options),
        vt_(size.rows, size.columns, IsUtf8(options)) {
    vt_.Feed("\x1b[?7l");  // as the terminal device sets it up: no autowrap
    renderer_.SetSize(size);
  }

  Vt& vt() { return vt_; }
  Renderer& renderer() { return renderer_; }

  void Resize(TerminalSize size) {
    size_ = size;
    vt_.Resize(size);
    renderer_.SetSize(size);
  }

  // Sends the frame for `screen` and returns it, checking its bytes and
  // that the same screen again costs nothing.
  std::string Show(const TextScreen& screen) {
    std::string frame = renderer_.Frame(screen);
    vt_.Feed(frame);
    EXPECT_EQ(ControlBytes(frame, IsUtf8(options_)), "");
    if (!frame.empty()) {
      EXPECT_EQ(frame.rfind("\x1b[?2026h", 0), 0u);
      EXPECT_EQ(frame.substr(frame.size() - 8), "\x1b[?2026l");
    }
    EXPECT_EQ(renderer_.Frame(screen), "") << "a repeated frame sends bytes";
    return frame;
  }

  // The model's rows (and the cursor) as the terminal shows them.
  std::string Faults(const TextScreen& screen) const {
    const int rows = size_.rows >= 25 ? 25 : 24;
    std::string faults;
    int count = 0;
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const Cell& cell = screen.At(r, c);
        const std::string fault = CellFault(vt_.At(r, c), cell.character, cell.attribute, options_);
        if (!fault.empty() && ++count <= 5) {
          faults += "\n  " + std::to_string(r) + "," + std::to_string(c) + " code " +
                    Hex(cell.character) + " attribute " + Hex(cell.attribute) + ":" + fault;
        }
      }
    }
    if (count > 5) faults += "\n  ... " + std::to_string(count) + " cells in all";
    const int row = std::clamp(screen.cursor_row, 1, rows);
    const int column = std::clamp(screen.cursor_column, 1, 80);
    const bool visible = screen.cursor_visible && screen.cursor_row <= rows;
    // Only a shown cursor has a place; a hidden one stays where drawing left it.
    if (visible && (vt_.CursorRow() != row || vt_.CursorColumn() != column)) {
      faults += "\n  cursor at " + std::to_string(vt_.CursorRow()) + "," +
                std::to_string(vt_.CursorColumn()) + ", not " + std::to_string(row) + "," +
                std::to_string(column);
    }
    if (vt_.cursor_visible() != visible) faults += "\n  cursor visibility";
    if (visible && !options_.linux_console) {
      const int shape = screen.cursor_shape == CursorShape::kUnderline
                            ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                            : VTERM_PROP_CURSORSHAPE_BLOCK;
      if (vt_.cursor_shape() != shape || !vt_.cursor_blink()) faults += "\n  cursor shape";
    }
    return faults;
  }

  // The cells outside the 80x25 screen are blank and black.
  std::string RestFaults() const {
    std::string faults;
    for (int r = 1; r <= size_.rows; ++r) {
      for (int c = 1; c <= size_.columns; ++c) {
        if (r <= 25 && c <= 80) continue;
        const VTermScreenCell cell = vt_.At(r, c);
        const bool blank = cell.chars[0] == 0 || cell.chars[0] == U' ';
        const bool black = options_.colors == ColorMode::kMonochrome
                               ? VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && !cell.attrs.reverse
                               : IsBlack(cell.bg);
        if ((!blank || !black) && faults.size() < 400) {
          faults += "\n  " + std::to_string(r) + "," + std::to_string(c) + " not blank black";
        }
      }
    }
    return faults;
  }

 private:
  RendererOptions options_;
  TerminalSize size_;
  Renderer renderer_;
  Vt vt_;
};

// Whatever a terminal may show before the first frame: text in odd
// attributes everywhere, a visible bar cursor somewhere.
const char kGarbage[] =
    "\x1b[1;4;5;7;31;45mgarbage\x1b[12;70Hmore garbage here and there\x1b[30;90Hfar"
    "\x1b[2;2H\x1b[38;2;1;2;3;48;2;4;5;6mrgb\x1b[6 q\x1b[?25h\x1b[40;100Hx";

class RendererModeTest : public testing::TestWithParam<Mode> {};

void PrintTo(const Mode& mode, std::ostream* out) {
  *out << mode.name;
}

std::string ModeName(const testing::TestParamInfo<Mode>& mode) {
  return mode.param.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, RendererModeTest, testing::ValuesIn(kModes), ModeName);

TEST_P(RendererModeTest, ScriptedTourMatchesTheModelAfterEveryFrame) {
  for (const TerminalSize size : {TerminalSize{80, 25}, TerminalSize{100, 40}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Replay replay(GetParam().options, size);
    replay.vt().Feed(kGarbage);
    std::vector<std::pair<std::string, TextScreen>> steps;
    TextScreen screen = MenuScreen();
    steps.emplace_back("full menu screen", screen);

    Paint(screen, 6, 11, 20, kNormal);
    Paint(screen, 8, 11, 20, kHighlight);
    steps.emplace_back("highlight down", screen);

    screen.At(12, 40) = {'*', 0x1C};
    screen.At(25, 80) = {0x01, 0x4E};
    screen.At(1, 1) = {0xDB, 0x0A};
    steps.emplace_back("small edits at the corners", screen);

    // Rows 1-24 scroll up one, as text output does, and a new line appears.
    std::copy(screen.cells.begin() + 1, screen.cells.begin() + 24, screen.cells.begin());
    screen.cells[23].fill(Cell{' ', 0x07});
    Write(screen, 24, 1, "C:\\> a new line at the bottom", 0x07);
    steps.emplace_back("scrolled", screen);

    for (int i = 0; i < 256; ++i) {
      Cell& cell = screen.At(4 + i / 40, 1 + i % 40 * 2);
      cell = {static_cast<std::uint8_t>('A' + i % 26), static_cast<std::uint8_t>(i)};
    }
    steps.emplace_back("every attribute", screen);

    screen.cursor_visible = true;
    screen.cursor_row = 10;
    screen.cursor_column = 20;
    steps.emplace_back("cursor shown", screen);
    screen.cursor_column = 21;
    steps.emplace_back("cursor one right", screen);
    screen.cursor_row = 25;
    screen.cursor_column = 81;
    screen.cursor_shape = CursorShape::kHalfBlock;
    steps.emplace_back("cursor past the last column, half block", screen);
    screen.cursor_row = 1;
    screen.cursor_column = 1;
    screen.At(1, 2) = {'x', 0x07};
    steps.emplace_back("cursor home", screen);
    screen.cursor_visible = false;
    screen.cursor_row = 13;
    screen.cursor_column = 33;
    steps.emplace_back("cursor hidden", screen);

    screen = Filled(' ', 0x07);
    screen.cursor_row = 13;
    screen.cursor_column = 33;
    steps.emplace_back("cleared", screen);
    screen = Filled(0, 0x00);
    Write(screen, 13, 30, "black on black", 0x00);
    steps.emplace_back("NUL cells", screen);

    for (const auto& [name, step] : steps) {
      replay.Show(step);
      EXPECT_EQ(replay.Faults(step), "") << name;
      EXPECT_EQ(replay.RestFaults(), "") << name;
    }
  }
}

TEST_P(RendererModeTest, EveryCodeInEveryAttribute) {
  const RendererOptions& options = GetParam().options;
  Replay replay(options, {80, 25});
  for (int first = 0; first < 65536; first += 2000) {
    TextScreen screen;
    for (int i = 0; i < 2000; ++i) {
      const int n = (first + i) % 65536;
      auto code = static_cast<std::uint8_t>(n & 255);
      // libvterm cannot show an FF byte; the cell shows the next code.
      if (ExpectedGlyph(code, options) == U'\0') ++code;
      screen.cells[static_cast<std::size_t>(i / 80)][static_cast<std::size_t>(i % 80)] = {
          code, static_cast<std::uint8_t>(n >> 8)};
    }
    replay.Show(screen);
    EXPECT_EQ(replay.Faults(screen), "") << "codes from " << first;
  }
}

// Random edits of a screen: cells, runs of like cells, scrolls, the cursor,
// colours.
class RandomEdits {
 public:
  explicit RandomEdits(std::uint32_t seed) : random_(seed) {}

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  void Apply(TextScreen& screen) {
    const int row = Pick(1, 25);
    const int column = Pick(1, 80);
    switch (Pick(0, 5)) {
      case 0:
      case 1:
        screen.At(row, column) = {Code(), Attribute()};
        break;
      case 2: {  // a run of like cells
        const Cell cell{Pick(0, 1) ? std::uint8_t{' '} : Code(), Attribute()};
        for (int c = column; c <= std::min(80, column + Pick(0, 40)); ++c) screen.At(row, c) = cell;
        break;
      }
      case 3:  // a scroll up or down
        std::rotate(screen.cells.begin(), screen.cells.begin() + (Pick(0, 1) ? 1 : 23),
                    screen.cells.begin() + 24);
        break;
      case 4:
        screen.cursor_row = Pick(1, 25);
        screen.cursor_column = Pick(1, 81);
        screen.cursor_visible = Pick(0, 2) != 0;
        screen.cursor_shape = Pick(0, 1) ? CursorShape::kUnderline : CursorShape::kHalfBlock;
        break;
      case 5:
        Paint(screen, row, column, std::min(Pick(1, 20), 81 - column), Attribute());
        break;
    }
  }

 private:
  std::uint8_t Code() {
    static constexpr std::uint8_t kCodes[] = {' ',  ' ',  0,    'a',  'Z', 0xC4,
                                              0xDB, 0x0B, 0x0C, 0x7F, 0xFF};
    return kCodes[Pick(0, static_cast<int>(std::size(kCodes)) - 1)];
  }

  std::uint8_t Attribute() {
    static constexpr std::uint8_t kAttributes[] = {0x07, 0x07, 0x1F, 0x70, 0x00,
                                                   0x0F, 0x4E, 0x09, 0xF1};
    return kAttributes[Pick(0, static_cast<int>(std::size(kAttributes)) - 1)];
  }

  std::mt19937 random_;
};

// Random edits of every kind, and changes of size, over many frames: the
// terminal must follow each one.
TEST_P(RendererModeTest, RandomEditsStayInStep) {
  RandomEdits edits(20240601);
  const TerminalSize sizes[] = {{80, 25}, {100, 40}, {80, 24}, {60, 20}, {81, 26}};

  Replay replay(GetParam().options, {80, 25});
  TerminalSize size{80, 25};
  TextScreen screen = MenuScreen();
  for (int frame = 0; frame < 300; ++frame) {
    const int count = edits.Pick(0, 6);
    for (int e = 0; e < count; ++e) edits.Apply(screen);
    if (edits.Pick(0, 40) == 0) {
      size = sizes[edits.Pick(0, static_cast<int>(std::size(sizes)) - 1)];
      replay.Resize(size);
    }
    if (edits.Pick(0, 60) == 0) {
      replay.vt().Feed(kGarbage);
      replay.renderer().Invalidate();
    }
    replay.Show(screen);
    if (size.columns < 80 || size.rows < 24) continue;
    const std::string faults = replay.Faults(screen);
    ASSERT_EQ(faults, "") << "frame " << frame;
    ASSERT_EQ(replay.RestFaults(), "") << "frame " << frame;
  }
}

TEST_P(RendererModeTest, InvalidateRepaintsATerminalThatShowsAnything) {
  Replay replay(GetParam().options, {80, 25});
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  screen.cursor_row = 6;
  screen.cursor_column = 13;
  replay.Show(screen);
  replay.vt().Feed(kGarbage);
  replay.vt().Feed("\x1b[?25l\x1b[0m\x1b[2J\x1b[5;5Hshell output");
  // An 8-bit terminal may also have been left with the line-drawing set.
  if (!IsUtf8(GetParam().options)) replay.vt().Feed("\x1b(0");
  replay.renderer().Invalidate();
  replay.Show(screen);
  EXPECT_EQ(replay.Faults(screen), "");
}

TEST_P(RendererModeTest, At80x24RowTwentyFiveIsLeftOut) {
  Replay replay(GetParam().options, {80, 24});
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  screen.cursor_row = 24;
  screen.cursor_column = 5;
  replay.Show(screen);
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_TRUE(replay.vt().cursor_visible());

  // A change on row 25 alone has nothing to show.
  screen.At(25, 3) = {'#', 0x4F};
  EXPECT_EQ(replay.renderer().Frame(screen), "");

  // A cursor on row 25 is hidden, at the foot of the rows shown.
  screen.cursor_row = 25;
  replay.Show(screen);
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_FALSE(replay.vt().cursor_visible());
  EXPECT_EQ(replay.vt().CursorRow(), 24);
}

TEST_P(RendererModeTest, SmallTerminalShowsTheRequestUntilItGrows) {
  Replay replay(GetParam().options, {60, 20});
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  replay.Show(screen);
  const std::string request = "Please enlarge the terminal to 80x24 (it is 60x20)";
  std::string row_ten;
  for (int r = 1; r <= 20; ++r) {
    for (int c = 1; c <= 60; ++c) {
      const VTermScreenCell cell = replay.vt().At(r, c);
      const char32_t glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      if (r == 10) {
        row_ten += static_cast<char>(glyph);
      } else {
        EXPECT_EQ(glyph, U' ') << r << "," << c;
      }
    }
  }
  const std::string padding((60 - request.size()) / 2, ' ');
  EXPECT_EQ(row_ten, padding + request + std::string(60 - padding.size() - request.size(), ' '));
  EXPECT_FALSE(replay.vt().cursor_visible());

  screen.At(3, 3) = {'!', 0x07};
  EXPECT_EQ(replay.renderer().Frame(screen), "") << "the screen stays hidden";

  replay.Resize({80, 25});
  replay.Show(screen);
  EXPECT_EQ(replay.Faults(screen), "");
}

TEST_P(RendererModeTest, ShapeAndVisibilityAreSentOnlyWhenTheyChange) {
  Replay replay(GetParam().options, {80, 25});
  const bool linux_console = GetParam().options.linux_console;
  const std::string underline = linux_console ? "\x1b[?2c" : "\x1b[3 q";
  const std::string half_block = linux_console ? "\x1b[?4c" : "\x1b[1 q";
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  std::string frame = replay.Show(screen);
  EXPECT_NE(frame.find(underline), std::string::npos);
  EXPECT_NE(frame.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(frame.find(linux_console ? " q" : "\x1b[?2c"), std::string::npos);

  screen.cursor_column = 30;
  frame = replay.Show(screen);
  EXPECT_EQ(frame.find(underline), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[?25"), std::string::npos);

  screen.cursor_shape = CursorShape::kHalfBlock;
  frame = replay.Show(screen);
  EXPECT_NE(frame.find(half_block), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[?25"), std::string::npos);

  screen.cursor_visible = false;
  frame = replay.Show(screen);
  EXPECT_NE(frame.find("\x1b[?25l"), std::string::npos);
  screen.cursor_shape = CursorShape::kUnderline;
  EXPECT_EQ(replay.Show(screen), "") << "the shape of a hidden cursor waits";
  EXPECT_EQ(replay.Faults(screen), "");
}

// Byte budgets: what a keystroke typically costs.
TEST_P(RendererModeTest, SmallChangesCostFewBytes) {
  const Mode& mode = GetParam();
  Replay replay(mode.options, {80, 25});
  TextScreen screen = MenuScreen();
  screen.cursor_row = 6;
  screen.cursor_column = 11;
  replay.Show(screen);

  // The highlight moves to the next item on the same row...
  Paint(screen, 6, 11, 20, kNormal);
  Paint(screen, 6, 31, 20, kHighlight);
  screen.cursor_column = 31;
  std::size_t bytes = replay.Show(screen).size();
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_LE(bytes, mode.menu_move_bytes) << "menu highlight along a row";

  // ... and down to the item below.
  Paint(screen, 6, 31, 20, kNormal);
  Paint(screen, 8, 31, 20, kHighlight);
  screen.cursor_row = 8;
  bytes = replay.Show(screen).size();
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_LE(bytes, mode.menu_move_bytes) << "menu highlight down a column";

  // One cell far from the cursor, in a new attribute; then one in the
  // current attribute.
  screen.At(25, 80) = {0xB2, 0x4E};
  EXPECT_LE(replay.Show(screen).size(), mode.one_cell_bytes) << "one cell in a new attribute";
  screen.At(12, 40) = {'x', kNormal};
  EXPECT_LE(replay.Show(screen).size(), mode.one_cell_bytes) << "one cell";
  EXPECT_EQ(replay.Faults(screen), "");
}

TEST(RendererTest, FullRepaintsCostLittleBeyondTheGlyphs) {
  Renderer renderer({ColorMode::kAnsi16, false, false});
  EXPECT_LE(renderer.Frame(Filled(' ', 0x1F)).size(), 40u);
  // Beyond the screen the terminal stays black, so each blank row in a
  // colour costs a move and an erase.
  renderer.SetSize({100, 40});
  EXPECT_LE(renderer.Frame(Filled(' ', 0x1F)).size(), 40u + 25 * 8);
  renderer.SetSize({80, 25});
  const TextScreen menu = MenuScreen();
  std::size_t glyph_bytes = 0;
  for (const auto& row : menu.cells) {
    for (const Cell& cell : row) {
      std::string glyph;
      platform::terminal::AppendUtf8(glyph, Cp437Glyph(cell.character));
      if (!IsBlankCode(cell.character)) glyph_bytes += glyph.size();
    }
  }
  EXPECT_LE(renderer.Frame(menu).size(), glyph_bytes + 400);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The menu on an ISO 8859-1 terminal: the box in the line-drawing set, the
// text and the Latin-1 letters in its own bytes, the rest in ASCII.
TEST(RendererTest, Latin1MenuReadsBackWithTheBoxInLineDrawing) {
  Renderer renderer({ColorMode::kAnsi16, false, false, "ISO-8859-1"});
  Vt vt(25, 80, false);
  vt.Feed("\x1b[?7l");
  TextScreen screen = MenuScreen();
  Write(screen, 20, 11,
        "Caf\x82 \x9C"
        "5 \x81"
        "ber",
        kNormal);  // "Café £5 über"
  const std::string frame = renderer.Frame(screen);
  vt.Feed(frame);
  EXPECT_EQ(ControlBytes(frame, false), "");
  EXPECT_NE(frame.find("af\xE9 \xA3"
                       "5 \xFC"
                       "ber"),
            std::string::npos);

  auto shown = [](std::uint8_t code) -> char32_t {
    switch (code) {
      case 0xC9:
        return U'\u250C';  // the double-line box as the single one
      case 0xBB:
        return U'\u2510';
      case 0xC8:
        return U'\u2514';
      case 0xBC:
        return U'\u2518';
      case 0xCD:
        return U'\u2500';
      case 0xBA:
      case 0xB3:
        return U'\u2502';
      case 0x03:
        return U'*';  // heart
      case 0x0E:
        return U'd';  // notes
      case 0x18:
        return U'^';
      case 0x19:
        return U'v';
      // libvterm shows the Latin-1 bytes E9, A3 and FC as i, # and |.
      case 0x82:
        return U'i';
      case 0x9C:
        return U'#';
      case 0x81:
        return U'|';
      default:
        return code;
    }
  };
  std::string faults;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const char32_t seen = vt.At(r, c).chars[0] == 0 ? U' ' : vt.At(r, c).chars[0];
      const char32_t wanted = shown(screen.At(r, c).character);
      if (seen != wanted && faults.size() < 400) {
        faults += " " + std::to_string(r) + "," + std::to_string(c) + ": U+" + Hex(seen) +
                  " for U+" + Hex(wanted);
      }
    }
  }
  EXPECT_EQ(faults, "");
}

TEST(RendererTest, EightBitSetSwitchesOnlyWhenAGlyphNeedsTheOther) {
  const std::string lines = "\x1b(0";
  const std::string ascii = "\x1b(B";
  Renderer renderer({ColorMode::kAnsi16, false, false, "ISO-8859-1"});
  TextScreen screen = Filled(' ', 0x07);
  // Capitals, digits and blanks show alike in both sets.
  Write(screen, 1, 1, "\xC9\xCD\xBB AB 12 \xB3\xC4", 0x07);
  std::string frame = renderer.Frame(screen);
  EXPECT_EQ(Count(frame, lines), 1u);
  EXPECT_EQ(Count(frame, ascii), 0u);

  Write(screen, 2, 1, "ab", 0x07);
  frame = renderer.Frame(screen);
  EXPECT_EQ(Count(frame, lines), 0u);
  EXPECT_EQ(Count(frame, ascii), 1u);
  Write(screen, 3, 1, "cd", 0x07);
  EXPECT_EQ(Count(renderer.Frame(screen), "\x1b("), 0u) << "ASCII is still in G0";

  // After anything may have happened to the terminal, the set is named
  // again, even the one it was left with.
  renderer.Invalidate();
  frame = renderer.Frame(screen);
  EXPECT_EQ(Count(frame, lines), 1u);
  EXPECT_EQ(Count(frame, ascii), 1u);
  Renderer words({ColorMode::kAnsi16, false, false, "ISO-8859-1"});
  TextScreen text = Filled(' ', 0x07);
  Write(text, 1, 1, "abc", 0x07);
  EXPECT_EQ(Count(words.Frame(text), ascii), 1u);
  words.Invalidate();
  EXPECT_EQ(Count(words.Frame(text), ascii), 1u);

  // Cells shown in the line-drawing set are not written again in ASCII to
  // move the cursor over them.
  Write(screen, 5, 1,
        "a\xC4\xC4"
        "b",
        0x07);
  renderer.Frame(screen);
  Write(screen, 5, 1, "c", 0x07);
  Write(screen, 5, 4, "d", 0x07);
  frame = renderer.Frame(screen);
  EXPECT_EQ(Count(frame, "\x1b("), 0u);
  EXPECT_EQ(frame.find('q'), std::string::npos);

  // The request to enlarge is in ASCII, whatever the box left in G0.
  Write(screen, 6, 1, "\xC4", 0x07);
  EXPECT_NE(renderer.Frame(screen).find(lines), std::string::npos);
  renderer.SetSize({60, 20});
  frame = renderer.Frame(screen);
  EXPECT_LT(frame.find(ascii), frame.find("Please"));

  // A UTF-8 terminal is never switched.
  Renderer utf8({ColorMode::kAnsi16, false, false});
  EXPECT_EQ(Count(utf8.Frame(screen), "\x1b("), 0u);
}

TEST(RendererTest, EnlargeRequestShortensToFit) {
  struct Case {
    TerminalSize size;
    std::string request;
  };
  const Case cases[] = {
      {{60, 20}, "Please enlarge the terminal to 80x24 (it is 60x20)"},
      {{79, 40}, "Please enlarge the terminal to 80x24 (it is 79x40)"},
      {{120, 23}, "Please enlarge the terminal to 80x24 (it is 120x23)"},
      {{45, 10}, "Enlarge the terminal to 80x24 (it is 45x10)"},
      {{30, 5}, "Enlarge to 80x24 (it is 30x5)"},
      {{20, 3}, "Need 80x24, is 20x3"},
      {{12, 1}, "Need 80x24"},
      {{5, 2}, "80x24"},
      {{4, 2}, ""},
      {{40, 0}, ""},
      {{0, 0}, ""},
      {{-3, -7}, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(EnlargeRequest(cases[i].size), cases[i].request) << "row " << i;
  }
}

TEST(RendererTest, OddSizesAndCursorValuesNeverBreakTheFrame) {
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  screen.cursor_row = -4;
  screen.cursor_column = 1000;
  for (const TerminalSize size : {TerminalSize{1, 1}, TerminalSize{0, 0}, TerminalSize{-5, 30},
                                  TerminalSize{3, 2}, TerminalSize{100000, 24}}) {
    Renderer renderer({ColorMode::kTrueColor, false, false});
    renderer.SetSize(size);
    const std::string frame = renderer.Frame(screen);
    EXPECT_EQ(ControlBytes(frame), "") << size.columns << "x" << size.rows;
    EXPECT_FALSE(frame.empty()) << "the first frame clears the terminal";
  }
  Replay replay({ColorMode::kAnsi16, false, false}, {80, 25});
  replay.Show(screen);
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_EQ(replay.vt().CursorRow(), 1);
  EXPECT_EQ(replay.vt().CursorColumn(), 80);
}

TEST(RendererTest, UnchangedSizeKeepsWhatIsShown) {
  Renderer renderer({ColorMode::kAnsi16, false, false});
  const TextScreen screen = MenuScreen();
  renderer.Frame(screen);
  renderer.SetSize({80, 25});
  EXPECT_EQ(renderer.Frame(screen), "");
  renderer.SetSize({90, 30});
  EXPECT_NE(renderer.Frame(screen).find("\x1b[2J"), std::string::npos);
}

}  // namespace
