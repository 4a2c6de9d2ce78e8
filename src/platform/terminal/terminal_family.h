// SPDX-License-Identifier: MIT
// What the terminal can do: its terminfo entry first, then what its family
// needs beyond that (one table), then COLORTERM and NO_COLOR. Pure; the
// terminfo entry is read by terminfo.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal/color_mode.h"
#include "platform/terminal/console_font.h"

namespace platform::terminal {

// The families whose needs differ. kXterm stands for xterm and the
// terminals that follow it (VTE, konsole, alacritty, xterm.js, ...).
enum class TerminalFamily : std::uint8_t {
  kXterm,
  kRxvt,
  kKitty,
  kMlterm,
  kTmux,
  kGnuScreen,
  kLinuxConsole,
  kOther,
};

// What the terminal's terminfo entry says, as far as the program asks.
struct TerminfoFacts {
  int colors = -1;            // `colors`; -1 when absent
  bool bce = false;           // erases in the current background
  bool direct_color = false;  // `RGB` or `Tc`, or `colors` of 2^24
  bool line_drawing = false;  // has `smacs`
};

// The environment the choice is made from; nullptr is unset.
struct TerminalNames {
  const char* term = nullptr;
  const char* colorterm = nullptr;
  const char* no_color = nullptr;
  const char* tmux = nullptr;    // TMUX, set inside tmux
  const char* sty = nullptr;     // STY, set inside GNU screen
  const char* mlterm = nullptr;  // MLTERM, set by mlterm (whose TERM is xterm's)
};

struct TerminalCapabilities {
  ColorMode colors = ColorMode::kAnsi16;
  TerminalFamily family = TerminalFamily::kXterm;
  // The Linux console's font is in code page 437 order: each glyph goes as
  // its code point where the font's map shows it so (`linux_font_map`),
  // else as U+F000 + code, which the console shows as that font position.
  bool linux_cp437_font = false;
  // The terminal's character set, as the locale names it
  // (nl_langinfo(CODESET)). Any but UTF-8 gets one byte a cell, box
  // characters from the DEC line-drawing set.
  std::string codeset = "UTF-8";
  // Erased cells take the current background (`bce`); without it the
  // renderer paints blanks as spaces.
  bool background_erase = true;
  // The DEC line-drawing set can be switched in (`smacs`); without it an
  // 8-bit terminal gets the nearest ASCII for the boxes.
  bool line_drawing = true;
  // With `linux_cp437_font`, the glyphs the font's map shows for their own
  // code points: sent so, they are the cells' text for whatever reads the
  // console's (/dev/vcsu, a screen reader, a copy with the mouse).
  MappedGlyphs linux_font_map{};
};

TerminalFamily FamilyOf(const TerminalNames& names);

// The capabilities, from the entry (nothing when TERM has none, and then
// from the family alone) and the environment. The codeset and the console
// font are the caller's.
TerminalCapabilities ChooseCapabilities(const TerminalNames& names, const TerminfoFacts* entry);

// Whether the family takes DECSCUSR for the cursor's shape (the Linux
// console's cursor has a form of its own).
bool UsesDecscusr(TerminalFamily family);
// Whether the family may be asked its cursor's style (DECRQSS): those that
// answer it or read a DCS string and drop it. GNU screen shows the
// string's text; an unknown terminal might.
bool AsksCursorStyle(TerminalFamily family);
// Whether the line input's cursor needs its colour set (OSC 12) to show on
// the black screen: rxvt draws it in its default foreground, which in its
// default colours is black.
bool SetsCursorColor(TerminalFamily family);
// Whether the cursor's shapes must both be blocks: mlterm draws underline
// and bar cursors in its default foreground, black on the black screen, and
// only its blocks show.
bool BlockCursorsOnly(TerminalFamily family);

}  // namespace platform::terminal
