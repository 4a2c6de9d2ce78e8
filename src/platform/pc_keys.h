// SPDX-License-Identifier: MIT
// The PC keyboard's keys by name, as the BIOS keyboard buffer holds them: the
// scan codes of the extended keys (character 0), with the Shift, Ctrl and Alt
// forms the enhanced keyboard gives, and the character codes of the keys that
// type control characters. The key decoder, the console, the application and
// their tests all name keys with these.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/device.h"

namespace platform {

constexpr PcKey ExtendedKey(std::uint8_t scan) {
  return {0, scan};
}
constexpr PcKey CharacterKey(std::uint8_t code) {
  return {code, 0};
}
// A character that came as text, as code page 437: its control codes (below
// 32, and 127) are glyphs, never keys.
constexpr PcKey TextCharacterKey(std::uint8_t code) {
  return {code, 0, code < 0x20 || code == 0x7F};
}

namespace scan {

inline constexpr std::uint8_t kCtrlBreak = 0;  // with character 0 too: the key {0, 0}
inline constexpr std::uint8_t kAltEscape = 1;
inline constexpr std::uint8_t kCtrlSpace = 3;  // NUL: Ctrl-@, Ctrl-2, Ctrl-Space
inline constexpr std::uint8_t kAltBackspace = 14;
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kAltEnter = 28;

// Alt with a letter gives the letter key's own scan code, row by row.
inline constexpr std::uint8_t kAltQ = 16;
inline constexpr std::uint8_t kAltW = 17;
inline constexpr std::uint8_t kAltE = 18;
inline constexpr std::uint8_t kAltR = 19;
inline constexpr std::uint8_t kAltT = 20;
inline constexpr std::uint8_t kAltY = 21;
inline constexpr std::uint8_t kAltU = 22;
inline constexpr std::uint8_t kAltI = 23;
inline constexpr std::uint8_t kAltO = 24;
inline constexpr std::uint8_t kAltP = 25;
inline constexpr std::uint8_t kAltA = 30;
inline constexpr std::uint8_t kAltS = 31;
inline constexpr std::uint8_t kAltD = 32;
inline constexpr std::uint8_t kAltF = 33;
inline constexpr std::uint8_t kAltG = 34;
inline constexpr std::uint8_t kAltH = 35;
inline constexpr std::uint8_t kAltJ = 36;
inline constexpr std::uint8_t kAltK = 37;
inline constexpr std::uint8_t kAltL = 38;
inline constexpr std::uint8_t kAltZ = 44;
inline constexpr std::uint8_t kAltX = 45;
inline constexpr std::uint8_t kAltC = 46;
inline constexpr std::uint8_t kAltV = 47;
inline constexpr std::uint8_t kAltB = 48;
inline constexpr std::uint8_t kAltN = 49;
inline constexpr std::uint8_t kAltM = 50;

// Alt with the letters A to Z, in alphabetical order.
inline constexpr std::array<std::uint8_t, 26> kAltLetters = {
    kAltA, kAltB, kAltC, kAltD, kAltE, kAltF, kAltG, kAltH, kAltI, kAltJ, kAltK, kAltL, kAltM,
    kAltN, kAltO, kAltP, kAltQ, kAltR, kAltS, kAltT, kAltU, kAltV, kAltW, kAltX, kAltY, kAltZ};

// Alt with the keys of the top row.
inline constexpr std::uint8_t kAlt1 = 120;
inline constexpr std::uint8_t kAlt2 = 121;
inline constexpr std::uint8_t kAlt3 = 122;
inline constexpr std::uint8_t kAlt4 = 123;
inline constexpr std::uint8_t kAlt5 = 124;
inline constexpr std::uint8_t kAlt6 = 125;
inline constexpr std::uint8_t kAlt7 = 126;
inline constexpr std::uint8_t kAlt8 = 127;
inline constexpr std::uint8_t kAlt9 = 128;
inline constexpr std::uint8_t kAlt0 = 129;
inline constexpr std::uint8_t kAltMinus = 130;
inline constexpr std::uint8_t kAltEquals = 131;

inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF2 = 60;
inline constexpr std::uint8_t kF3 = 61;
inline constexpr std::uint8_t kF4 = 62;
inline constexpr std::uint8_t kF5 = 63;
inline constexpr std::uint8_t kF6 = 64;
inline constexpr std::uint8_t kF7 = 65;
inline constexpr std::uint8_t kF8 = 66;
inline constexpr std::uint8_t kF9 = 67;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kShiftF2 = 85;
inline constexpr std::uint8_t kShiftF3 = 86;
inline constexpr std::uint8_t kShiftF4 = 87;
inline constexpr std::uint8_t kShiftF5 = 88;
inline constexpr std::uint8_t kShiftF6 = 89;
inline constexpr std::uint8_t kShiftF7 = 90;
inline constexpr std::uint8_t kShiftF8 = 91;
inline constexpr std::uint8_t kShiftF9 = 92;
inline constexpr std::uint8_t kShiftF10 = 93;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF1 = 94;
inline constexpr std::uint8_t kCtrlF2 = 95;
inline constexpr std::uint8_t kCtrlF3 = 96;
inline constexpr std::uint8_t kCtrlF4 = 97;
inline constexpr std::uint8_t kCtrlF5 = 98;
inline constexpr std::uint8_t kCtrlF6 = 99;
inline constexpr std::uint8_t kCtrlF7 = 100;
inline constexpr std::uint8_t kCtrlF8 = 101;
inline constexpr std::uint8_t kCtrlF9 = 102;
inline constexpr std::uint8_t kCtrlF10 = 103;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF1 = 104;
inline constexpr std::uint8_t kAltF2 = 105;
inline constexpr std::uint8_t kAltF3 = 106;
inline constexpr std::uint8_t kAltF4 = 107;
inline constexpr std::uint8_t kAltF5 = 108;
inline constexpr std::uint8_t kAltF6 = 109;
inline constexpr std::uint8_t kAltF7 = 110;
inline constexpr std::uint8_t kAltF8 = 111;
inline constexpr std::uint8_t kAltF9 = 112;
inline constexpr std::uint8_t kAltF10 = 113;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;

// The cursor and editing keys. Shift gives the unmodified code.
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPgUp = 132;
inline constexpr std::uint8_t kCtrlUp = 141;
inline constexpr std::uint8_t kCtrlDown = 145;
inline constexpr std::uint8_t kCtrlIns = 146;
inline constexpr std::uint8_t kCtrlDel = 147;
inline constexpr std::uint8_t kCtrlTab = 148;
inline constexpr std::uint8_t kAltHome = 151;
inline constexpr std::uint8_t kAltUp = 152;
inline constexpr std::uint8_t kAltPgUp = 153;
inline constexpr std::uint8_t kAltLeft = 155;
inline constexpr std::uint8_t kAltRight = 157;
inline constexpr std::uint8_t kAltEnd = 159;
inline constexpr std::uint8_t kAltDown = 160;
inline constexpr std::uint8_t kAltPgDn = 161;
inline constexpr std::uint8_t kAltIns = 162;
inline constexpr std::uint8_t kAltDel = 163;
inline constexpr std::uint8_t kAltTab = 165;

// Every scan code above with the name a PC programmer reads ("Ctrl-Left"),
// in the order above: the key decoder's tests print keys by it, and its
// fuzz target takes an extended key whose code is not here for one the
// keyboard cannot give. A key named above and missing here fails to build
// where the key tables use it.
struct NamedScanCode {
  std::uint8_t scan;
  std::string_view name;
};
inline constexpr auto kNamedScanCodes = std::to_array<NamedScanCode>({
    {kCtrlBreak, "Ctrl-Break"},
    {kAltEscape, "Alt-Esc"},
    {kCtrlSpace, "Ctrl-Space"},
    {kAltBackspace, "Alt-Backspace"},
    {kShiftTab, "Shift-Tab"},
    {kAltEnter, "Alt-Enter"},
    {kAltQ, "Alt-Q"},
    {kAltW, "Alt-W"},
    {kAltE, "Alt-E"},
    {kAltR, "Alt-R"},
    {kAltT, "Alt-T"},
    {kAltY, "Alt-Y"},
    {kAltU, "Alt-U"},
    {kAltI, "Alt-I"},
    {kAltO, "Alt-O"},
    {kAltP, "Alt-P"},
    {kAltA, "Alt-A"},
    {kAltS, "Alt-S"},
    {kAltD, "Alt-D"},
    {kAltF, "Alt-F"},
    {kAltG, "Alt-G"},
    {kAltH, "Alt-H"},
    {kAltJ, "Alt-J"},
    {kAltK, "Alt-K"},
    {kAltL, "Alt-L"},
    {kAltZ, "Alt-Z"},
    {kAltX, "Alt-X"},
    {kAltC, "Alt-C"},
    {kAltV, "Alt-V"},
    {kAltB, "Alt-B"},
    {kAltN, "Alt-N"},
    {kAltM, "Alt-M"},
    {kAlt1, "Alt-1"},
    {kAlt2, "Alt-2"},
    {kAlt3, "Alt-3"},
    {kAlt4, "Alt-4"},
    {kAlt5, "Alt-5"},
    {kAlt6, "Alt-6"},
    {kAlt7, "Alt-7"},
    {kAlt8, "Alt-8"},
    {kAlt9, "Alt-9"},
    {kAlt0, "Alt-0"},
    {kAltMinus, "Alt-Minus"},
    {kAltEquals, "Alt-Equals"},
    {kF1, "F1"},
    {kF2, "F2"},
    {kF3, "F3"},
    {kF4, "F4"},
    {kF5, "F5"},
    {kF6, "F6"},
    {kF7, "F7"},
    {kF8, "F8"},
    {kF9, "F9"},
    {kF10, "F10"},
    {kF11, "F11"},
    {kF12, "F12"},
    {kShiftF1, "Shift-F1"},
    {kShiftF2, "Shift-F2"},
    {kShiftF3, "Shift-F3"},
    {kShiftF4, "Shift-F4"},
    {kShiftF5, "Shift-F5"},
    {kShiftF6, "Shift-F6"},
    {kShiftF7, "Shift-F7"},
    {kShiftF8, "Shift-F8"},
    {kShiftF9, "Shift-F9"},
    {kShiftF10, "Shift-F10"},
    {kShiftF11, "Shift-F11"},
    {kShiftF12, "Shift-F12"},
    {kCtrlF1, "Ctrl-F1"},
    {kCtrlF2, "Ctrl-F2"},
    {kCtrlF3, "Ctrl-F3"},
    {kCtrlF4, "Ctrl-F4"},
    {kCtrlF5, "Ctrl-F5"},
    {kCtrlF6, "Ctrl-F6"},
    {kCtrlF7, "Ctrl-F7"},
    {kCtrlF8, "Ctrl-F8"},
    {kCtrlF9, "Ctrl-F9"},
    {kCtrlF10, "Ctrl-F10"},
    {kCtrlF11, "Ctrl-F11"},
    {kCtrlF12, "Ctrl-F12"},
    {kAltF1, "Alt-F1"},
    {kAltF2, "Alt-F2"},
    {kAltF3, "Alt-F3"},
    {kAltF4, "Alt-F4"},
    {kAltF5, "Alt-F5"},
    {kAltF6, "Alt-F6"},
    {kAltF7, "Alt-F7"},
    {kAltF8, "Alt-F8"},
    {kAltF9, "Alt-F9"},
    {kAltF10, "Alt-F10"},
    {kAltF11, "Alt-F11"},
    {kAltF12, "Alt-F12"},
    {kHome, "Home"},
    {kUp, "Up"},
    {kPgUp, "PgUp"},
    {kLeft, "Left"},
    {kRight, "Right"},
    {kEnd, "End"},
    {kDown, "Down"},
    {kPgDn, "PgDn"},
    {kIns, "Ins"},
    {kDel, "Del"},
    {kCtrlLeft, "Ctrl-Left"},
    {kCtrlRight, "Ctrl-Right"},
    {kCtrlEnd, "Ctrl-End"},
    {kCtrlPgDn, "Ctrl-PgDn"},
    {kCtrlHome, "Ctrl-Home"},
    {kCtrlPgUp, "Ctrl-PgUp"},
    {kCtrlUp, "Ctrl-Up"},
    {kCtrlDown, "Ctrl-Down"},
    {kCtrlIns, "Ctrl-Ins"},
    {kCtrlDel, "Ctrl-Del"},
    {kCtrlTab, "Ctrl-Tab"},
    {kAltHome, "Alt-Home"},
    {kAltUp, "Alt-Up"},
    {kAltPgUp, "Alt-PgUp"},
    {kAltLeft, "Alt-Left"},
    {kAltRight, "Alt-Right"},
    {kAltEnd, "Alt-End"},
    {kAltDown, "Alt-Down"},
    {kAltPgDn, "Alt-PgDn"},
    {kAltIns, "Alt-Ins"},
    {kAltDel, "Alt-Del"},
    {kAltTab, "Alt-Tab"},
});

// The name of `scan`; empty for a code the keyboard does not give.
constexpr std::string_view ScanCodeName(std::uint8_t scan) {
  for (const NamedScanCode& named : kNamedScanCodes) {
    if (named.scan == scan) return named.name;
  }
  return {};
}
constexpr bool IsNamedScanCode(std::uint8_t scan) {
  return !ScanCodeName(scan).empty();
}

constexpr bool EachScanCodeNamedOnce() {
  for (std::size_t i = 0; i < kNamedScanCodes.size(); ++i) {
    for (std::size_t j = i + 1; j < kNamedScanCodes.size(); ++j) {
      if (kNamedScanCodes[i].scan == kNamedScanCodes[j].scan ||
          kNamedScanCodes[i].name == kNamedScanCodes[j].name) {
        return false;
      }
    }
  }
  return true;
}
static_assert(EachScanCodeNamedOnce(), "one name for each scan code, and one code for each name");

}  // namespace scan

namespace character {

inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kCtrlEnter = 10;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
inline constexpr std::uint8_t kCtrlBackspace = 127;

// The control character Ctrl gives with a letter (either case) or with one of
// @ [ \ ] ^ _: Ctrl('C') is 3.
constexpr std::uint8_t Ctrl(char c) {
  return static_cast<std::uint8_t>(c & 0x1F);
}

}  // namespace character

inline constexpr PcKey kCtrlBreakKey = ExtendedKey(scan::kCtrlBreak);

}  // namespace platform
