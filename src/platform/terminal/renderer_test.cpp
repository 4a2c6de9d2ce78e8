// SPDX-License-Identifier: MIT
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/cp437.h"
#include "test_support/output_scanner.h"
#include "test_support/program_facts.h"
#include "test_support/renderer_replay.h"
#include "test_support/renderer_screens.h"

namespace {

using platform::Cell;
using platform::CursorShape;
using platform::TextScreen;
using platform::terminal::ColorMode;
using platform::terminal::Cp437Glyph;
using platform::terminal::EnlargeRequest;
using platform::terminal::FontMapPair;
using platform::terminal::GlyphSet;
using platform::terminal::GlyphsMappedInPlace;
using platform::terminal::GlyphTable;
using platform::terminal::IsUtf8Codeset;
using platform::terminal::Renderer;
using platform::terminal::TerminalCapabilities;
using platform::terminal::TerminalFamily;
using platform::terminal::TerminalSize;

using test_support::ExpectedGlyph;
using test_support::Filled;
using test_support::FrameRules;
using test_support::Hex;
using test_support::kMenuHighlight;
using test_support::kMenuNormal;
using test_support::kMenuTitle;
using test_support::kTerminalLeftovers;
using test_support::MenuScreen;
using test_support::Occurrences;
using test_support::OutputFault;
using test_support::Paint;
using test_support::Printable;
using test_support::RandomEdits;
using test_support::RendererReplay;
using test_support::VtermScreen;
using test_support::Write;

// One terminal the parameterized tests run against: its capabilities, and the frame sizes
// SmallChangesCostFewBytes allows it. A new row in kModes puts a new kind of terminal through each
// TEST_P below.
struct Mode {
  const char* name;
  TerminalCapabilities options;
  // Byte budgets: a menu highlight moving (two 20-cell items re-drawn), one
  // cell changing. A 24-bit colour change costs up to 36 bytes.
  std::size_t menu_move_bytes;
  // Applies to both single-cell edits in SmallChangesCostFewBytes, so it has to leave room for a
  // cursor move, an attribute change and the frame's wrapping as well as the glyph.
  std::size_t one_cell_bytes;
};

// The Linux console with a font in code page 437 order whose map shows every
// glyph by its code point but two: it lacks the house (7F), and sends the
// double line (U+2550) to the single line's place (C4).
TerminalCapabilities LinuxCp437Font() {
  std::vector<FontMapPair> pairs;
  for (int code = 1; code < 256; ++code) {
    if (code == 0x7F) continue;
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(code));
    pairs.push_back({glyph, static_cast<std::uint16_t>(glyph == U'\u2550' ? 0xC4 : code)});
  }
  TerminalCapabilities options{ColorMode::kAnsi8, TerminalFamily::kLinuxConsole, true};
  options.linux_font_map = GlyphsMappedInPlace(pairs);
  return options;
}

const Mode kModes[] = {
    {"Ansi16", {ColorMode::kAnsi16, TerminalFamily::kXterm, false}, 90, 45},
    {"TrueColor", {ColorMode::kTrueColor, TerminalFamily::kXterm, false}, 135, 75},
    {"Monochrome", {ColorMode::kMonochrome, TerminalFamily::kXterm, false}, 90, 45},
    {"Mlterm", {ColorMode::kAnsi16, TerminalFamily::kMlterm, false}, 90, 45},
    {"LinuxConsole", {ColorMode::kAnsi8, TerminalFamily::kLinuxConsole, false}, 90, 45},
    {"LinuxCp437Font", LinuxCp437Font(), 90, 45},
    {"EightColors", {ColorMode::kAnsi8, TerminalFamily::kOther, false}, 90, 45},
    // Without bce every blank is a space (the replay marks what an erase leaves).
    {"NoBackgroundErase",
     {ColorMode::kAnsi16, TerminalFamily::kGnuScreen, false, "UTF-8", false},
     90,
     45},
    // A switch of set costs 3 bytes.
    {"Latin1", {ColorMode::kAnsi16, TerminalFamily::kXterm, false, "ISO-8859-1"}, 96, 51},
    {"AsciiMonochrome",
     {ColorMode::kMonochrome, TerminalFamily::kXterm, false, "ANSI_X3.4-1968"},
     96,
     51},
};

// Shows `screen`, expecting bytes the terminal takes as they are meant;
// returns the frame.
std::string ShowFrame(RendererReplay& replay, const TextScreen& screen) {
  // A fault is reported with EXPECT, so the frame still comes back and the caller can go on to
  // compare the screen. The explicit move is needed because returning a member of a local would
  // otherwise copy it.
  RendererReplay::Shown shown = replay.Show(screen);
  EXPECT_EQ(shown.fault, "");
  return std::move(shown.frame);
}

// Holds no state: each test builds its own replay from GetParam(), so nothing carries over between
// modes.
class RendererModeTest : public testing::TestWithParam<Mode> {};

// GoogleTest finds this by argument-dependent lookup and prints the mode's name in a failure
// instead of a dump of the struct's bytes.
void PrintTo(const Mode& mode, std::ostream* out) {
  *out << mode.name;
}

// The name becomes the last part of the test's full name, so it must be unique in kModes and hold
// only letters, digits and underscores.
std::string ModeName(const testing::TestParamInfo<Mode>& mode) {
  return mode.param.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, RendererModeTest, testing::ValuesIn(kModes), ModeName);

// The steps are collected first and then shown in order on one replay. Each frame is therefore a
// difference from the step before it, and the order of the steps decides which transitions are
// tested.
TEST_P(RendererModeTest, ScriptedTourMatchesTheModelAfterEveryFrame) {
  // An exact fit, then a terminal with room to the right and below, where the area outside the
  // screen has to be blank.
  for (const TerminalSize size : {TerminalSize{80, 25}, TerminalSize{100, 40}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    RendererReplay replay(GetParam().options, size);
    // Fed before the first frame, so that frame has to replace what the terminal already shows
    // instead of relying on an empty one.
    replay.terminal().Feed(kTerminalLeftovers);
    // Each entry holds its own copy of the screen, so later edits to `screen` leave the earlier
    // steps as they were.
    std::vector<std::pair<std::string, TextScreen>> steps;
    TextScreen screen = MenuScreen();
    steps.emplace_back("full menu screen", screen);

    Paint(screen, 6, 11, 20, kMenuNormal);
    Paint(screen, 8, 11, 20, kMenuHighlight);
    steps.emplace_back("highlight down", screen);

    screen.At(12, 40) = {'*', 0x1C};
    // The last cell of the 80x25 screen: with autowrap on, writing on past it could scroll the
    // terminal.
    screen.At(25, 80) = {0x01, 0x4E};
    screen.At(1, 1) = {0xDB, 0x0A};
    steps.emplace_back("small edits at the corners", screen);

    // Rows 1-24 scroll up one, as text output does, and a new line appears.
    std::copy(screen.cells.begin() + 1, screen.cells.begin() + 24, screen.cells.begin());
    // The copy above put indexes 1 to 23 into 0 to 22, so index 23 (row 24) still has its old text
    // and must be blanked before the new line goes in. Row 25, index 24, stays put, as a status
    // line would.
    screen.cells[23].fill(Cell{' ', 0x07});
    Write(screen, 24, 1, "C:\\> a new line at the bottom", 0x07);
    steps.emplace_back("scrolled", screen);

    for (int i = 0; i < 256; ++i) {
      // Forty attributes a row, in the odd columns only, so the cells between keep their old
      // content and the pen has to change often. Attribute 255 lands on row 4 + 255 / 40 = 10,
      // column 1 + 15 * 2 = 31.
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
    // One past the last of the 80 columns, a position the terminal has no cell for.
    screen.cursor_column = 81;
    screen.cursor_shape = CursorShape::kHalfBlock;
    steps.emplace_back("cursor past the last column, half block", screen);
    screen.cursor_row = 1;
    screen.cursor_column = 1;
    // Drawing this cell leaves the terminal's cursor to the right of where the screen wants it, so
    // the same frame has to bring it back to column 1.
    screen.At(1, 2) = {'x', 0x07};
    steps.emplace_back("cursor home", screen);
    screen.cursor_visible = false;
    // The position changes in the same step that hides the cursor, so the frame has to cope with
    // both at once.
    screen.cursor_row = 13;
    screen.cursor_column = 33;
    steps.emplace_back("cursor hidden", screen);

    screen = Filled(' ', 0x07);
    screen.cursor_row = 13;
    screen.cursor_column = 33;
    steps.emplace_back("cleared", screen);
    // Code 0 in attribute 0, then text in that same attribute: the letters differ from the blanks
    // in code but have the same colour as their background.
    screen = Filled(0, 0x00);
    Write(screen, 13, 30, "black on black", 0x00);
    steps.emplace_back("NUL cells", screen);

    // The model is compared after each frame, since a wrong cell could be painted over by a later
    // step and go unnoticed. The step's name tells which transition failed.
    for (const auto& [name, step] : steps) {
      ShowFrame(replay, step);
      EXPECT_EQ(replay.Faults(step), "") << name;
      EXPECT_EQ(replay.RestFaults(), "") << name;
    }
  }
}

// Walks all 65536 pairs of code and attribute, 2000 cells (80 * 25) to a screen, which takes 33
// frames. One renderer draws them all, so each screen is also a nearly total change from the last.
TEST_P(RendererModeTest, EveryCodeInEveryAttribute) {
  const TerminalCapabilities& options = GetParam().options;
  RendererReplay replay(options, {80, 25});
  for (int first = 0; first < 65536; first += 2000) {
    TextScreen screen;
    for (int i = 0; i < 2000; ++i) {
      // The low byte is the code and the high byte the attribute: 0x4E41 is 'A' in 0x4E. The last
      // screen starts at 64000 and reaches 65535 after 1536 cells; the remainder wraps to pair 0
      // to fill the rest.
      const int n = (first + i) % 65536;
      auto code = static_cast<std::uint8_t>(n & 255);
      // libvterm cannot show an FF byte; the cell shows the next code.
      if (ExpectedGlyph(code, options) == U'\0') ++code;
      screen.cells[static_cast<std::size_t>(i / 80)][static_cast<std::size_t>(i % 80)] = {
          code, static_cast<std::uint8_t>(n >> 8)};
    }
    ShowFrame(replay, screen);
    EXPECT_EQ(replay.Faults(screen), "") << "codes from " << first;
  }
}

// Many small changes pile up on one renderer, to bring out a remembered cell, pen or cursor that
// has drifted from the terminal. The seed is fixed, so a failing frame number can be reproduced.
TEST_P(RendererModeTest, RandomEditsStayInStep) {
  RandomEdits edits(20240601);
  // An exact fit, a larger terminal, one without room for row 25, one that gets only the enlarge
  // request, and one just a column and a row larger than the screen.
  const TerminalSize sizes[] = {{80, 25}, {100, 40}, {80, 24}, {60, 20}, {81, 26}};

  RendererReplay replay(GetParam().options, {80, 25});
  TerminalSize size{80, 25};
  TextScreen screen = MenuScreen();
  for (int frame = 0; frame < 300; ++frame) {
    // May be 0, which also tests a frame with no cell edits.
    const int count = edits.Pick(0, 6);
    for (int e = 0; e < count; ++e) edits.Apply(screen);
    if (edits.Pick(0, 40) == 0) {
      size = sizes[edits.Pick(0, static_cast<int>(std::size(sizes)) - 1)];
      replay.Resize(size);
    }
    if (edits.Pick(0, 60) == 0) {
      // The terminal is changed behind the renderer's back, so Invalidate must follow before the
      // next frame; otherwise that frame would be a difference from cells no longer there.
      replay.terminal().Feed(kTerminalLeftovers);
      replay.renderer().Invalidate();
    }
    ShowFrame(replay, screen);
    // Here the terminal shows the request and not the screen, so there is no model to compare. The
    // frame was still shown and its bytes checked, and growing again later tests the way back.
    if (size.columns < 80 || size.rows < 24) continue;
    const std::string faults = replay.Faults(screen);
    // Stops at the first bad frame, because the frames after it would build on a terminal that
    // already differs.
    ASSERT_EQ(faults, "") << "frame " << frame;
    ASSERT_EQ(replay.RestFaults(), "") << "frame " << frame;
  }
}

TEST_P(RendererModeTest, InvalidateRepaintsATerminalThatShowsAnything) {
  RendererReplay replay(GetParam().options, {80, 25});
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  screen.cursor_row = 6;
  screen.cursor_column = 13;
  ShowFrame(replay, screen);
  replay.terminal().Feed(kTerminalLeftovers);
  // Contradicts what the renderer remembers from the first frame: the cursor is now hidden and
  // elsewhere, the attributes are reset and the cells are gone. The same screen is then shown
  // again, so without Invalidate there would be no difference to send.
  replay.terminal().Feed("\x1b[?25l\x1b[0m\x1b[2J\x1b[5;5Hshell output");
  // An 8-bit terminal may also have been left with the line-drawing set.
  if (!IsUtf8Codeset(GetParam().options.codeset)) replay.terminal().Feed("\x1b(0");
  replay.renderer().Invalidate();
  ShowFrame(replay, screen);
  EXPECT_EQ(replay.Faults(screen), "");
}

TEST_P(RendererModeTest, At80x24RowTwentyFiveIsLeftOut) {
  RendererReplay replay(GetParam().options, {80, 24});
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  // The last row that fits, so the cursor has to stay visible here; only row 25 hides it.
  screen.cursor_row = 24;
  screen.cursor_column = 5;
  ShowFrame(replay, screen);
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_TRUE(replay.terminal().CursorNow().visible);

  // A change on row 25 alone has nothing to show.
  screen.At(25, 3) = {'#', 0x4F};
  // Calls the renderer directly, past the replay's terminal. That keeps the two in step only
  // because the frame is expected to be empty.
  EXPECT_EQ(replay.renderer().Frame(screen), "");

  // A cursor on row 25 is hidden, at the foot of the rows shown.
  screen.cursor_row = 25;
  ShowFrame(replay, screen);
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_FALSE(replay.terminal().CursorNow().visible);
  // Checked although the cursor is hidden, because the frame still has to park it on a row the
  // terminal has.
  EXPECT_EQ(replay.terminal().CursorNow().row, 24);
}

TEST_P(RendererModeTest, SmallTerminalShowsTheRequestUntilItGrows) {
  RendererReplay replay(GetParam().options, {60, 20});
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  ShowFrame(replay, screen);
  const std::string request = "Please enlarge the terminal to 80x24 (it is 60x20)";
  std::string row_ten;
  for (int r = 1; r <= 20; ++r) {
    for (int c = 1; c <= 60; ++c) {
      const VtermScreen::Cell cell = replay.terminal().CellAt(r, c);
      // A cell never written reads back as 0, which counts as a blank here.
      const char32_t glyph = cell.character == 0 ? U' ' : cell.character;
      if (r == 10) {
        row_ten += static_cast<char>(glyph);
      } else {
        EXPECT_EQ(glyph, U' ') << r << "," << c;
      }
    }
  }
  // The request is 50 characters, so a width of 60 leaves (60 - 50) / 2 = 5 blanks on each side.
  const std::string padding((60 - request.size()) / 2, ' ');
  EXPECT_EQ(row_ten, padding + request + std::string(60 - padding.size() - request.size(), ' '));
  EXPECT_FALSE(replay.terminal().CursorNow().visible);

  screen.At(3, 3) = {'!', 0x07};
  EXPECT_EQ(replay.renderer().Frame(screen), "") << "the screen stays hidden";

  replay.Resize({80, 25});
  // This frame also has to show the '!' written while the request was up, which was never sent.
  ShowFrame(replay, screen);
  EXPECT_EQ(replay.Faults(screen), "");
}

TEST_P(RendererModeTest, ShapeAndVisibilityAreSentOnlyWhenTheyChange) {
  RendererReplay replay(GetParam().options, {80, 25});
  const TerminalFamily family = GetParam().options.family;
  const bool linux_console = family == TerminalFamily::kLinuxConsole;
  // mlterm shows only block cursors: the line's blinks, the insert mode's is steady.
  const bool mlterm = family == TerminalFamily::kMlterm;
  const std::string underline = linux_console ? "\x1b[?2c" : mlterm ? "\x1b[1 q" : "\x1b[3 q";
  const std::string half_block = linux_console ? "\x1b[?4c" : mlterm ? "\x1b[2 q" : "\x1b[1 q";
  TextScreen screen = MenuScreen();
  screen.cursor_visible = true;
  std::string frame = ShowFrame(replay, screen);
  EXPECT_NE(frame.find(underline), std::string::npos);
  EXPECT_NE(frame.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(frame.find(linux_console ? " q" : "\x1b[?2c"), std::string::npos);

  screen.cursor_column = 30;
  frame = ShowFrame(replay, screen);
  EXPECT_EQ(frame.find(underline), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[?25"), std::string::npos);

  screen.cursor_shape = CursorShape::kHalfBlock;
  frame = ShowFrame(replay, screen);
  EXPECT_NE(frame.find(half_block), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[?25"), std::string::npos);

  screen.cursor_visible = false;
  frame = ShowFrame(replay, screen);
  EXPECT_NE(frame.find("\x1b[?25l"), std::string::npos);
  screen.cursor_shape = CursorShape::kUnderline;
  EXPECT_EQ(ShowFrame(replay, screen), "") << "the shape of a hidden cursor waits";
  EXPECT_EQ(replay.Faults(screen), "");
}

// Byte budgets: what a keystroke typically costs.
TEST_P(RendererModeTest, SmallChangesCostFewBytes) {
  const Mode& mode = GetParam();
  RendererReplay replay(mode.options, {80, 25});
  TextScreen screen = MenuScreen();
  screen.cursor_row = 6;
  screen.cursor_column = 11;
  // The full repaint is not measured; it only puts the menu on the terminal so that the frames
  // after it are small differences.
  ShowFrame(replay, screen);

  // The highlight moves to the next item on the same row...
  Paint(screen, 6, 11, 20, kMenuNormal);
  Paint(screen, 6, 31, 20, kMenuHighlight);
  screen.cursor_column = 31;
  // The whole frame counts, including 16 bytes for the two synchronized-update sequences of 8
  // bytes each, and the move that leaves the cursor on the new item.
  std::size_t bytes = ShowFrame(replay, screen).size();
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_LE(bytes, mode.menu_move_bytes) << "menu highlight along a row";

  // ... and down to the item below.
  Paint(screen, 6, 31, 20, kMenuNormal);
  Paint(screen, 8, 31, 20, kMenuHighlight);
  screen.cursor_row = 8;
  bytes = ShowFrame(replay, screen).size();
  EXPECT_EQ(replay.Faults(screen), "");
  EXPECT_LE(bytes, mode.menu_move_bytes) << "menu highlight down a column";

  // One cell far from the cursor, in a new attribute; then one in the
  // current attribute.
  screen.At(25, 80) = {0xB2, 0x4E};
  EXPECT_LE(ShowFrame(replay, screen).size(), mode.one_cell_bytes) << "one cell in a new attribute";
  // Held to the same budget as the cell before it, and halfway across the screen from it, so the
  // long cursor move is paid for again.
  screen.At(12, 40) = {'x', kMenuNormal};
  EXPECT_LE(ShowFrame(replay, screen).size(), mode.one_cell_bytes) << "one cell";
  EXPECT_EQ(replay.Faults(screen), "");
}

// The program's main menu as its model holds it while the menu waits: the
// items with `item` highlighted, the help line, the clock as a whole span,
// the focus on the highlighted item's first letter and the hidden cursor
// where the clock's line end left it.
TextScreen ProgramMenu(int item, std::string_view clock = " 1:25 am ") {
  namespace facts = program_facts;
  TextScreen screen = Filled(' ', 0x07);
  for (int k = 1; k <= facts::kMenuItemCount; ++k) {
    Write(screen, facts::kMenuFirstRow + k - 1, facts::kMenuColumn, facts::MenuLine(k),
          k == item ? 0x70 : 0x07);
  }
  Write(screen, facts::kMenuHelpRow, facts::kMenuHelpColumn, facts::kMenuHelpLine, 0x0E);
  Write(screen, facts::kClockRow, facts::kClockColumn, clock, 0x07);
  screen.whole_span_row = facts::kClockRow;
  screen.whole_span_column = facts::kClockColumn;
  screen.whole_span_length = static_cast<int>(clock.size());
  screen.focus_row = facts::kMenuFirstRow + item - 1;
  screen.focus_column = facts::MenuTextColumn(item);
  screen.cursor_row = 24;
  screen.cursor_column = 1;
  return screen;
}

// ASCII text as the terminal is sent it: as itself, or on the Linux
// console with the PC font each character its map lacks as the font's own
// code point.
std::string AsSent(std::string_view text, const TerminalCapabilities& options) {
  if (!options.linux_cp437_font) return std::string(text);
  std::string sent;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    platform::terminal::AppendUtf8(
        sent, options.linux_font_map.test(code) ? char32_t{code} : char32_t{0xF000U + code});
  }
  return sent;
}

std::string ItemText(int item, const TerminalCapabilities& options) {
  return AsSent(program_facts::kMenuItems[static_cast<std::size_t>(item - 1)], options);
}

// A screen reader reads at the hidden cursor and says changed text in the
// order it comes: after a move the cursor rests on the new item's first
// letter, and the item the highlight left is written before it.
TEST_P(RendererModeTest, AfterAMenuMoveTheHiddenCursorRestsOnTheNewItemWrittenLast) {
  struct Move {
    const char* name;
    int from;
    int to;
  };
  const Move moves[] = {
      {"Down", 1, 2},
      {"Up", 2, 1},
      {"digit two from four", 4, 2},
      {"Up wrapping to the last", 1, program_facts::kMenuItemCount},
      {"digit five from two", 2, 5},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    RendererReplay replay(GetParam().options, {80, 25});
    ShowFrame(replay, ProgramMenu(move.from));
    const TextScreen moved = ProgramMenu(move.to);
    const std::string frame = ShowFrame(replay, moved);
    EXPECT_EQ(replay.Faults(moved), "");
    const VtermScreen::Cursor cursor = replay.terminal().CursorNow();
    EXPECT_FALSE(cursor.visible);
    EXPECT_EQ(cursor.row, program_facts::kMenuFirstRow + move.to - 1);
    EXPECT_EQ(cursor.column, program_facts::MenuTextColumn(move.to));
    const std::size_t left = frame.rfind(ItemText(move.from, GetParam().options));
    const std::size_t gained = frame.rfind(ItemText(move.to, GetParam().options));
    ASSERT_NE(left, std::string::npos);
    ASSERT_NE(gained, std::string::npos);
    EXPECT_GT(gained, left) << "the item that gains the focus comes last";
  }
}

// The clock's minute turning rewrites its whole text, so that a reader says
// the time; and the cursor goes back to the focus after it.
TEST_P(RendererModeTest, TheClockIsRewrittenWholeAndTheCursorReturnsToTheFocus) {
  const std::pair<std::string_view, std::string_view> turns[] = {
      {" 1:25 am ", " 1:26 am "},
      {" 9:59 am ", " 10:00 am "},
      {" 12:59 pm ", " 1:00 pm "},
  };
  const int item = program_facts::kNamesItem;
  for (const auto& [before, after] : turns) {
    SCOPED_TRACE(after);
    RendererReplay replay(GetParam().options, {80, 25});
    // The highlight moved to the item, so the cursor rests on it.
    ShowFrame(replay, ProgramMenu(item + 1, before));
    ShowFrame(replay, ProgramMenu(item, before));
    const TextScreen turned = ProgramMenu(item, after);
    const std::string frame = ShowFrame(replay, turned);
    EXPECT_EQ(replay.Faults(turned), "");
    EXPECT_NE(frame.find(AsSent(after, GetParam().options)), std::string::npos) << Printable(frame);
    EXPECT_EQ(replay.terminal().CursorNow().row, program_facts::kMenuFirstRow + item - 1);
    EXPECT_EQ(replay.terminal().CursorNow().column, program_facts::MenuTextColumn(item));
    EXPECT_EQ(ShowFrame(replay, turned), "") << "nothing more once the cursor is back";
  }
}

// A new screen (the screen cleared) is shown in parts, around a chime: its
// heading, then the menu with its focus. Orca says a screen of output after
// a key such as Escape only when it ends at the cursor, as it finds the
// cursor when it comes to read, so the hidden cursor stays where the
// drawing ends, in screen order, and goes back there after a later change
// (the clock's minute); a focus moved (a key) puts it on the focus.
TEST_P(RendererModeTest, ANewScreenLeavesTheHiddenCursorWhereItsDrawingEnds) {
  namespace facts = program_facts;
  const int item = 1;
  for (const bool by_clock : {true, false}) {
    SCOPED_TRACE(by_clock ? "then the clock turns" : "then the highlight moves");
    RendererReplay replay(GetParam().options, {80, 25});
    TextScreen before = ProgramMenu(3);
    before.screens_begun = 1;
    ShowFrame(replay, before);
    TextScreen heading = Filled(' ', 0x07);
    Write(heading, 6, 30, "Main Menu", 0x0E);
    heading.screens_begun = 2;
    ShowFrame(replay, heading);
    EXPECT_EQ(replay.Faults(heading), "");
    TextScreen menu = ProgramMenu(item);
    Write(menu, 6, 30, "Main Menu", 0x0E);
    menu.screens_begun = 2;
    ShowFrame(replay, menu);
    EXPECT_EQ(replay.Faults(menu), "");
    const VtermScreen::Cursor cursor = replay.terminal().CursorNow();
    EXPECT_FALSE(cursor.visible);
    EXPECT_EQ(cursor.row, facts::kClockRow) << "at the end of the drawing, the clock's line";
    EXPECT_EQ(ShowFrame(replay, menu), "") << "the same screen again costs nothing";

    const VtermScreen::Cursor rest = replay.terminal().CursorNow();
    const TextScreen next = by_clock ? ProgramMenu(item, " 1:26 am ") : ProgramMenu(item + 1);
    TextScreen later = next;
    Write(later, 6, 30, "Main Menu", 0x0E);
    later.screens_begun = 2;
    ShowFrame(replay, later);
    EXPECT_EQ(replay.Faults(later), "");
    const VtermScreen::Cursor now = replay.terminal().CursorNow();
    if (by_clock) {
      EXPECT_EQ(now.row, rest.row) << "back where the new screen's drawing ended";
      EXPECT_EQ(now.column, rest.column);
    } else {
      EXPECT_EQ(now.row, later.focus_row);
      EXPECT_EQ(now.column, later.focus_column);
    }
  }
}

// While a line is typed the shown cursor is the focus: of two rows a key
// changed (a letter rubbed out in a line that wraps), the cursor's is written
// last.
TEST_P(RendererModeTest, TheShownCursorsRowIsWrittenLast) {
  RendererReplay replay(GetParam().options, {80, 25});
  TextScreen screen = Filled(' ', 0x07);
  Write(screen, 6, 75, "abcdef", 0x07);
  Write(screen, 7, 1, "ghijkl", 0x07);
  screen.cursor_visible = true;
  screen.cursor_row = 6;
  screen.cursor_column = 77;
  ShowFrame(replay, screen);
  Write(screen, 6, 75, "abdefg", 0x07);
  Write(screen, 7, 1, "hijkl ", 0x07);
  const std::string frame = ShowFrame(replay, screen);
  EXPECT_EQ(replay.Faults(screen), "");
  const std::size_t typed = frame.find(AsSent("defg", GetParam().options));
  const std::size_t below = frame.find(AsSent("hijkl", GetParam().options));
  ASSERT_NE(typed, std::string::npos);
  ASSERT_NE(below, std::string::npos);
  EXPECT_GT(typed, below);
}

TEST(RendererTest, FullRepaintsCostLittleBeyondTheGlyphs) {
  Renderer renderer({ColorMode::kAnsi16, TerminalFamily::kXterm, false});
  // 2000 blanks in 40 bytes can only be met by erasing in the background colour, not by writing
  // spaces.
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
      // NUL and space are left out of the sum, so the 400 spare bytes below have to cover the
      // blanks as well as moves and colour changes.
      if (cell.character != 0 && cell.character != ' ') glyph_bytes += glyph.size();
    }
  }
  EXPECT_LE(renderer.Frame(menu).size(), glyph_bytes + 400);
}

// The menu on an ISO 8859-1 terminal: the box in the line-drawing set, the
// text and the Latin-1 letters in its own bytes, the rest in ASCII.
TEST(RendererTest, Latin1MenuReadsBackWithTheBoxInLineDrawing) {
  const TerminalCapabilities latin1{ColorMode::kAnsi16, TerminalFamily::kXterm, false,
                                    "ISO-8859-1"};
  Renderer renderer(latin1);
  VtermScreen vt(80, 25, false);
  // Turns autowrap off, which the renderer assumes but does not send itself.
  vt.Feed("\x1b[?7l");
  TextScreen screen = MenuScreen();
  // The bytes are code page 437, as the screen holds them. The literal is split because a hex
  // escape takes in every hex digit after it: "\x9C5" and "\x81be" would each be read as one
  // oversized character.
  Write(screen, 20, 11,
        "Caf\x82 \x9C"
        "5 \x81"
        "ber",
        kMenuNormal);  // "Café £5 über"
  const std::string frame = renderer.Frame(screen);
  vt.Feed(frame);
  EXPECT_EQ(OutputFault(frame, FrameRules(latin1)), "");
  // The search starts at 'a' and not at 'C': a capital shows alike in both sets, so a switch to
  // ASCII may come between the two.
  EXPECT_NE(frame.find("af\xE9 \xA3"
                       "5 \xFC"
                       "ber"),
            std::string::npos);

  // Gives the character libvterm should read back for each code of the menu. Double and single
  // lines fall together, and codes without a case have to come out as themselves, so a new symbol
  // in the menu needs its own case.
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
        // These are the Latin-1 bytes with the top bit dropped: E9 becomes 69 (i), A3 becomes 23
        // (#) and FC becomes 7C (|).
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
      const char32_t glyph = vt.CellAt(r, c).character;
      const char32_t seen = glyph == 0 ? U' ' : glyph;
      const char32_t wanted = shown(screen.At(r, c).character);
      // Stops adding after about 400 characters, so one wrong switch of set does not list hundreds
      // of cells.
      if (seen != wanted && faults.size() < 400) {
        faults += " " + std::to_string(r) + "," + std::to_string(c) + ": U+" + Hex(seen) +
                  " for U+" + Hex(wanted);
      }
    }
  }
  EXPECT_EQ(faults, "");
}

// On the Linux console with a font in code page 437 order, each glyph the
// font's map shows goes as its code point, which the console keeps as the
// cell's text (for /dev/vcsu, speakup, a copy with the mouse); one the map
// lacks, or shows at another position, goes as U+F000 + code, the font
// position itself.
TEST(RendererTest, ConsoleFontSendsTheGlyphsItsMapShowsAsText) {
  // No house (7F), and the line's code point at another position.
  const std::vector<FontMapPair> pairs = {
      {U' ', 0x20},      {U'Q', 'Q'},       {U'u', 'u'},       {U'o', 'o'},       {U'\u263A', 0x01},
      {U'\u25BA', 0x10}, {U'\u2502', 0xB3}, {U'\u2642', 0x0B}, {U'\u2500', 0x2D},
  };
  TerminalCapabilities options{ColorMode::kAnsi8, TerminalFamily::kLinuxConsole, true};
  options.linux_font_map = GlyphsMappedInPlace(pairs);
  Renderer renderer(options);
  TextScreen screen = Filled(' ', 0x07);
  Write(screen, 1, 1, "Quo \x10\x10 \xB3\x0B\xC4\x7F", 0x07);
  const std::string frame = renderer.Frame(screen);
  EXPECT_NE(frame.find("Quo \u25BA\u25BA \u2502\u2642\uF0C4\uF07F"), std::string::npos) << frame;
  std::size_t positions = 0;
  for (const char* lead : {"\xEF\x80", "\xEF\x81", "\xEF\x82", "\xEF\x83"}) {
    positions += Occurrences(frame, lead);
  }
  EXPECT_EQ(positions, 2u) << "font positions for the line and the house alone";
}

// Follows one renderer through a series of frames, each depending on the set the last one left in
// G0, so the blocks cannot be reordered.
TEST(RendererTest, EightBitSetSwitchesOnlyWhenAGlyphNeedsTheOther) {
  const std::string lines = "\x1b(0";
  const std::string ascii = "\x1b(B";
  Renderer renderer({ColorMode::kAnsi16, TerminalFamily::kXterm, false, "ISO-8859-1"});
  TextScreen screen = Filled(' ', 0x07);
  // Capitals, digits and blanks show alike in both sets.
  Write(screen, 1, 1, "\xC9\xCD\xBB AB 12 \xB3\xC4", 0x07);
  std::string frame = renderer.Frame(screen);
  EXPECT_EQ(Occurrences(frame, lines), 1u);
  // The frame ends with the line-drawing set still in G0; the next one has to know that and switch
  // back for its lower-case letters.
  EXPECT_EQ(Occurrences(frame, ascii), 0u);

  Write(screen, 2, 1, "ab", 0x07);
  frame = renderer.Frame(screen);
  EXPECT_EQ(Occurrences(frame, lines), 0u);
  EXPECT_EQ(Occurrences(frame, ascii), 1u);
  Write(screen, 3, 1, "cd", 0x07);
  EXPECT_EQ(Occurrences(renderer.Frame(screen), "\x1b("), 0u) << "ASCII is still in G0";

  // After anything may have happened to the terminal, the set is named
  // again, even the one it was left with.
  renderer.Invalidate();
  frame = renderer.Frame(screen);
  // Row 1 needs the line drawing and rows 2 and 3 need ASCII, so a repaint from the top takes one
  // switch each way.
  EXPECT_EQ(Occurrences(frame, lines), 1u);
  EXPECT_EQ(Occurrences(frame, ascii), 1u);
  Renderer words({ColorMode::kAnsi16, TerminalFamily::kXterm, false, "ISO-8859-1"});
  TextScreen text = Filled(' ', 0x07);
  Write(text, 1, 1, "abc", 0x07);
  // The set in G0 is unknown at the start, so even plain ASCII text has to name it once.
  EXPECT_EQ(Occurrences(words.Frame(text), ascii), 1u);
  words.Invalidate();
  EXPECT_EQ(Occurrences(words.Frame(text), ascii), 1u);

  // Cells shown in the line-drawing set are not written again in ASCII to
  // move the cursor over them.
  Write(screen, 5, 1,
        "a\xC4\xC4"
        "b",
        0x07);
  // Called only to make a, two lines and b the known state; the edits that follow change the cells
  // at either end.
  renderer.Frame(screen);
  Write(screen, 5, 1, "c", 0x07);
  Write(screen, 5, 4, "d", 0x07);
  frame = renderer.Frame(screen);
  EXPECT_EQ(Occurrences(frame, "\x1b("), 0u);
  // The horizontal line is sent as 'q' in the line-drawing set, so a 'q' here would mean the two
  // cells between were written again. The cursor shape sequence ends in 'q' too, but the shape has
  // not changed and is not sent.
  EXPECT_EQ(frame.find('q'), std::string::npos);

  // The request to enlarge is in ASCII, whatever the box left in G0.
  Write(screen, 6, 1, "\xC4", 0x07);
  EXPECT_NE(renderer.Frame(screen).find(lines), std::string::npos);
  renderer.SetSize({60, 20});
  frame = renderer.Frame(screen);
  // If the switch were missing, find would return npos, which is larger than any position, and the
  // check would fail.
  EXPECT_LT(frame.find(ascii), frame.find("Please"));

  // A UTF-8 terminal is never switched.
  Renderer utf8({ColorMode::kAnsi16, TerminalFamily::kXterm, false});
  EXPECT_EQ(Occurrences(utf8.Frame(screen), "\x1b("), 0u);
}

TEST(RendererTest, EnlargeRequestShortensToFit) {
  struct Case {
    TerminalSize size;
    std::string request;
  };
  // Each width selects the longest wording that fits. At 45 columns the full 50 characters are too
  // many, but without "Please " it is 43. Five columns just hold "80x24" and four hold nothing.
  // 120x23 is wide enough and fails on rows alone, and with no rows the result is empty however
  // wide the terminal is.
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
  // From sizes with no room at all to an extremely wide one, which at 24 rows is large enough to
  // show the screen itself.
  for (const TerminalSize size : {TerminalSize{1, 1}, TerminalSize{0, 0}, TerminalSize{-5, 30},
                                  TerminalSize{3, 2}, TerminalSize{100000, 24}}) {
    Renderer renderer({ColorMode::kTrueColor, TerminalFamily::kXterm, false});
    renderer.SetSize(size);
    const std::string frame = renderer.Frame(screen);
    EXPECT_EQ(OutputFault(frame), "") << size.columns << "x" << size.rows;
    // Holds even where no wording of the request fits.
    EXPECT_FALSE(frame.empty()) << "the first frame clears the terminal";
  }
  RendererReplay replay({ColorMode::kAnsi16, TerminalFamily::kXterm, false}, {80, 25});
  ShowFrame(replay, screen);
  EXPECT_EQ(replay.Faults(screen), "");
  // Values out of range are brought to the nearest edge: row -4 to 1 and column 1000 to 80.
  EXPECT_EQ(replay.terminal().CursorNow().row, 1);
  EXPECT_EQ(replay.terminal().CursorNow().column, 80);
}

TEST(RendererTest, UnchangedSizeKeepsWhatIsShown) {
  Renderer renderer({ColorMode::kAnsi16, TerminalFamily::kXterm, false});
  const TextScreen screen = MenuScreen();
  // The result is dropped, yet the renderer now counts this screen as shown. A real caller
  // therefore has to write each frame it gets, or call Invalidate.
  renderer.Frame(screen);
  renderer.SetSize({80, 25});
  EXPECT_EQ(renderer.Frame(screen), "");
  renderer.SetSize({90, 30});
  // A changed size clears the whole terminal, although the screen itself is the same.
  EXPECT_NE(renderer.Frame(screen).find("\x1b[2J"), std::string::npos);
}

}  // namespace
