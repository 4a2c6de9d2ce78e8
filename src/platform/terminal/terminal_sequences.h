// SPDX-License-Identifier: MIT
// Every escape sequence the renderer and the devices write, by name: the
// names are tmux's terminal capability names (its TTYC_ list) where tmux has
// one, and say what the sequence does where it has none. Pure constants and
// builders, so the browser build has them too.
#pragma once

#include <string>
#include <string_view>

namespace platform::terminal::ttyc {

// --- Modes the terminal session pushes, each with its undo ---

// The alternate screen, which the shell's screen comes back from.
inline constexpr std::string_view kSmcup = "\x1b[?1049h";
inline constexpr std::string_view kRmcup = "\x1b[?1049l";
// Autowrap off (the renderer never relies on a pending wrap) and on again.
inline constexpr std::string_view kRmam = "\x1b[?7l";
inline constexpr std::string_view kSmam = "\x1b[?7h";
inline constexpr std::string_view kCivis = "\x1b[?25l";
inline constexpr std::string_view kCnorm = "\x1b[?25h";
// xterm's metaSendsEscape saved and set, so that Alt sends ESC first; and
// restored.
inline constexpr std::string_view kMetaSendsEscape = "\x1b[?1036s\x1b[?1036h";
inline constexpr std::string_view kMetaSendsEscapeRestore = "\x1b[?1036r";
// Bracketed paste.
inline constexpr std::string_view kEnbp = "\x1b[?2004h";
inline constexpr std::string_view kDsbp = "\x1b[?2004l";
// Synchronized update: a frame between the two shows at once.
inline constexpr std::string_view kSyncBegin = "\x1b[?2026h";
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// --- Attributes ---

inline constexpr std::string_view kSgr0 = "\x1b[0m";
// SGR with no parameter: the same as kSgr0, one byte shorter.
inline constexpr std::string_view kSgrReset = "\x1b[m";
// SGR with `parameters`, already separated by ';'.
inline std::string Sgr(std::string_view parameters) {
  return "\x1b[" + std::string(parameters) + "m";
}

// --- Screen and cursor ---

// Erase the whole display, in the current background where the terminal
// has `bce`.
inline constexpr std::string_view kClear = "\x1b[2J";
// CSI `count` `final_byte`, the count left out when it is 1: cursor up (A),
// down (B), forward (C), back (D), erase characters (X).
inline std::string CsiCount(int count, char final_byte) {
  std::string out = "\x1b[";
  if (count != 1) out += std::to_string(count);
  out += final_byte;
  return out;
}
inline std::string Cuu(int count) {
  return CsiCount(count, 'A');
}
inline std::string Cud(int count) {
  return CsiCount(count, 'B');
}
inline std::string Cuf(int count) {
  return CsiCount(count, 'C');
}
inline std::string Cub(int count) {
  return CsiCount(count, 'D');
}
inline std::string Ech(int count) {
  return CsiCount(count, 'X');
}
// Cursor position, 1-based, each 1 left out.
inline std::string Cup(int row, int column) {
  std::string out = "\x1b[";
  if (row != 1) out += std::to_string(row);
  if (column != 1) out += ";" + std::to_string(column);
  out += 'H';
  return out;
}

// DECSCUSR: 0 the terminal's default, 1 blinking block, 2 steady block, 3
// blinking underline, 4 steady underline, 5 and 6 bars.
inline std::string Ss(int style) {
  return "\x1b[" + std::to_string(style) + " q";
}
// The Linux console's cursor size (its soft-cursor form): 0 the default,
// 2 an underline, 4 a half block.
inline std::string LinuxCursor(int size) {
  return "\x1b[?" + std::to_string(size) + "c";
}
// The cursor's colour (`colour` in X's form, "#rrggbb"), and the user's
// colour back.
inline std::string Cs(std::string_view colour) {
  return "\x1b]12;" + std::string(colour) + "\x1b\\";
}
inline constexpr std::string_view kCr = "\x1b]112\x1b\\";

// --- Questions to the terminal, answered on its input ---

// The kitty keyboard protocol's flags (CSI ? flags u).
inline constexpr std::string_view kKittyQuery = "\x1b[?u";
// Every key as an escape code with its text (flags 1, 8 and 16), and the
// flags before.
inline constexpr std::string_view kKittyPush = "\x1b[>25u";
inline constexpr std::string_view kKittyPop = "\x1b[<u";
// DECRQSS for DECSCUSR: the cursor's style, answered DCS 1 $ r Ps SP q ST.
inline constexpr std::string_view kCursorStyleQuery = "\x1bP$q q\x1b\\";
// Primary device attributes; every terminal answers, so the answer marks the
// end of the answers to the questions before it.
inline constexpr std::string_view kDa = "\x1b[c";

}  // namespace platform::terminal::ttyc
