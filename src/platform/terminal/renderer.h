// SPDX-License-Identifier: MIT
// The terminal renderer: the bytes that bring a terminal from what it shows
// to the 80x25 screen model. Pure: it only returns strings, which the
// terminal device writes in one write() per frame.
//
// It keeps what it believes the terminal shows (cells, cursor position,
// visibility and shape, the current SGR attributes) and sends only what
// differs, with the cheapest cursor moves. It assumes autowrap is off, so
// writing the last cell never scrolls, and never relies on a pending wrap.
// For a screen reader, which reads at the terminal's cursor and follows it,
// the row of the focus (the shown cursor, or the cell the screen names while
// the cursor is hidden) is drawn last among the rows that changed, the
// hidden cursor is left on the focus, and a whole span is written whole when
// any of it changes.
// On a terminal of an 8-bit character set it also keeps which set G0 holds,
// ASCII or the line drawing, and switches only for a glyph that needs the
// other; leaving ASCII in G0 at the end is the terminal session's part.
//
// What it sends depends on the terminal's capabilities: on the Linux
// console and other 8-colour terminals bright foregrounds are bold, left
// with SGR 22; on the console the PC's blink bit is SGR 5, and no erase
// leaves a bright foreground (the console erases without bold); without
// `bce` no erase is relied on at all: blanks are painted as spaces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/device.h"
#include "platform/terminal/color_mode.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_family.h"

namespace platform::terminal {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The request shown instead of the screen on a terminal smaller than 80x24,
// shortened to fit `columns`; empty when not even the shortest form fits.
std::string EnlargeRequest(TerminalSize size);

class Renderer {
 public:
  explicit Renderer(TerminalCapabilities capabilities);

  // The terminal's size; a change makes the next frame repaint everything.
  // A size of 0 is too small for anything.
  void SetSize(TerminalSize size);
  // The terminal may have reflowed or cleared what it shows (it was
  // resized, perhaps to another size and back): repaint all next time.
  void Repaint();
  // The terminal may show anything now (start, resume after Ctrl-Z): repaint
  // all next time, and trust nothing about its attributes or cursor.
  void Invalidate();
  // The bytes that bring the terminal from what it shows to `screen`, as one
  // frame wrapped in synchronized-update mode (CSI ?2026h ... CSI ?2026l);
  // empty when nothing differs.
  //
  // On a terminal larger than 80x25 the screen sits at the top left and the
  // rest is blank; with exactly 24 rows, row 25 is left out and a cursor
  // there is hidden on row 24; on anything smaller only the request to
  // enlarge the terminal is shown, centred, until it is large enough.
  std::string Frame(const TextScreen& screen);

  // Whether a frame has ever set the cursor's shape, which the terminal
  // then keeps after the run unless it is told otherwise.
  bool CursorShapeSent() const { return cursor_shape_sent_; }
  // Whether a frame has ever set the cursor's colour (SetsCursorColor).
  bool CursorColorSent() const { return cursor_color_sent_; }
  // Whether the hidden cursor was left where a new screen's drawing ended,
  // not on the focus (TextScreen::screens_begun).
  bool FocusWithheld() const { return focus_withheld_; }

 private:
  // A cell as the terminal shows it: the code drawn and its look (the
  // attribute reduced to what the colour mode can show).
  struct ShownCell {
    std::uint8_t code = ' ';
    std::uint8_t look = 0;
    friend bool operator==(const ShownCell&, const ShownCell&) = default;
  };
  using ShownRow = std::array<ShownCell, kScreenColumns>;

  // The look of each attribute, taken once for the terminal's colour mode.
  std::uint8_t ComputeLook(std::uint8_t attribute) const;
  std::uint8_t Look(std::uint8_t attribute) const { return looks_[attribute]; }
  ShownCell Shown(const Cell& cell) const;
  bool CanErase(std::uint8_t look) const;

  // A cell of the screen, from 1.
  struct Place {
    int row = 0;
    int column = 0;
    friend bool operator==(const Place&, const Place&) = default;
  };
  // The cell the user's attention is on, among the first `rows`: the shown
  // cursor, else the focus the screen names; none without either.
  static std::optional<Place> FocusOf(const TextScreen& screen, int rows);
  // The cells, then the cursor: on the focus, or where a new screen's
  // drawing ended while it withholds the focus.
  void DrawScreen(std::string& out, const TextScreen& screen, int rows);
  bool WithholdFocusOfANewScreen(const TextScreen& screen, const std::optional<Place>& focus);

  void PaintRequest(std::string& out);
  std::uint8_t ClearLook(const TextScreen& screen, int rows) const;
  void ClearForRepaint(std::string& out, const TextScreen& screen, int rows);
  void DrawCells(std::string& out, const TextScreen& screen, int rows, int last_row);
  void DrawRow(std::string& out, const TextScreen& screen, int row);
  void ForgetChangedWholeSpan(const TextScreen& screen, const ShownRow& wanted_row, int row);
  void EraseRowFirst(std::string& out, const ShownRow& wanted_row, int row);
  int EraseRun(std::string& out, const ShownRow& wanted_row, int row, int column);
  void ShowCursor(std::string& out, const TextScreen& screen, int rows,
                  const std::optional<Place>& focus);

  void SelectSet(std::string& out, GlyphSet set);
  void SetPen(std::string& out, std::uint8_t look);
  std::string PenChange(std::uint8_t look) const;
  std::string BoldBrightPenChange(std::uint8_t look) const;
  // A move along the row, planned by its length before it is made.
  struct HorizontalMove {
    enum class Kind : std::uint8_t {
      kNone,
      kForward,        // CUF
      kBack,           // CUB
      kRewrite,        // the cells passed over written again
      kReturn,         // CR alone, to column 1
      kReturnForward,  // CR, then CUF
      kReturnRewrite,  // CR, then the cells written again
    };
    Kind kind = Kind::kNone;
    std::size_t length = 0;
  };
  void MoveTo(std::string& out, int row, int column);
  HorizontalMove PlanHorizontal(int row, int from_column, int to_column) const;
  void AppendHorizontal(std::string& out, const HorizontalMove& move, int row, int from_column,
                        int to_column) const;
  std::optional<std::size_t> RewriteLength(int row, int from_column, int to_column) const;
  void AppendRewrite(std::string& out, int row, int from_column, int to_column) const;
  void Advance(int column);

  bool IsLinuxConsole() const { return options_.family == TerminalFamily::kLinuxConsole; }

  TerminalCapabilities options_;
  TerminalSize size_;
  // The glyph bytes of each code, as this terminal is sent them.
  GlyphTable glyphs_{};
  // Whether glyphs need the line-drawing set switched in and out.
  bool switches_sets_ = false;
  // Each attribute's look, on a glyph and on a blank.
  std::array<std::uint8_t, 256> looks_{};
  std::array<std::uint8_t, 256> blank_looks_{};

  bool repaint_ = true;
  // Whether `shown_` is what the terminal has at the screen's place; false
  // while the enlarge request is up.
  bool shown_valid_ = false;
  std::array<ShownRow, kScreenRows> shown_{};
  // Each row of the screen as last drawn, while `shown_` holds it drawn.
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> drawn_{};
  std::array<bool, kScreenRows> drawn_valid_{};
  // The terminal cursor, 1-based; 0 when not known.
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  std::optional<std::uint8_t> pen_;
  // Pen changes made before: from a look (256 for an unknown pen) to one.
  struct PenChangeMemo {
    std::uint16_t from = 0xFFFF;  // none yet
    std::uint8_t to = 0;
    std::string text;
  };
  std::array<PenChangeMemo, 16> pen_changes_{};
  // The set in G0; on UTF-8 terminals taken to be ASCII throughout.
  std::optional<GlyphSet> g0_;
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> cursor_shape_;
  bool cursor_shape_sent_ = false;
  std::string cursor_color_;
  bool cursor_color_sent_ = false;
  // TextScreen::screens_begun of the last frame drawn. The frames that show
  // a new screen leave the hidden cursor where their drawing ends; the
  // focus is withheld until it moves.
  std::optional<unsigned> shown_screens_begun_;
  bool focus_withheld_ = false;
  std::optional<Place> withheld_focus_;
  Place new_screen_end_;  // where the new screen's drawing ended; row 0 unknown
};

}  // namespace platform::terminal
