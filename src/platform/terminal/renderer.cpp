// SPDX-License-Identifier: MIT
#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_sequences.h"

namespace platform::terminal {

namespace {

// Monochrome looks, as a monochrome PC display shows the attributes.
constexpr std::uint8_t kBold = 1;
constexpr std::uint8_t kUnderline = 2;
constexpr std::uint8_t kReverse = 4;

// Light grey on black: the look the screen is cleared with before a
// repaint, unless blanks of another look are more common.
constexpr std::uint8_t kClearLook = 0x07;
// The PC attribute's bright-foreground and blink bits.
constexpr std::uint8_t kBrightBit = 0x08;
constexpr std::uint8_t kBlinkBit = 0x80;
constexpr int kLooks = 256;
// A shown cell that no cell of the screen can match: what a terminal
// without `bce` shows after an erase, which must all be drawn again.
constexpr std::uint8_t kUnknownCode = 0;

// Below this, writing blanks is no dearer than ECH plus the move past them.
constexpr int kMinEraseRun = 11;
// Erasing a whole row first pays when it saves this many blanks net.
constexpr int kMinRowErase = 16;
// Re-writing more unchanged cells than this never beats CSI n C.
constexpr int kMaxRewriteCells = 4;
// The room a frame is made in at first.
constexpr std::size_t kFrameRoom = 512;
constexpr std::size_t kRepaintRoom = 2048;

// CGA colours in PC order.
// clang-format off
constexpr std::array<std::array<int, 3>, 16> kCgaRgb = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
// clang-format on

// PC colour order is blue, green, red from bit 0; ANSI is red, green, blue.
int AnsiIndex(int pc) {
  return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

bool IsBlank(std::uint8_t code) {
  return code == 0 || code == ' ';
}

// The SGR parameters, in the order bold, underline, reverse, for the
// monochrome looks among `bits`.
std::string LookParameters(std::uint8_t bits, int bold, int underline, int reverse) {
  std::string list;
  for (const auto& [bit, code] :
       {std::pair{kBold, bold}, std::pair{kUnderline, underline}, std::pair{kReverse, reverse}}) {
    if ((bits & bit) == 0) continue;
    if (!list.empty()) list += ';';
    list += std::to_string(code);
  }
  return list;
}

std::string ColorPart(ColorMode mode, int pc, bool background) {
  if (mode == ColorMode::kTrueColor) {
    const auto& rgb = kCgaRgb[static_cast<std::size_t>(pc)];
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb[0]) + ";" +
           std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]);
  }
  const int ansi = AnsiIndex(pc & 7);
  if (background) return std::to_string(40 + ansi);
  // With 8 colours the bright bit is bold, set apart.
  if (mode == ColorMode::kAnsi8) return std::to_string(30 + ansi);
  return std::to_string(pc < 8 ? 30 + ansi : 90 + ansi);
}

void AppendParameter(std::string& list, std::string_view parameter) {
  if (!list.empty()) list += ';';
  list += parameter;
}

// X's form of a PC colour, for OSC 12.
std::string XColor(int pc) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (const int channel : kCgaRgb[static_cast<std::size_t>(pc & 0x0F)]) {
    out += kHex[channel >> 4];
    out += kHex[channel & 0x0F];
  }
  return out;
}

// Two rows of cells alike, byte for byte: the cells have no padding, and a
// row is compared every frame for every row, where comparing cell by cell
// cost a third of a key's instructions.
template <typename Row>
bool SameRow(const Row& a, const Row& b) {
  static_assert(std::has_unique_object_representations_v<typename Row::value_type>);
  return std::memcmp(a.data(), b.data(), sizeof(Row)) == 0;
}

}  // namespace

std::string EnlargeRequest(TerminalSize size) {
  const std::string now =
      std::to_string(std::max(size.columns, 0)) + "x" + std::to_string(std::max(size.rows, 0));
  const std::string forms[] = {
      "Please enlarge the terminal to 80x24 (it is " + now + ")",
      "Enlarge the terminal to 80x24 (it is " + now + ")",
      "Enlarge to 80x24 (it is " + now + ")",
      "Need 80x24, is " + now,
      "Need 80x24",
      "80x24",
  };
  if (size.rows < 1) return {};
  for (const std::string& form : forms) {
    if (static_cast<int>(form.size()) <= size.columns) return form;
  }
  return {};
}

Renderer::Renderer(TerminalCapabilities capabilities) : options_(std::move(capabilities)) {
  for (int attribute = 0; attribute < kLooks; ++attribute) {
    const auto byte = static_cast<std::uint8_t>(attribute);
    looks_[byte] = ComputeLook(byte);
    // Bold does not show on a blank.
    blank_looks_[byte] = options_.colors == ColorMode::kMonochrome
                             ? static_cast<std::uint8_t>(looks_[byte] & ~kBold)
                             : looks_[byte];
  }
  if (!IsUtf8Codeset(options_.codeset)) {
    glyphs_ = GlyphsFor(options_.codeset, options_.line_drawing);
    switches_sets_ = true;
    return;
  }
  g0_ = GlyphSet::kAscii;
  glyphs_ = Utf8Glyphs();
  if (options_.linux_cp437_font) {
    // A glyph the font's map lacks goes as U+F000 + n, which the kernel
    // shows as font glyph n.
    for (int code = 0; code < 256; ++code) {
      const auto index = static_cast<std::size_t>(code);
      if (!options_.linux_font_map.test(index)) {
        glyphs_[index].bytes = Utf8Text(static_cast<char32_t>(0xF000 + code));
      }
    }
    return;
  }
  if (IsLinuxConsole()) {
    // The Linux console takes the male and female signs for zero-width and
    // swallows them, which would shift the rest of the row; the arrow and
    // the cross of the two signs stand in for them.
    for (int code = 0; code < 256; ++code) {
      const char32_t point = Cp437Glyph(static_cast<std::uint8_t>(code));
      if (point == U'\u2642') glyphs_[static_cast<std::size_t>(code)].bytes = Utf8Text(U'>');
      if (point == U'\u2640') glyphs_[static_cast<std::size_t>(code)].bytes = Utf8Text(U'+');
    }
  }
}

void Renderer::SetSize(TerminalSize size) {
  if (size == size_) return;
  size_ = size;
  Repaint();
}

void Renderer::Repaint() {
  repaint_ = true;
  // A terminal may move the cursor when it resizes.
  cursor_row_ = 0;
  cursor_column_ = 0;
}

void Renderer::Invalidate() {
  repaint_ = true;
  cursor_row_ = 0;
  cursor_column_ = 0;
  pen_.reset();
  if (switches_sets_) g0_.reset();
  cursor_visible_.reset();
  cursor_shape_.reset();
}

std::uint8_t Renderer::ComputeLook(std::uint8_t attribute) const {
  // Bit 7 (blink, or bright background) is shown by the Linux console
  // alone, as its display shows the PC's (SGR 5 sets that very bit).
  if (options_.colors != ColorMode::kMonochrome) {
    const bool blink_shown = IsLinuxConsole() && options_.colors == ColorMode::kAnsi8;
    return blink_shown ? attribute : attribute & static_cast<std::uint8_t>(~kBlinkBit);
  }
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::uint8_t look = 0;
  if (background != 0) look |= kReverse;
  if (foreground >= 8) look |= kBold;
  // As on the monochrome adapter, bright blue on black is underlined too.
  if ((foreground & 7) == 1 && background == 0) look |= kUnderline;
  return look;
}

Renderer::ShownCell Renderer::Shown(const Cell& cell) const {
  if (!IsBlank(cell.character)) return {cell.character, looks_[cell.attribute]};
  return {' ', blank_looks_[cell.attribute]};
}

bool Renderer::CanErase(std::uint8_t look) const {
  // Without `bce` an erased cell takes the terminal's default background,
  // which may be any colour.
  if (!options_.background_erase) return false;
  // Terminals fill erased cells with the background alone; in monochrome
  // only the plain look is a background.
  if (options_.colors == ColorMode::kMonochrome) return look == 0;
  // The console erases without bold, leaving the foreground dark in its
  // screen memory.
  return !IsLinuxConsole() || (look & kBrightBit) == 0;
}

std::string Renderer::Frame(const TextScreen& screen) {
  // Made in place, in room taken once: most frames are a key's hundred
  // bytes, a repaint some thousands.
  std::string body;
  body.reserve(repaint_ ? kRepaintRoom : kFrameRoom);
  body += ttyc::kSyncBegin;
  const bool fits = size_.columns >= kScreenColumns && size_.rows >= kScreenRows - 1;
  if (!fits) {
    if (!repaint_) return {};
    PaintRequest(body);
    repaint_ = false;
  } else {
    const int rows = size_.rows >= kScreenRows ? kScreenRows : kScreenRows - 1;
    const bool hide = !screen.cursor_visible || screen.cursor_row > rows;
    // Hidden first, so that drawing never drags a visible cursor about.
    if (hide && cursor_visible_ != false) {
      body += ttyc::kCivis;
      cursor_visible_ = false;
    }
    if (repaint_) {
      ClearForRepaint(body, screen, rows);
      repaint_ = false;
    }
    DrawScreen(body, screen, rows);
  }
  if (body.size() == ttyc::kSyncBegin.size()) return {};
  body += ttyc::kSyncEnd;
  return body;
}

void Renderer::PaintRequest(std::string& out) {
  if (cursor_visible_ != false) {
    out += ttyc::kCivis;
    cursor_visible_ = false;
  }
  shown_valid_ = false;
  drawn_valid_.fill(false);
  SetPen(out, options_.colors == ColorMode::kMonochrome ? 0 : kClearLook);
  out += ttyc::kClear;
  const std::string request = EnlargeRequest(size_);
  if (request.empty()) return;
  SelectSet(out, GlyphSet::kAscii);
  const int length = static_cast<int>(request.size());
  MoveTo(out, (size_.rows + 1) / 2, (size_.columns - length) / 2 + 1);
  out += request;
  cursor_column_ += length;
  if (cursor_column_ > size_.columns) cursor_column_ = 0;
}

std::uint8_t Renderer::ClearLook(const TextScreen& screen, int rows) const {
  if (options_.colors == ColorMode::kMonochrome) return 0;
  // The whole terminal is cleared, in the look most blanks have, leaving
  // the fewest cells to draw. Beyond the screen the terminal must be
  // black, so unless the screen fills it the look has a black background.
  const bool screen_fills_terminal = size_.columns == kScreenColumns && size_.rows <= kScreenRows;
  const int looks = screen_fills_terminal ? kLooks : 16;
  // Counted by attribute without a branch, then by look: two thousand
  // cells at every repaint.
  std::array<int, kLooks> by_attribute{};
  for (int row = 1; row <= rows; ++row) {
    for (const Cell& cell : screen.cells[static_cast<std::size_t>(row - 1)]) {
      by_attribute[cell.attribute] += static_cast<int>(IsBlank(cell.character));
    }
  }
  std::array<int, kLooks> blanks{};
  for (std::size_t attribute = 0; attribute < by_attribute.size(); ++attribute) {
    blanks[Look(static_cast<std::uint8_t>(attribute))] += by_attribute[attribute];
  }
  // Only a look an erase gives counts.
  for (int candidate = 0; candidate < kLooks; ++candidate) {
    if (candidate >= looks || !CanErase(static_cast<std::uint8_t>(candidate))) {
      blanks[static_cast<std::size_t>(candidate)] = 0;
    }
  }
  std::uint8_t look = kClearLook;
  for (int candidate = 0; candidate < looks; ++candidate) {
    if (blanks[static_cast<std::size_t>(candidate)] > blanks[look]) {
      look = static_cast<std::uint8_t>(candidate);
    }
  }
  return look;
}

void Renderer::ClearForRepaint(std::string& out, const TextScreen& screen, int rows) {
  const std::uint8_t look = ClearLook(screen, rows);
  SetPen(out, look);
  out += ttyc::kClear;
  const ShownCell cleared =
      options_.background_erase ? ShownCell{' ', look} : ShownCell{kUnknownCode, 0};
  // One row filled, then copied: filled cell by cell, the two thousand
  // cells cost as much as drawing the title.
  shown_[0].fill(cleared);
  std::fill(shown_.begin() + 1, shown_.end(), shown_[0]);
  shown_valid_ = true;
  drawn_valid_.fill(false);
}

void Renderer::DrawScreen(std::string& out, const TextScreen& screen, int rows) {
  const std::optional<Place> focus = FocusOf(screen, rows);
  const bool drawing_new_screen = WithholdFocusOfANewScreen(screen, focus);
  if (!focus_withheld_) {
    DrawCells(out, screen, rows, focus ? focus->row : 0);
    ShowCursor(out, screen, rows, focus);
    return;
  }
  // In screen order, the hidden cursor left where the new screen's drawing
  // ends, and, once the screen has named its focus, brought back there
  // after a later change (the clock's minute): a reader may still be
  // reading the screen, at the cursor as it finds it then. A screen that
  // names none leaves it wherever drawing leaves it.
  DrawCells(out, screen, rows, 0);
  if (drawing_new_screen) {
    new_screen_end_ = Place{cursor_row_, cursor_column_};
  } else if (withheld_focus_ && new_screen_end_.row != 0) {
    MoveTo(out, new_screen_end_.row, new_screen_end_.column);
  }
}

// A new screen (TextScreen::screens_begun moved on) with the cursor hidden
// withholds the focus: a terminal's screen reader (Orca) says a screen of
// output that follows a key like Escape only when it ends at the cursor.
// The frames of the new screen are those up to the one that names its
// focus (a screen is often shown in parts, around a chime); a focus moved
// after that (a key), or the cursor shown, ends the withholding. True for a
// frame of the new screen.
bool Renderer::WithholdFocusOfANewScreen(const TextScreen& screen,
                                         const std::optional<Place>& focus) {
  const bool new_screen = screen.screens_begun != shown_screens_begun_;
  shown_screens_begun_ = screen.screens_begun;
  if (screen.cursor_visible) {
    focus_withheld_ = false;
    return false;
  }
  if (new_screen) {
    focus_withheld_ = true;
    withheld_focus_ = focus;
    return true;
  }
  if (!focus_withheld_) return false;
  if (!withheld_focus_ && focus) {
    withheld_focus_ = focus;
    return true;
  }
  if (focus != withheld_focus_) focus_withheld_ = false;
  return false;
}

std::optional<Renderer::Place> Renderer::FocusOf(const TextScreen& screen, int rows) {
  if (screen.cursor_visible && screen.cursor_row <= rows) {
    return Place{std::clamp(screen.cursor_row, 1, rows),
                 std::clamp(screen.cursor_column, 1, kScreenColumns)};
  }
  if (screen.focus_row < 1 || screen.focus_row > rows || screen.focus_column < 1 ||
      screen.focus_column > kScreenColumns) {
    return std::nullopt;
  }
  return Place{screen.focus_row, screen.focus_column};
}

// The row of `last_row` comes after the others, so that a reader that says
// the changed text in the order it comes ends on the focus (a highlight
// moved from 4 to 2 draws row 4, then row 2).
void Renderer::DrawCells(std::string& out, const TextScreen& screen, int rows, int last_row) {
  for (int row = 1; row <= rows; ++row) {
    if (row != last_row) DrawRow(out, screen, row);
  }
  if (last_row >= 1 && last_row <= rows) DrawRow(out, screen, last_row);
}

void Renderer::DrawRow(std::string& out, const TextScreen& screen, int row) {
  const auto index_of_row = static_cast<std::size_t>(row - 1);
  const auto& cells = screen.cells[index_of_row];
  // A row drawn before and unchanged since (most rows of most frames) is
  // passed over at the cost of one comparison.
  if (drawn_valid_[index_of_row] && SameRow(drawn_[index_of_row], cells)) return;
  drawn_[index_of_row] = cells;
  drawn_valid_[index_of_row] = true;
  auto& shown = shown_[index_of_row];
  // Each cell as it is to be shown, taken once.
  ShownRow wanted_row;
  for (std::size_t i = 0; i < cells.size(); ++i) wanted_row[i] = Shown(cells[i]);
  if (SameRow(wanted_row, shown)) return;
  ForgetChangedWholeSpan(screen, wanted_row, row);
  EraseRowFirst(out, wanted_row, row);
  int column = 1;
  while (column <= kScreenColumns) {
    const auto index = static_cast<std::size_t>(column - 1);
    const ShownCell wanted = wanted_row[index];
    if (shown[index] == wanted) {
      ++column;
      continue;
    }
    if (const int erased = EraseRun(out, wanted_row, row, column); erased > 0) {
      column += erased;
      continue;
    }
    MoveTo(out, row, column);
    SetPen(out, wanted.look);
    const GlyphBytes& glyph = glyphs_[cells[index].character];
    SelectSet(out, glyph.set);
    out += glyph.bytes;
    shown[index] = wanted;
    Advance(column);
    ++column;
  }
}

// A whole span on `row` with any cell to change is written whole: all its
// cells are taken as unknown, so that none is passed over as already shown.
void Renderer::ForgetChangedWholeSpan(const TextScreen& screen, const ShownRow& wanted_row,
                                      int row) {
  if (screen.whole_span_row != row || screen.whole_span_length < 1) return;
  const int first = std::max(screen.whole_span_column, 1);
  const int last =
      std::min(screen.whole_span_column + screen.whole_span_length - 1, kScreenColumns);
  if (first > last) return;
  auto& shown = shown_[static_cast<std::size_t>(row - 1)];
  const auto begin = static_cast<std::size_t>(first - 1);
  const auto end = static_cast<std::size_t>(last);
  if (std::equal(shown.begin() + begin, shown.begin() + end, wanted_row.begin() + begin)) return;
  std::fill(shown.begin() + begin, shown.begin() + end, ShownCell{kUnknownCode, 0});
}

// A run of like blanks from `column` on, up to its last changed cell, goes
// in one ECH when it is long enough to pay; the cells erased, or 0.
int Renderer::EraseRun(std::string& out, const ShownRow& wanted_row, int row, int column) {
  auto& shown = shown_[static_cast<std::size_t>(row - 1)];
  const ShownCell wanted = wanted_row[static_cast<std::size_t>(column - 1)];
  if (wanted.code != ' ' || !CanErase(wanted.look)) return 0;
  int last_changed = column;
  for (int next = column + 1; next <= kScreenColumns; ++next) {
    const auto next_index = static_cast<std::size_t>(next - 1);
    if (wanted_row[next_index] != wanted) break;
    if (shown[next_index] != wanted) last_changed = next;
  }
  const int count = last_changed - column + 1;
  if (count < kMinEraseRun) return 0;
  MoveTo(out, row, column);
  SetPen(out, wanted.look);
  out += ttyc::Ech(count);
  std::fill(shown.begin() + column - 1, shown.begin() + last_changed, wanted);
  return count;
}

void Renderer::EraseRowFirst(std::string& out, const ShownRow& wanted_row, int row) {
  // A row whose changes are mostly blanks of one look (a repaint, a cleared
  // window) is cheapest erased whole, leaving only its other cells to draw;
  // but erasing spoils the cells already shown right, which then need
  // drawing again.
  auto& shown = shown_[static_cast<std::size_t>(row - 1)];
  // Most changed rows (a highlight moved, a word typed) have too few
  // changed blanks to pay, whatever their looks: counted first, cheaply.
  int changed_blanks = 0;
  for (std::size_t i = 0; i < wanted_row.size(); ++i) {
    const ShownCell wanted = wanted_row[i];
    if (wanted.code == ' ' && shown[i] != wanted) ++changed_blanks;
  }
  if (changed_blanks < kMinRowErase) return;
  std::array<int, kLooks> erased_right{};
  for (std::size_t i = 0; i < wanted_row.size(); ++i) {
    const ShownCell wanted = wanted_row[i];
    if (shown[i] != wanted && wanted.code == ' ' && CanErase(wanted.look)) {
      ++erased_right[wanted.look];
    }
  }
  const auto best = static_cast<std::uint8_t>(
      std::max_element(erased_right.begin(), erased_right.end()) - erased_right.begin());
  if (erased_right[best] < kMinRowErase) return;
  const ShownCell blank{' ', best};
  int spoiled = 0;
  for (std::size_t i = 0; i < wanted_row.size(); ++i) {
    if (shown[i] == wanted_row[i] && shown[i] != blank) ++spoiled;
  }
  if (erased_right[best] - spoiled < kMinRowErase) return;
  MoveTo(out, row, 1);
  SetPen(out, best);
  out += ttyc::Ech(kScreenColumns);
  shown.fill(blank);
}

void Renderer::ShowCursor(std::string& out, const TextScreen& screen, int rows,
                          const std::optional<Place>& focus) {
  if (!screen.cursor_visible || screen.cursor_row > rows) {
    // A hidden cursor shows nothing, but a screen reader reads where it is:
    // it rests on the focus (a move only when drawing took it away), and
    // stays where drawing left it when the screen names none.
    if (focus) MoveTo(out, focus->row, focus->column);
    return;
  }
  const int row = std::clamp(screen.cursor_row, 1, rows);
  const int column = std::clamp(screen.cursor_column, 1, kScreenColumns);
  MoveTo(out, row, column);
  // The shape goes first, so that the cursor never shows in the old one.
  if (cursor_shape_ != screen.cursor_shape) {
    const bool underline = screen.cursor_shape == CursorShape::kUnderline;
    if (BlockCursorsOnly(options_.family)) {
      // Both blocks, told apart by the blink: the line's cursor blinks as
      // the PC's does, the insert mode's is steady.
      out += ttyc::Ss(underline ? 1 : 2);
    } else if (UsesDecscusr(options_.family)) {
      // DECSCUSR has no half block; the blinking block is the nearest.
      out += ttyc::Ss(underline ? 3 : 1);
    } else {
      out += ttyc::LinuxCursor(underline ? 2 : 4);
    }
    cursor_shape_ = screen.cursor_shape;
    cursor_shape_sent_ = true;
  }
  if (SetsCursorColor(options_.family)) {
    // In the colour of the text it stands in.
    const Cell& under =
        screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
    std::string color = XColor(under.attribute & 0x0F);
    if (color != cursor_color_) {
      out += ttyc::Cs(color);
      cursor_color_ = std::move(color);
      cursor_color_sent_ = true;
    }
  }
  if (cursor_visible_ != true) {
    out += ttyc::kCnorm;
    cursor_visible_ = true;
  }
}

std::string Renderer::PenChange(std::uint8_t look) const {
  if (options_.colors == ColorMode::kMonochrome) {
    const std::string on = LookParameters(look, 1, 4, 7);
    std::string best = on.empty() ? std::string(ttyc::kSgrReset) : ttyc::Sgr("0;" + on);
    if (pen_) {
      std::string change = LookParameters(static_cast<std::uint8_t>(*pen_ & ~look), 22, 24, 27);
      const std::string added = LookParameters(static_cast<std::uint8_t>(look & ~*pen_), 1, 4, 7);
      if (!change.empty() && !added.empty()) change += ';';
      change = ttyc::Sgr(change + added);
      if (change.size() < best.size()) best = change;
    }
    return best;
  }
  if (options_.colors == ColorMode::kAnsi8) return BoldBrightPenChange(look);
  const int foreground = look & 0x0F;
  const int background = look >> 4;
  // An unknown pen may carry bold, underline or anything else: reset it.
  if (!pen_) {
    return ttyc::Sgr("0;" + ColorPart(options_.colors, foreground, false) + ";" +
                     ColorPart(options_.colors, background, true));
  }
  std::string change;
  if (foreground != (*pen_ & 0x0F)) change = ColorPart(options_.colors, foreground, false);
  if (background != (*pen_ >> 4)) {
    if (!change.empty()) change += ';';
    change += ColorPart(options_.colors, background, true);
  }
  return ttyc::Sgr(change);
}

std::string Renderer::BoldBrightPenChange(std::uint8_t look) const {
  const bool bright = (look & kBrightBit) != 0;
  const bool blink = (look & kBlinkBit) != 0;
  const int foreground = look & 0x07;
  const int background = (look >> 4) & 0x07;
  std::string list;
  if (!pen_) {
    // An unknown pen may carry anything: reset it.
    list = "0";
    if (bright) AppendParameter(list, "1");
    AppendParameter(list, ColorPart(ColorMode::kAnsi8, foreground, false));
    AppendParameter(list, ColorPart(ColorMode::kAnsi8, background, true));
    if (blink) AppendParameter(list, "5");
    return ttyc::Sgr(list);
  }
  if (bright != ((*pen_ & kBrightBit) != 0)) AppendParameter(list, bright ? "1" : "22");
  if (foreground != (*pen_ & 0x07)) {
    AppendParameter(list, ColorPart(ColorMode::kAnsi8, foreground, false));
  }
  if (background != ((*pen_ >> 4) & 0x07)) {
    AppendParameter(list, ColorPart(ColorMode::kAnsi8, background, true));
  }
  if (blink != ((*pen_ & kBlinkBit) != 0)) AppendParameter(list, blink ? "5" : "25");
  return ttyc::Sgr(list);
}

void Renderer::SelectSet(std::string& out, GlyphSet set) {
  if (set == GlyphSet::kEither || g0_ == set) return;
  out += set == GlyphSet::kLineDrawing ? kSelectLineDrawing : kSelectAscii;
  g0_ = set;
}

void Renderer::SetPen(std::string& out, std::uint8_t look) {
  if (pen_ == look) return;
  // A screen goes back and forth between a few looks (a highlight moved,
  // the clock rewritten), so the changes already made are kept.
  const auto from = static_cast<std::uint16_t>(pen_ ? *pen_ : kLooks);
  PenChangeMemo& memo = pen_changes_[(from * 31U + look) % pen_changes_.size()];
  if (memo.from != from || memo.to != look) {
    memo.from = from;
    memo.to = look;
    memo.text = PenChange(look);
  }
  out += memo.text;
  pen_ = look;
}

void Renderer::Advance(int column) {
  // At the terminal's last column the cursor stays put, possibly with a
  // pending wrap; its column is best forgotten.
  cursor_column_ = column < size_.columns ? column + 1 : 0;
}

namespace {

std::size_t Digits(int value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// The lengths of ttyc::CsiCount and ttyc::Cup, without making them.
std::size_t CountLength(int count) {
  return 3 + (count != 1 ? Digits(count) : 0);
}

std::size_t CupLength(int row, int column) {
  return 3 + (row != 1 ? Digits(row) : 0) + (column != 1 ? 1 + Digits(column) : 0);
}

}  // namespace

// Every move is weighed by its length and only the shortest is made; on a
// tie the one weighed first is kept.
void Renderer::MoveTo(std::string& out, int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  bool relative = false;
  HorizontalMove horizontal;
  if (cursor_row_ != 0) {
    const std::size_t vertical = row == cursor_row_ ? 0 : CountLength(std::abs(row - cursor_row_));
    horizontal = PlanHorizontal(row, cursor_column_, column);
    relative = vertical + horizontal.length < CupLength(row, column);
  }
  if (!relative) {
    out += ttyc::Cup(row, column);
  } else {
    if (row < cursor_row_) out += ttyc::Cuu(cursor_row_ - row);
    if (row > cursor_row_) out += ttyc::Cud(row - cursor_row_);
    AppendHorizontal(out, horizontal, row, cursor_column_, column);
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

Renderer::HorizontalMove Renderer::PlanHorizontal(int row, int from_column, int to_column) const {
  using Kind = HorizontalMove::Kind;
  if (from_column == to_column) return {};
  std::optional<HorizontalMove> best;
  if (from_column != 0) {
    if (to_column > from_column) {
      best = HorizontalMove{Kind::kForward, CountLength(to_column - from_column)};
      const std::optional<std::size_t> rewrite = RewriteLength(row, from_column, to_column);
      if (rewrite && *rewrite < best->length) best = HorizontalMove{Kind::kRewrite, *rewrite};
    } else {
      best = HorizontalMove{Kind::kBack, CountLength(from_column - to_column)};
    }
  }
  HorizontalMove from_start{Kind::kReturn, 1};
  if (to_column > 1) {
    from_start = {Kind::kReturnForward, 1 + CountLength(to_column - 1)};
    const std::optional<std::size_t> rewrite = RewriteLength(row, 1, to_column);
    if (rewrite && 1 + *rewrite < from_start.length) {
      from_start = {Kind::kReturnRewrite, 1 + *rewrite};
    }
  }
  if (!best || from_start.length < best->length) best = from_start;
  return *best;
}

void Renderer::AppendHorizontal(std::string& out, const HorizontalMove& move, int row,
                                int from_column, int to_column) const {
  using Kind = HorizontalMove::Kind;
  switch (move.kind) {
    case Kind::kNone:
      return;
    case Kind::kForward:
      out += ttyc::Cuf(to_column - from_column);
      return;
    case Kind::kBack:
      out += ttyc::Cub(from_column - to_column);
      return;
    case Kind::kRewrite:
      AppendRewrite(out, row, from_column, to_column);
      return;
    case Kind::kReturn:
      out += '\r';
      return;
    case Kind::kReturnForward:
      out += '\r';
      out += ttyc::Cuf(to_column - 1);
      return;
    case Kind::kReturnRewrite:
      out += '\r';
      AppendRewrite(out, row, 1, to_column);
      return;
  }
}

std::optional<std::size_t> Renderer::RewriteLength(int row, int from_column, int to_column) const {
  // Writing cells again as they are shown moves the cursor over them, when
  // they are in the current look and need no other set in G0.
  if (!shown_valid_ || !pen_ || row > kScreenRows || to_column - from_column > kMaxRewriteCells ||
      to_column - 1 > kScreenColumns) {
    return std::nullopt;
  }
  std::size_t length = 0;
  const auto& shown = shown_[static_cast<std::size_t>(row - 1)];
  for (int column = from_column; column < to_column; ++column) {
    const ShownCell& cell = shown[static_cast<std::size_t>(column - 1)];
    const GlyphBytes& glyph = glyphs_[cell.code];
    if (cell.code == kUnknownCode || cell.look != *pen_ ||
        (glyph.set != GlyphSet::kEither && glyph.set != g0_)) {
      return std::nullopt;
    }
    length += glyph.bytes.size();
  }
  return length;
}

void Renderer::AppendRewrite(std::string& out, int row, int from_column, int to_column) const {
  const auto& shown = shown_[static_cast<std::size_t>(row - 1)];
  for (int column = from_column; column < to_column; ++column) {
    out += glyphs_[shown[static_cast<std::size_t>(column - 1)].code].bytes;
  }
}

}  // namespace platform::terminal
