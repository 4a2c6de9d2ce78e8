// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "platform/terminal/cp437.h"

namespace {

using platform::PcKey;
using platform::terminal::InputEvent;
using platform::terminal::KeyDecoder;
using platform::terminal::LockBits;
using Kind = InputEvent::Kind;
using namespace platform::scan;

constexpr PcKey Ext(std::uint8_t scan) {
  return platform::ExtendedKey(scan);
}
constexpr PcKey Chr(int code) {
  return {static_cast<std::uint8_t>(code), 0};
}

// Names as a PC programmer reads them: "Up (0;72)", "'a'", "Enter (13)".
std::string KeyName(PcKey key) {
  static const std::map<int, const char*> kCharacters = {
      {8, "Backspace"}, {9, "Tab"}, {10, "Ctrl-Enter"}, {13, "Enter"}, {27, "Escape"}};
  if (key.glyph) return "glyph " + std::to_string(key.character);
  if (key.character != 0) {
    std::string code = std::to_string(key.character);
    if (const auto it = kCharacters.find(key.character); it != kCharacters.end()) {
      return std::string(it->second) + " (" + code + ")";
    }
    if (key.character >= 0x20 && key.character < 0x7F) {
      return std::string("'") + static_cast<char>(key.character) + "'";
    }
    return code;
  }
  std::string code = "0;" + std::to_string(key.scan);
  const std::string_view name = platform::scan::ScanCodeName(key.scan);
  return name.empty() ? code : std::string(name) + " (" + code + ")";
}

std::string LocksName(const std::optional<LockBits>& locks) {
  if (!locks) return "";
  std::string name = " [";
  if (locks->caps_lock) name += "caps";
  if (locks->caps_lock && locks->num_lock) name += ",";
  if (locks->num_lock) name += "num";
  return name + "]";
}

std::string EventName(const InputEvent& event) {
  switch (event.kind) {
    case Kind::kKey:
      return KeyName(event.key) + LocksName(event.locks);
    case Kind::kLocksOnly:
      return "locks" + LocksName(event.locks);
    case Kind::kKittyFlagsReply:
      return "kitty flags " + std::to_string(event.kitty_flags);
    case Kind::kDeviceAttributesReply:
      return "device attributes";
    case Kind::kCursorStyleReply:
      return "cursor style " + std::to_string(event.cursor_style);
  }
  return "?";
}

std::string Describe(const std::vector<InputEvent>& events) {
  std::string text;
  for (const InputEvent& event : events) text += (text.empty() ? "" : ", ") + EventName(event);
  return text;
}

std::string Describe(const std::vector<PcKey>& keys) {
  std::string text;
  for (const PcKey& key : keys) text += (text.empty() ? "" : ", ") + KeyName(key);
  return text;
}

// The input with its escapes visible, for failure messages.
std::string Printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto code = static_cast<std::uint8_t>(c);
    if (c == '\x1b') {
      text += "ESC ";
    } else if (code < 0x20 || code >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

// Feeds `bytes` as one read and lets the quiet time pass.
std::vector<InputEvent> DecodeAll(std::string_view bytes, KeyDecoder::Options options = {}) {
  KeyDecoder decoder(options);
  std::vector<InputEvent> events;
  decoder.Feed(bytes, 0, events);
  if (const auto deadline = decoder.PendingDeadline()) decoder.Timeout(*deadline, events);
  return events;
}

struct KeyRow {
  const char* name;
  std::string bytes;
  std::vector<PcKey> keys;
  bool linux_console = false;
};

const std::vector<KeyRow>& KeyTable() {
  static const std::vector<KeyRow> rows = {
      // Plain bytes and typed characters.
      {"letters, digits, space", "aZ9 ~", {Chr('a'), Chr('Z'), Chr('9'), Chr(' '), Chr('~')}},
      {"Enter from CR", "\r", {Chr(13)}},
      {"Enter from LF", "\n", {Chr(13)}},
      {"Backspace from DEL", "\x7f", {Chr(8)}},
      {"Backspace from BS", "\b", {Chr(8)}},
      {"Tab", "\t", {Chr(9)}},
      {"Ctrl-letters stay control characters", "\x01\x03\x1a", {Chr(1), Chr(3), Chr(26)}},
      {"Ctrl-\\ Ctrl-] Ctrl-^ Ctrl-_", "\x1c\x1d\x1e\x1f", {Chr(28), Chr(29), Chr(30), Chr(31)}},
      {"Ctrl-Space (NUL)", std::string("\0", 1), {Ext(kCtrlSpace)}},
      {"UTF-8 e acute", "\xc3\xa9", {Chr(0x82)}},
      {"UTF-8 sharp s", "\xc3\x9f", {Chr(0xE1)}},
      {"UTF-8 smiley is CP437 1's glyph", "\xe2\x98\xba", {platform::TextCharacterKey(1)}},
      {"UTF-8 box line", "\xe2\x94\x80", {Chr(0xC4)}},
      {"UTF-8 euro has no CP437 code",
       "\xe2\x82\xac"
       "a",
       {Chr('a')}},
      {"UTF-8 emoji has no CP437 code",
       "\xf0\x9f\x98\x80"
       "a",
       {Chr('a')}},
      {"keys stay in order",
       "a\x1b[Ab\x1bOPc\r",
       {Chr('a'), Ext(kUp), Chr('b'), Ext(kF1), Chr('c'), Chr(13)}},

      // xterm, VTE, alacritty: normal and application cursor mode.
      {"xterm Up", "\x1b[A", {Ext(kUp)}},
      {"xterm Down", "\x1b[B", {Ext(kDown)}},
      {"xterm Right", "\x1b[C", {Ext(kRight)}},
      {"xterm Left", "\x1b[D", {Ext(kLeft)}},
      {"xterm Home", "\x1b[H", {Ext(kHome)}},
      {"xterm End", "\x1b[F", {Ext(kEnd)}},
      {"xterm app Up", "\x1bOA", {Ext(kUp)}},
      {"xterm app Down", "\x1bOB", {Ext(kDown)}},
      {"xterm app Right", "\x1bOC", {Ext(kRight)}},
      {"xterm app Left", "\x1bOD", {Ext(kLeft)}},
      {"xterm app Home", "\x1bOH", {Ext(kHome)}},
      {"xterm app End", "\x1bOF", {Ext(kEnd)}},
      {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(kF1), Ext(kF2), Ext(kF3), Ext(kF4)}},
      {"xterm F5-F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {Ext(kF5), Ext(kF6), Ext(kF7), Ext(kF8), Ext(kF9), Ext(kF10)}},
      {"xterm F11 F12", "\x1b[23~\x1b[24~", {Ext(kF11), Ext(kF12)}},
      {"xterm Ins Del PgUp PgDn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {Ext(kIns), Ext(kDel), Ext(kPgUp), Ext(kPgDn)}},
      {"xterm Shift-Tab", "\x1b[Z", {Ext(kShiftTab)}},
      {"VTE Home End", "\x1b[H\x1b[F", {Ext(kHome), Ext(kEnd)}},

      // xterm's modifier forms, m = 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8.
      {"Ctrl-Left", "\x1b[1;5D", {Ext(kCtrlLeft)}},
      {"Ctrl-Right", "\x1b[1;5C", {Ext(kCtrlRight)}},
      {"Ctrl-End", "\x1b[1;5F", {Ext(kCtrlEnd)}},
      {"Ctrl-Home", "\x1b[1;5H", {Ext(kCtrlHome)}},
      {"Ctrl-Up Ctrl-Down", "\x1b[1;5A\x1b[1;5B", {Ext(kCtrlUp), Ext(kCtrlDown)}},
      {"Shift-arrows give the arrows", "\x1b[1;2A\x1b[1;2D", {Ext(kUp), Ext(kLeft)}},
      {"Alt-arrows",
       "\x1b[1;3A\x1b[1;3B\x1b[1;3D\x1b[1;3C",
       {Ext(kAltUp), Ext(kAltDown), Ext(kAltLeft), Ext(kAltRight)}},
      {"Alt-Home Alt-End", "\x1b[1;3H\x1b[1;3F", {Ext(kAltHome), Ext(kAltEnd)}},
      {"Meta counts as Alt", "\x1b[1;9A", {Ext(kAltUp)}},
      {"Ctrl+Alt: Alt wins", "\x1b[1;7D", {Ext(kAltLeft)}},
      {"Ctrl+Shift: Ctrl wins", "\x1b[1;6D", {Ext(kCtrlLeft)}},
      {"Ctrl-PgUp Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {Ext(kCtrlPgUp), Ext(kCtrlPgDn)}},
      {"Ctrl-Ins Ctrl-Del", "\x1b[2;5~\x1b[3;5~", {Ext(kCtrlIns), Ext(kCtrlDel)}},
      {"Alt-PgUp PgDn Ins Del",
       "\x1b[5;3~\x1b[6;3~\x1b[2;3~\x1b[3;3~",
       {Ext(kAltPgUp), Ext(kAltPgDn), Ext(kAltIns), Ext(kAltDel)}},
      {"Shift-Ins gives Ins", "\x1b[2;2~", {Ext(kIns)}},
      {"Shift Ctrl Alt F1",
       "\x1b[1;2P\x1b[1;5P\x1b[1;3P",
       {Ext(kShiftF1), Ext(kCtrlF1), Ext(kAltF1)}},
      {"Shift-F5 Ctrl-F10 Alt-F10",
       "\x1b[15;2~\x1b[21;5~\x1b[21;3~",
       {Ext(kShiftF5), Ext(kCtrlF10), Ext(kAltF10)}},
      {"Shift Ctrl Alt F11",
       "\x1b[23;2~\x1b[23;5~\x1b[23;3~",
       {Ext(kShiftF11), Ext(kCtrlF11), Ext(kAltF11)}},
      {"Shift Ctrl Alt F12",
       "\x1b[24;2~\x1b[24;5~\x1b[24;3~",
       {Ext(kShiftF12), Ext(kCtrlF12), Ext(kAltF12)}},
      {"Shift-F3 in xterm's form", "\x1b[1;2R", {Ext(kShiftF3)}},

      // xterm modifyOtherKeys.
      {"modifyOtherKeys Ctrl-a", "\x1b[27;5;97~", {Chr(1)}},
      {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {Chr(10)}},
      {"modifyOtherKeys Alt-a", "\x1b[27;3;97~", {Ext(kAltA)}},
      {"modifyOtherKeys Shift-Tab", "\x1b[27;2;9~", {Ext(kShiftTab)}},

      // konsole.
      {"konsole Ctrl-F1 SS3 5P", "\x1bO5P", {Ext(kCtrlF1)}},
      {"konsole Shift-F2 SS3 2Q", "\x1bO2Q", {Ext(kShiftF2)}},
      {"konsole Alt-F4 SS3 3S", "\x1bO3S", {Ext(kAltF4)}},

      // rxvt.
      {"rxvt Home End", "\x1b[7~\x1b[8~", {Ext(kHome), Ext(kEnd)}},
      {"rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {Ext(kF1), Ext(kF2), Ext(kF3), Ext(kF4)}},
      {"rxvt Ctrl-arrows SS3 a-d",
       "\x1bOa\x1bOb\x1bOc\x1bOd",
       {Ext(kCtrlUp), Ext(kCtrlDown), Ext(kCtrlRight), Ext(kCtrlLeft)}},
      {"rxvt Ctrl-Home Ctrl-End", "\x1b[7^\x1b[8^", {Ext(kCtrlHome), Ext(kCtrlEnd)}},
      {"rxvt Ctrl-Ins Del PgUp PgDn",
       "\x1b[2^\x1b[3^\x1b[5^\x1b[6^",
       {Ext(kCtrlIns), Ext(kCtrlDel), Ext(kCtrlPgUp), Ext(kCtrlPgDn)}},
      {"rxvt Ctrl-F1 Ctrl-F12", "\x1b[11^\x1b[24^", {Ext(kCtrlF1), Ext(kCtrlF12)}},
      {"rxvt Shift-arrows give arrows",
       "\x1b[a\x1b[b\x1b[c\x1b[d",
       {Ext(kUp), Ext(kDown), Ext(kRight), Ext(kLeft)}},
      {"rxvt Shift-Ins Shift-F11", "\x1b[2$\x1b[23$", {Ext(kIns), Ext(kShiftF11)}},
      {"rxvt Shift-F3 Shift-F10", "\x1b[25~\x1b[34~", {Ext(kShiftF3), Ext(kShiftF10)}},
      {"rxvt Ctrl-Shift-Home", "\x1b[7@", {Ext(kCtrlHome)}},
      {"rxvt Alt-Up ESC ESC [A", "\x1b\x1b[A", {Ext(kAltUp)}},
      {"rxvt Alt-Ctrl-Left ESC ESC Od", "\x1b\x1bOd", {Ext(kAltLeft)}},
      {"rxvt Alt-F1 ESC ESC [11~", "\x1b\x1b[11~", {Ext(kAltF1)}},

      // The Linux console.
      {"Linux F1-F5",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {Ext(kF1), Ext(kF2), Ext(kF3), Ext(kF4), Ext(kF5)},
       true},
      {"Linux Home End", "\x1b[1~\x1b[4~", {Ext(kHome), Ext(kEnd)}, true},
      {"Linux Pause CSI P dropped", "\x1b[Pa", {Chr('a')}, true},
      {"CSI P is F1 elsewhere", "\x1b[P", {Ext(kF1)}},

      // tmux and screen.
      {"tmux Home End", "\x1b[1~\x1b[4~", {Ext(kHome), Ext(kEnd)}},
      {"tmux Ctrl-Left Ctrl-Home", "\x1b[1;5D\x1b[1;5H", {Ext(kCtrlLeft), Ext(kCtrlHome)}},

      // The keypad in application mode.
      {"keypad digits", "\x1bOp\x1bOq\x1bOu\x1bOy", {Chr('0'), Chr('1'), Chr('5'), Chr('9')}},
      {"keypad operators",
       "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX",
       {Chr('*'), Chr('+'), Chr(','), Chr('-'), Chr('.'), Chr('/'), Chr('=')}},
      {"keypad Enter", "\x1bOM", {Chr(13)}},

      // xterm's Alt (metaSendsEscape).
      {"Alt-a Alt-Z",
       "\x1b"
       "a\x1bZ",
       {Ext(kAltA), Ext(kAltZ)}},
      {"Alt-q Alt-m", "\x1bq\x1bm", {Ext(kAltQ), Ext(kAltM)}},
      {"Alt-1 Alt-9 Alt-0",
       "\x1b"
       "1\x1b"
       "9\x1b"
       "0",
       {Ext(kAlt1), Ext(kAlt9), Ext(kAlt0)}},
      {"Alt-minus Alt-equals", "\x1b-\x1b=", {Ext(kAltMinus), Ext(kAltEquals)}},
      {"Alt with no BIOS code: the character", "\x1b!\x1b;", {Chr('!'), Chr(';')}},
      {"Alt with UTF-8: the character", "\x1b\xc3\xa9", {Chr(0x82)}},
      {"Alt-Backspace Alt-Enter", "\x1b\x7f\x1b\r", {Ext(kAltBackspace), Ext(kAltEnter)}},

      // The kitty keyboard protocol (flags 1+8+16).
      {"kitty a", "\x1b[97u", {Chr('a')}},
      {"kitty text wins", "\x1b[97;65;65u", {Chr('A')}},
      {"kitty Shift-a without text", "\x1b[97;2u", {Chr('A')}},
      {"kitty Caps Lock a without text", "\x1b[97;65u", {Chr('A')}},
      {"kitty Caps Lock + Shift", "\x1b[97;66u", {Chr('a')}},
      {"kitty shifted alternate key", "\x1b[49:33;2u", {Chr('!')}},
      {"kitty text in CP437", "\x1b[233;1;233u", {Chr(0x82)}},
      {"kitty text with no CP437 code", "\x1b[8364;1;8364ua", {Chr('a')}},
      {"kitty Ctrl-a", "\x1b[97;5u", {Chr(1)}},
      {"kitty Ctrl-c", "\x1b[99;5u", {Chr(3)}},
      {"kitty Ctrl-Space", "\x1b[32;5u", {Ext(kCtrlSpace)}},
      {"kitty Alt-a", "\x1b[97;3u", {Ext(kAltA)}},
      {"kitty Alt-1", "\x1b[49;3u", {Ext(kAlt1)}},
      {"kitty Enter", "\x1b[13u", {Chr(13)}},
      {"kitty keypad Enter", "\x1b[57414u", {Chr(13)}},
      {"kitty Tab Shift-Tab", "\x1b[9u\x1b[9;2u", {Chr(9), Ext(kShiftTab)}},
      {"kitty Backspace", "\x1b[127u", {Chr(8)}},
      {"kitty Escape", "\x1b[27u", {Chr(27)}},
      {"kitty Ctrl-Break", "\x1b[57362;5u", {Ext(kCtrlBreak)}},
      {"kitty keypad digit", "\x1b[57399;129;48u\x1b[57408u", {Chr('0'), Chr('9')}},
      {"kitty keypad operators",
       "\x1b[57409u\x1b[57411u\x1b[57413u",
       {Chr('.'), Chr('*'), Chr('+')}},
      {"kitty keypad navigation",
       "\x1b[57419u\x1b[57424u\x1b[57426u",
       {Ext(kUp), Ext(kEnd), Ext(kDel)}},
      {"kitty Up with Caps Lock", "\x1b[1;65A", {Ext(kUp)}},
      {"kitty F1 F3 F4", "\x1b[P\x1b[13~\x1b[S", {Ext(kF1), Ext(kF3), Ext(kF4)}},
      {"kitty Ctrl-F1", "\x1b[1;5P", {Ext(kCtrlF1)}},
      {"kitty repeat is a key", "\x1b[97;1:2u", {Chr('a')}},
  };
  return rows;
}

std::vector<PcKey> Keys(const std::vector<InputEvent>& events) {
  std::vector<PcKey> keys;
  for (const InputEvent& event : events) {
    if (event.kind == Kind::kKey) keys.push_back(event.key);
  }
  return keys;
}

TEST(KeyDecoderTest, DecodesEachTerminalFamily) {
  for (const KeyRow& row : KeyTable()) {
    const auto events =
        DecodeAll(row.bytes, {.linux_console = row.linux_console, .high_bytes = std::nullopt});
    EXPECT_EQ(Describe(Keys(events)), Describe(row.keys))
        << row.name << ": " << Printable(row.bytes);
  }
}

struct SplitDecode {
  std::vector<PcKey> keys;
  std::optional<std::int64_t> deadline;
};

// Feeds `bytes` as two reads, cut after `cut` bytes, within the quiet time.
SplitDecode DecodeCut(const KeyRow& row, std::size_t cut) {
  KeyDecoder decoder({.linux_console = row.linux_console, .high_bytes = std::nullopt});
  std::vector<InputEvent> events;
  const std::string_view bytes = row.bytes;
  decoder.Feed(bytes.substr(0, cut), 1000, events);
  decoder.Feed(bytes.substr(cut), 1000 + KeyDecoder::kLoneEscapeMs - 1, events);
  return {Keys(events), decoder.PendingDeadline()};
}

// Feeds `bytes` one byte a read, 10 ms apart.
std::vector<PcKey> DecodeByteByByte(const KeyRow& row) {
  KeyDecoder decoder({.linux_console = row.linux_console, .high_bytes = std::nullopt});
  std::vector<InputEvent> events;
  for (std::size_t i = 0; i < row.bytes.size(); ++i) {
    decoder.Feed(std::string_view(row.bytes).substr(i, 1), static_cast<std::int64_t>(i) * 10,
                 events);
  }
  return Keys(events);
}

// A sequence split across reads decodes the same while the pieces arrive
// within the quiet time, wherever the cut falls.
TEST(KeyDecoderTest, DecodesTheSameSplitAtEveryByte) {
  for (const KeyRow& row : KeyTable()) {
    for (std::size_t cut = 1; cut < row.bytes.size(); ++cut) {
      const SplitDecode split = DecodeCut(row, cut);
      EXPECT_EQ(Describe(split.keys), Describe(row.keys))
          << row.name << ", cut after byte " << cut << ": " << Printable(row.bytes);
      EXPECT_EQ(split.deadline, std::nullopt) << row.name << ", cut " << cut;
    }
    EXPECT_EQ(Describe(DecodeByteByByte(row)), Describe(row.keys))
        << row.name << ", one byte a read: " << Printable(row.bytes);
  }
}

class LoneEscapeTest : public ::testing::Test {
 protected:
  KeyDecoder decoder_;
  std::vector<InputEvent> events_;
};

TEST_F(LoneEscapeTest, IsTheEscapeKeyOnlyOnceTheQuietTimeHasPassed) {
  decoder_.Feed("\x1b", 1000, events_);
  EXPECT_EQ(Describe(events_), "");
  ASSERT_EQ(decoder_.PendingDeadline(), 1000 + KeyDecoder::kLoneEscapeMs);
  decoder_.Timeout(1049, events_);
  EXPECT_EQ(Describe(events_), "");
  EXPECT_EQ(decoder_.PendingDeadline(), 1050);
  decoder_.Timeout(1050, events_);
  EXPECT_EQ(Describe(events_), "Escape (27)");
  EXPECT_EQ(decoder_.PendingDeadline(), std::nullopt);
}

TEST_F(LoneEscapeTest, BytesWithinTheQuietTimeContinueIt) {
  decoder_.Feed("\x1b", 1000, events_);
  decoder_.Feed("[A", 1049, events_);
  EXPECT_EQ(Describe(events_), "Up (0;72)");
}

TEST_F(LoneEscapeTest, BytesAtTheDeadlineStartAfresh) {
  decoder_.Feed("\x1b", 1000, events_);
  decoder_.Feed("[A", 1050, events_);
  EXPECT_EQ(Describe(events_), "Escape (27), '[', 'A'");
}

TEST_F(LoneEscapeTest, EachReadRestartsTheQuietTime) {
  decoder_.Feed("\x1b[", 0, events_);
  decoder_.Feed("1;", 40, events_);
  EXPECT_EQ(decoder_.PendingDeadline(), 90);
  decoder_.Feed("5D", 85, events_);
  EXPECT_EQ(Describe(events_), "Ctrl-Left (0;115) []");
  EXPECT_EQ(decoder_.PendingDeadline(), std::nullopt);
}

TEST_F(LoneEscapeTest, EscapeThenALetterInTheNextReadIsAlt) {
  decoder_.Feed("\x1b", 0, events_);
  decoder_.Feed("x", 20, events_);
  EXPECT_EQ(Describe(events_), "Alt-X (0;45)");
}

TEST_F(LoneEscapeTest, EscapeFollowedInTheSameReadIsNeverAlone) {
  decoder_.Feed("\x1b\x1b", 0, events_);
  EXPECT_EQ(Describe(events_), "");
  decoder_.Timeout(50, events_);
  EXPECT_EQ(Describe(events_), "Escape (27), Escape (27)");
}

TEST_F(LoneEscapeTest, KittyEscapeNeedsNoWait) {
  decoder_.Feed("\x1b[27u", 0, events_);
  EXPECT_EQ(Describe(events_), "Escape (27) []");
  EXPECT_EQ(decoder_.PendingDeadline(), std::nullopt);
}

// At the deadline: ESC and one byte is Alt with that byte; anything longer
// and unfinished is dropped, and decoding goes on.
TEST(KeyDecoderTest, UnfinishedSequencesAtTheDeadline) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[1;", ""},    {"\x1b[", "'['"},  {"\x1bO", "Alt-O (0;24)"},         {"\x1bO5", ""},
      {"\x1b[[", ""},     {"\x1b[27;5", ""}, {"\x1b\x1b[", "Escape (27), '['"}, {"\xe2\x98", ""},
      {"a\x1b[1", "'a'"},
  };
  for (const auto& [bytes, expected] : cases) {
    KeyDecoder decoder;
    std::vector<InputEvent> events;
    decoder.Feed(bytes, 0, events);
    ASSERT_EQ(decoder.PendingDeadline(), KeyDecoder::kLoneEscapeMs) << Printable(bytes);
    decoder.Timeout(KeyDecoder::kLoneEscapeMs, events);
    EXPECT_EQ(decoder.PendingDeadline(), std::nullopt) << Printable(bytes);
    decoder.Feed("z", 100, events);
    EXPECT_EQ(Describe(events), expected + (expected.empty() ? "" : ", ") + "'z'")
        << Printable(bytes);
  }
}

TEST(KeyDecoderTest, AltLettersGiveTheirScanCodes) {
  constexpr std::string_view kLetters = "qwertyuiopasdfghjklzxcvbnm";
  const std::uint8_t scans[] = {kAltQ, kAltW, kAltE, kAltR, kAltT, kAltY, kAltU, kAltI, kAltO,
                                kAltP, kAltA, kAltS, kAltD, kAltF, kAltG, kAltH, kAltJ, kAltK,
                                kAltL, kAltZ, kAltX, kAltC, kAltV, kAltB, kAltN, kAltM};
  for (std::size_t i = 0; i < kLetters.size(); ++i) {
    const char letter = kLetters[i];
    const std::string expected = KeyName(Ext(scans[i]));
    const std::string escape_form = {'\x1b', letter};
    const std::string upper_form = {'\x1b', static_cast<char>(letter - 'a' + 'A')};
    const std::string kitty_form = "\x1b[" + std::to_string(static_cast<int>(letter)) + ";3u";
    std::vector<std::string> forms = {escape_form, kitty_form};
    // ESC P and ESC X open control strings.
    if (letter != 'p' && letter != 'x') forms.push_back(upper_form);
    for (const std::string& bytes : forms) {
      EXPECT_EQ(Describe(Keys(DecodeAll(bytes))), expected)
          << "Alt-" << letter << " as " << Printable(bytes);
    }
  }
}

// Every kitty key reports the lock keys: with the key, or alone when there is
// no PC key. The lock key's own press carries the state from before it.
TEST(KeyDecoderTest, KittyKeysCarryTheLockBits) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[97u", "'a' []"},
      {"\x1b[97;65;65u", "'A' [caps]"},
      {"\x1b[97;129u", "'a' [num]"},
      {"\x1b[97;193;65u", "'A' [caps,num]"},
      {"\x1b[1;65A", "Up (0;72) [caps]"},
      {"\x1b[1;129A", "Up (0;72) [num]"},
      {"\x1b[3;65~", "Del (0;83) [caps]"},
      {"\x1b[57358u", "locks [caps]"},         // Caps Lock turned on
      {"\x1b[57358;65u", "locks []"},          // Caps Lock turned off
      {"\x1b[57358;65:3u", "locks [caps]"},    // its release: already toggled
      {"\x1b[57360u", "locks [num]"},          // Num Lock turned on
      {"\x1b[57360;129u", "locks []"},         // Num Lock turned off
      {"\x1b[57360;65u", "locks [caps,num]"},  // Num Lock on, Caps Lock stays on
      {"\x1b[57441;66u", "locks [caps]"},      // Left Shift
      {"\x1b[57442;69u", "locks [caps]"},      // Left Ctrl
      {"\x1b[97;65:3u", "locks [caps]"},       // a key release
      {"\x1b[1;129:3A", "locks [num]"},        // an Up release
      {"\x1b[57362;129u", "locks [num]"},      // Pause without Ctrl
      {"\x1b[57376u", "locks []"},             // F13
      {"\x1b[57399;129;48u", "'0' [num]"},     // keypad 0
      {"\x1b[A", "Up (0;72)"},                 // no modifier field: no lock bits
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(Describe(DecodeAll(bytes)), expected) << Printable(bytes);
  }
}

TEST(KeyDecoderTest, TerminalRepliesAreNotKeys) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[?25u", "kitty flags 25"},
      {"\x1b[?0u", "kitty flags 0"},
      {"\x1b[?u", "kitty flags 0"},
      {"\x1b[?62;22c", "device attributes"},
      {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "device attributes"},
      {"\x1b[>1;10;0c", ""},  // secondary device attributes
      {"\x1b[I\x1b[O", ""},   // focus in and out
      {"\x1b[?2026;2$y", ""},
      {"\x1b[?1;2$y", ""},
      {"a\x1b[?1ub\x1b[?62;22cc", "'a', kitty flags 1, 'b', device attributes, 'c'"},
      // DECRQSS for DECSCUSR: the cursor's style, or no answer.
      {"\x1bP1$r2 q\x1b\\", "cursor style 2"},
      {"\x1bP1$r0 q\x1b\\", "cursor style 0"},
      {"\x1bP1$r6 q\x1b\\x", "cursor style 6, 'x'"},
      {"\x1bP0$r\x1b\\", ""},
      {"\x1bP1$r7 q\x1b\\", ""},                      // no such style
      {"\x1bP1$r0;1m\x1b\\", ""},                     // another setting
      {"\x1bP1$r2 q\x1b[?62c", "device attributes"},  // broken off by the next reply
      {"\x1bP1$r2 q\x18", ""},                        // cancelled
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(Describe(DecodeAll(bytes)), expected) << Printable(bytes);
  }
}

// A character whose PC code is a control code (the heart is 3, Ctrl-C's
// code) is text when it comes as a character, typed, pasted or in a kitty
// key: its glyph, never the key of that code.
TEST(KeyDecoderTest, ControlCodeGlyphsThatComeAsTextAreNeverKeys) {
  std::vector<std::uint8_t> codes;
  for (std::uint8_t code = 1; code < 0x20; ++code) codes.push_back(code);
  codes.push_back(0x7F);
  for (const std::uint8_t code : codes) {
    const char32_t glyph = platform::terminal::Cp437Glyph(code);
    std::string utf8;
    platform::terminal::AppendUtf8(utf8, glyph);
    const std::string number = std::to_string(static_cast<std::uint32_t>(glyph));
    const std::string expected = "glyph " + std::to_string(code);
    const std::pair<std::string, std::string> forms[] = {
        {"typed", utf8},
        {"pasted", "\x1b[200~" + utf8 + "\x1b[201~"},
        {"kitty key", "\x1b[" + number + "u"},
        {"kitty text", "\x1b[104;1;" + number + "u"},
    };
    for (const auto& [form, bytes] : forms) {
      EXPECT_EQ(Describe(Keys(DecodeAll(bytes))), expected) << form << " " << Printable(bytes);
    }
  }
}

// The replies to the start-up questions (kitty flags, device attributes,
// the cursor's style)
// split by a slow link after any byte, the rest 60 ms or 900 ms later: the
// replies, never keys, whether the decoder waited for them at start-up or
// reads them later among typed keys.
TEST(KeyDecoderTest, RepliesSplitByASlowLinkAreNeverTyped) {
  const std::string replies[] = {"\x1b[?1u", "\x1b[?62;22c", "\x1bP1$r2 q\x1b\\"};
  for (const std::string& reply : replies) {
    const std::string expected = Describe(DecodeAll(reply));
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
      for (const std::int64_t gap : {60, 900}) {
        SCOPED_TRACE(testing::Message() << Printable(reply) << " cut after byte " << cut << ", "
                                        << gap << " ms apart");
        KeyDecoder decoder;
        std::vector<InputEvent> events;
        decoder.ExpectReplies(0);
        decoder.Feed("ny", 500, events);
        decoder.Feed(reply.substr(0, cut), 1000, events);
        // The device wakes at every deadline that passes before the rest comes.
        while (decoder.PendingDeadline() && *decoder.PendingDeadline() <= 1000 + gap) {
          decoder.Timeout(*decoder.PendingDeadline(), events);
        }
        decoder.Feed(reply.substr(cut), 1000 + gap, events);
        decoder.Feed("\r", 3000, events);
        EXPECT_EQ(Describe(events), "'n', 'y', " + expected + ", Enter (13)");
      }
    }
  }
}

// A reply that stops is dropped a second after its last byte, with none of
// it typed; the 50 ms rule stays for a lone Escape once the replies have
// come, and for ESC [ when none is expected.
TEST(KeyDecoderTest, AnUnfinishedReplyIsDroppedAfterASecond) {
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed("\x1b[?62;2", 1000, events);
  EXPECT_EQ(decoder.PendingDeadline(), 1000 + KeyDecoder::kReplyQuietMs);
  decoder.Timeout(1000 + KeyDecoder::kReplyQuietMs, events);
  decoder.Feed("2c", 2100, events);
  EXPECT_EQ(Describe(events), "'2', 'c'") << "the rest after the second is typed";

  events.clear();
  decoder.ExpectReplies(3000);
  decoder.Feed("\x1b", 3000, events);
  EXPECT_EQ(decoder.PendingDeadline(), 3000 + KeyDecoder::kReplyQuietMs);
  decoder.Timeout(3000 + KeyDecoder::kReplyQuietMs, events);
  EXPECT_EQ(Describe(events), "Escape (27)") << "no reply came: the key, late";
  decoder.Feed("\x1b[?62;22c", 4100, events);
  decoder.Feed("\x1b", 4200, events);
  EXPECT_EQ(decoder.PendingDeadline(), 4200 + KeyDecoder::kLoneEscapeMs);

  KeyDecoder unasked;
  unasked.Feed("\x1b[", 1000, events);
  EXPECT_EQ(unasked.PendingDeadline(), 1000 + KeyDecoder::kLoneEscapeMs);
  KeyDecoder long_ago;
  long_ago.ExpectReplies(0);
  long_ago.Feed("\x1b", KeyDecoder::kRepliesExpectedMs, events);
  EXPECT_EQ(long_ago.PendingDeadline(), KeyDecoder::kRepliesExpectedMs + KeyDecoder::kLoneEscapeMs);
}

// Control strings a terminal sends unasked, or to a shell that asked just
// before the program started: each kind, ended as terminals end it.
struct ControlString {
  const char* name;
  std::string bytes;
};

const std::vector<ControlString>& ControlStrings() {
  static const std::vector<ControlString> strings = {
      {"OSC 11 background, ST", "\x1b]11;rgb:0000/0000/0000\x1b\\"},
      {"OSC 4 palette colour, BEL", "\x1b]4;3;rgb:cdcd/0000/0000\x07"},
      {"OSC 52 clipboard past the bound", "\x1b]52;c;" + std::string(200, 'Q') + "==\x07"},
      {"OSC l title in UTF-8 (0x9C inside)", "\x1b]l\xe2\x80\x9cHi\xe2\x80\x9d\x1b\\"},
      {"DCS XTVERSION", "\x1bP>|xterm(379)\x1b\\"},
      {"DCS XTGETTCAP", "\x1bP1+r544e=787465726d2d323536636f6c6f72\x1b\\"},
      {"DCS XTGETTCAP refused", "\x1bP0+r6b7879\x1b\\"},
      {"DCS with BEL and a line end inside", "\x1bP>|a\x07\r\nb\x1b\\"},
      {"DCS past the bound", "\x1bP>|" + std::string(100, '7') + "\x07" + "1\x1b\\"},
      {"APC kitty graphics", "\x1b_Gi=31;OK\x1b\\"},
      {"APC with BEL inside", "\x1b_Gi=1;\x07OK\x1b\\"},
      {"PM", "\x1b^privacy 1\x1b\\"},
      {"SOS", "\x1bXstart of 2\x1b\\"},
  };
  return strings;
}

TEST(KeyDecoderTest, ControlStringsAreNeverTyped) {
  std::string all;
  for (const ControlString& string : ControlStrings()) {
    EXPECT_EQ(Describe(DecodeAll("n" + string.bytes + "y")), "'n', 'y'")
        << string.name << ": " << Printable(string.bytes);
    all += string.bytes;
  }
  EXPECT_EQ(Describe(DecodeAll("n" + all + "y")), "'n', 'y'") << "all of them in one read";
}

// Split by a slow link after any byte, the rest 60 ms or 900 ms later,
// while replies are expected or long after: never typed. (Long after, an
// ESC alone and a pause is the Escape key, so the cuts start after the
// introducer.)
TEST(KeyDecoderTest, ControlStringsSplitByASlowLinkAreNeverTyped) {
  for (const ControlString& string : ControlStrings()) {
    for (const bool replies_expected : {true, false}) {
      for (std::size_t cut = replies_expected ? 1 : 2; cut < string.bytes.size(); ++cut) {
        for (const std::int64_t gap : {60, 900}) {
          SCOPED_TRACE(testing::Message()
                       << string.name << (replies_expected ? ", replies expected" : "")
                       << ", cut after byte " << cut << ", " << gap << " ms apart");
          KeyDecoder decoder;
          std::vector<InputEvent> events;
          if (replies_expected) decoder.ExpectReplies(0);
          decoder.Feed("n", 500, events);
          decoder.Feed(string.bytes.substr(0, cut), 1000, events);
          while (decoder.PendingDeadline() && *decoder.PendingDeadline() <= 1000 + gap) {
            decoder.Timeout(*decoder.PendingDeadline(), events);
          }
          decoder.Feed(string.bytes.substr(cut), 1000 + gap, events);
          decoder.Feed("y", 3000, events);
          EXPECT_EQ(Describe(events), "'n', 'y'");
        }
      }
    }
  }
}

// A string that stops (its end lost, or Alt-Shift-P sent as ESC P) is
// dropped a second after its last byte, a last ESC (half of an ST) with it;
// what comes later is read afresh.
TEST(KeyDecoderTest, AnUnfinishedControlStringIsDroppedAfterASecond) {
  const std::string long_clipboard = "\x1b]52;c;" + std::string(300, 'Q');
  const std::string cases[] = {
      "\x1bP",
      "\x1bX",
      "\x1b]",
      "\x1b^",
      "\x1b_",
      "\x1b]11;rgb:00",
      "\x1b]11;rgb:00\x1b",
      "\x1bP>|xterm(",
      "\x1bP1$r2",
      long_clipboard,
      long_clipboard + "\x1b",
  };
  for (const std::string& bytes : cases) {
    KeyDecoder decoder;
    std::vector<InputEvent> events;
    decoder.Feed("n", 500, events);
    decoder.Feed(bytes, 1000, events);
    EXPECT_EQ(decoder.PendingDeadline(), 1000 + KeyDecoder::kReplyQuietMs) << Printable(bytes);
    decoder.Timeout(1000 + KeyDecoder::kReplyQuietMs - 1, events);
    decoder.Timeout(1000 + KeyDecoder::kReplyQuietMs, events);
    EXPECT_EQ(decoder.PendingDeadline(), std::nullopt) << Printable(bytes);
    decoder.Feed("y\x1b[A", 2100, events);
    EXPECT_EQ(Describe(events), "'n', 'y', Up (0;72)") << Printable(bytes);
  }

  // Keys typed within the second are the string's: none can be told from
  // its content.
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed("\x1bP", 0, events);
  decoder.Feed("ny\r", 500, events);
  EXPECT_EQ(decoder.PendingDeadline(), 500 + KeyDecoder::kReplyQuietMs);
  decoder.Timeout(500 + KeyDecoder::kReplyQuietMs, events);
  EXPECT_EQ(Describe(events), "");
}

// As a VT terminal reads it: CAN or SUB cancels a string and goes with it;
// ESC with anything but '\' breaks it off and begins what follows, and
// before another ESC is lost to it. Within the bound or past it.
TEST(KeyDecoderTest, ACancelledOrBrokenOffStringIsDroppedAndWhatFollowsIsRead) {
  const std::string past_bound = "\x1b]52;c;" + std::string(100, 'Q');
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b]11;rgb:00\x18z", "'z'"},  // no Ctrl-X
      {"\x1bP>|xterm\x1az", "'z'"},    // no Ctrl-Z
      {"\x1b_Gi=1\x18\x18z", "24, 'z'"},
      {"\x1b]11;rgb:00\x1b[Az", "Up (0;72), 'z'"},
      {"\x1b^privacy\x1bOPz", "F1 (0;59), 'z'"},
      {"\x1b]11;rgb:00\x1bz", "Alt-Z (0;44)"},
      {"\x1b]11;rgb:00\x1b\x1b[A", "Up (0;72)"},
      {"\x1b]11;rgb:00\x1b\x1bz", "Alt-Z (0;44)"},
      {"\x1b]11;rgb:00\x1b\x1b", "Escape (27)"},
      {"\x1b]11;rgb:00\x1b[?62cz", "device attributes, 'z'"},
      {"\x1b_Gi=1\x1bP>|xterm\x1b\\z", "'z'"},  // one string broken off by the next
      {"\x1bP1$r2 q\x18", ""},                  // a cancelled answer counts for nothing
      {past_bound + "\x18z", "'z'"},
      {past_bound + "\x1b[Az", "Up (0;72), 'z'"},
      {past_bound + "\x1b\x1bz", "Alt-Z (0;44)"},
      {"\x1bX" + std::string(100, 's') + "\x07z\x1b\\y", "'y'"},  // BEL ends only an OSC
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(Describe(DecodeAll(bytes)), expected) << Printable(bytes);
  }
}

// An OSC 52 clipboard of 48 KB in reads of 1000 bytes, with a pause of most
// of a second on the way and its terminator in pieces: nothing typed, no
// more than one sequence's worth held at any time, and the keys right after
// it read.
TEST(KeyDecoderTest, ALongStringIsDroppedHoldingLittle) {
  for (const std::string terminator : {"\x07", "\x1b\\"}) {
    SCOPED_TRACE(Printable(terminator));
    std::string body = "\x1b]52;c;";
    while (body.size() < std::size_t{48} * 1024) body += "SGVsbG8sIHdvcmxkIQ==";
    KeyDecoder decoder;
    std::vector<InputEvent> events;
    std::int64_t now_ms = 0;
    std::size_t most_held = 0;
    for (std::size_t at = 0; at < body.size(); at += 1000) {
      now_ms += at == 20'000 ? 900 : 10;
      decoder.Feed(std::string_view(body).substr(at, 1000), now_ms, events);
      most_held = std::max(most_held, decoder.PendingSize());
    }
    EXPECT_EQ(decoder.PendingDeadline(), now_ms + KeyDecoder::kReplyQuietMs);
    for (const char c : terminator) {
      decoder.Feed(std::string(1, c), now_ms += 10, events);
      most_held = std::max(most_held, decoder.PendingSize());
    }
    decoder.Feed("ny", now_ms += 10, events);
    EXPECT_LE(most_held, KeyDecoder::kMaxSequenceBytes);
    EXPECT_EQ(decoder.PendingDeadline(), std::nullopt);
    ASSERT_EQ(events.size(), 2u)
        << "from "
        << Describe(std::vector<InputEvent>(
               events.begin(), events.begin() + std::min<std::ptrdiff_t>(8, std::ssize(events))));
    EXPECT_EQ(Describe(events), "'n', 'y'");
  }
}

// On a terminal of one byte a character, bytes from 0x80 up are its
// characters, typed, pasted or after Escape (Alt), never UTF-8.
TEST(KeyDecoderTest, HighBytesAreTheTerminalsCharacters) {
  const KeyDecoder::Options latin1{.linux_console = false,
                                   .high_bytes = platform::terminal::TypedHighBytes("ISO-8859-1")};
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xe9", "'c', 'a', 'f', 130"},
      {"\xe9\xa3\x85\xc0!", "130, 156, '!'"},
      {"\xc3\xa9", ""},  // UTF-8's e acute: A tilde and (c), neither in code page 437
      {"\x1b[200~\xe9\r\xf1\x1b[201~", "130, 164"},
      {"\x1b\xe9", "130"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(Describe(DecodeAll(bytes, latin1)), expected) << Printable(bytes);
  }
}

TEST(KeyDecoderTest, PasteTypesItsTextWithoutControlCharacters) {
  const std::string paste =
      "\x1b[200~Hi\r\n\tyou\x1b\x7f\x01\xc3\xa9\xe2\x82\xac!\x1b[201~\r\x1b[A";
  EXPECT_EQ(Describe(DecodeAll(paste)), "'H', 'i', 'y', 'o', 'u', 130, '!', Enter (13), Up (0;72)");
}

TEST(KeyDecoderTest, PasteSpanningReads) {
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed("\x1b[200~a\r", 0, events);
  EXPECT_EQ(decoder.PendingDeadline(), std::nullopt);  // a paste sets no wake-up
  decoder.Feed("b\x1b[20", 10, events);
  EXPECT_EQ(decoder.PendingDeadline(), std::nullopt);
  decoder.Feed("1~\r", 20, events);
  EXPECT_EQ(Describe(events), "'a', 'b', Enter (13)");
  EXPECT_EQ(decoder.PendingDeadline(), std::nullopt);
}

struct TimedRead {
  std::string bytes;
  std::int64_t at_ms;
};

// Feeds each read at its time, calling Timeout wherever a deadline passes
// before the next one, then lets the last deadline pass.
std::vector<InputEvent> DecodeReads(const std::vector<TimedRead>& reads) {
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  for (const TimedRead& read : reads) {
    if (const auto deadline = decoder.PendingDeadline(); deadline && *deadline <= read.at_ms) {
      decoder.Timeout(*deadline, events);
    }
    decoder.Feed(read.bytes, read.at_ms, events);
  }
  if (const auto deadline = decoder.PendingDeadline()) decoder.Timeout(*deadline, events);
  return events;
}

std::string PrintableReads(const std::vector<TimedRead>& reads) {
  std::string text;
  for (const TimedRead& read : reads) {
    text += "[" + Printable(read.bytes) + " at " + std::to_string(read.at_ms) + " ms] ";
  }
  return text;
}

// A paste ends at its end marker, however long it pauses: a line end pasted
// after the pause does not submit. Without its end marker, the first read
// after the quiet time closes it and is typed keys; an end marker that comes
// after that is dropped.
TEST(KeyDecoderTest, PasteEndsAtItsMarkerOrAfterTheQuietTime) {
  constexpr std::int64_t kQuiet = KeyDecoder::kPasteQuietMs;
  const std::pair<std::vector<TimedRead>, std::string> cases[] = {
      // Pauses of a few seconds inside the paste.
      {{{"\x1b[200~ab", 0}, {"\r\ncd", 3000}, {"\x1b[201~\r", 3100}},
       "'a', 'b', 'c', 'd', Enter (13)"},
      {{{"\x1b[200~ab\x1b[20", 0}, {"1~\r", 3000}}, "'a', 'b', Enter (13)"},
      {{{"\x1b[200~\xc3", 0}, {"\xa9\r\x1b[201~", kQuiet - 1}}, "130"},
      {{{"\x1b[200~a", 0}, {"\r", kQuiet - 1}, {"b\r", 2 * kQuiet - 2}, {"\x1b[201~", 2 * kQuiet}},
       "'a', 'b'"},
      // No end marker: the read after the quiet is typed.
      {{{"\x1b[200~ab\r", 0}, {"\r", kQuiet}, {"\r", kQuiet + 10}},
       "'a', 'b', Enter (13), Enter (13)"},
      {{{"\x1b[200~ab", 0}, {"\x1b", kQuiet}, {"\x1b", kQuiet + 100}},
       "'a', 'b', Escape (27), Escape (27)"},
      {{{"\x1b[200~ab", 0}, {"\x1b[A", 60'000}}, "'a', 'b', Up (0;72)"},
      // Something unfinished inside the paste when it is closed.
      {{{"\x1b[200~ab\x1b[20", 0}, {"\r", kQuiet}}, "'a', 'b', Enter (13)"},
      {{{"\x1b[200~ab\x1b", 0}, {"\r", kQuiet}}, "'a', 'b', Enter (13)"},
      {{{"\x1b[200~ab\x1b", 0}, {"\x1b[B", kQuiet}}, "'a', 'b', Down (0;80)"},
      {{{"\x1b[200~ab\xc3", 0}, {"\r", kQuiet}}, "'a', 'b', Enter (13)"},
      // The end marker after the close, whole or in pieces, is no key.
      {{{"\x1b[200~ab", 0}, {"\r", kQuiet}, {"\x1b[201~x", kQuiet + 100}},
       "'a', 'b', Enter (13), 'x'"},
      {{{"\x1b[200~ab", 0}, {"\x1b[201~\r", kQuiet}}, "'a', 'b', Enter (13)"},
      {{{"\x1b[200~ab\x1b[20", 0}, {"1~x", kQuiet}}, "'a', 'b', 'x'"},
      {{{"\x1b[200~ab\x1b", 0}, {"[201~x", kQuiet}}, "'a', 'b', 'x'"},
  };
  for (const auto& [reads, expected] : cases) {
    EXPECT_EQ(Describe(DecodeReads(reads)), expected) << PrintableReads(reads);
  }
}

// Whatever comes, the keys after it survive.
TEST(KeyDecoderTest, MalformedInputLosesNoKeyAfterIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[1;\x1b[A", "Up (0;72)"},  // cut off by the next sequence
      {"\x1b[1;5\x01z", "1, 'z'"},     // cut off by a control byte
      {"\x1b[99~z", "'z'"},            // unknown number
      {"\x1b[12;40Rz", "'z'"},         // a cursor position report
      {"\x1b[<0;10;5Mz", "'z'"},       // a mouse report
      {"\x1b[1;2;3Az", "'z'"},         // too many fields
      {"\x1b[201~z", "'z'"},           // a paste end without a start
      {"\x1b[1?5Az", "'z'"},           // a marker inside the parameters
      {"\x1b[;uz", "'z'"},             // kitty without a key code
      {"\x1b[99999999999999999999;999999999999uz", "'z'"},
      {"\x1b[97:1:2:3:4:5:6:7:8:9;1;65:66:67:68:69:70:71:72:73:74uz",
       "'A' [], 'B' [], 'C' [], 'D' [], 'E' [], 'F' [], 'G' [], 'H' [], 'z'"},  // more parts than
                                                                                // are kept
      {"\x1bOzz", "'z'"},                                                       // unknown SS3 key
      {"\x1bO\r", "Alt-O (0;24), Enter (13)"},                                  // Alt-O, then Enter
      {"\x1b[[Zz", "'z'"},              // unknown Linux console key
      {"\x1b[ \x1b[B", "Down (0;80)"},  // an intermediate, then cut off
      {"\xc3(z", "'(', 'z'"},           // invalid continuation byte
      {"\xff\xfe\x80z", "'z'"},         // bytes that never start UTF-8
      {"\xe2\x98z", "'z'"},             // truncated character
      {"\xed\xa0\x80z", "'z'"},         // a surrogate
      {"\xc0\xafz", "'z'"},             // an overlong form
      {"\xf4\x90\x80\x80z", "'z'"},     // past U+10FFFF
      {"\x1b[" + std::string(200, '1') + "~z", "'z'"},
      {"\x1b[" + std::string(200, ';') + "\x1b[A", "Up (0;72)"},
      {"\x1bO" + std::string(100, '5') + "Pz", "'z'"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(Describe(DecodeAll(bytes)), expected) << Printable(bytes);
  }
}

// An overlong sequence is dropped through its final byte even when that
// comes in a later read.
TEST(KeyDecoderTest, OverlongSequenceSpanningReads) {
  KeyDecoder decoder;
  std::vector<InputEvent> events;
  decoder.Feed("\x1b[" + std::string(100, '1'), 0, events);
  decoder.Feed(std::string(100, '2'), 10, events);
  decoder.Feed("3~a", 20, events);
  EXPECT_EQ(Describe(events), "'a'");
  EXPECT_EQ(decoder.PendingDeadline(), std::nullopt);

  // Cut off by the quiet time instead, it takes no later key with it.
  decoder.Feed("\x1b[" + std::string(100, '1'), 100, events);
  decoder.Timeout(150, events);
  decoder.Feed("~b", 200, events);
  EXPECT_EQ(Describe(events), "'a', '~', 'b'");
}

// Up to 11 pieces of sequences, drawn at random.
std::string RandomPieces(std::mt19937& random) {
  constexpr std::string_view kPieces[] = {
      "\x1b",  "\x1b",  "\x1b",  "[",    "[",    "O",    "0",    "1",    "2",     "5",    "9",
      ";",     ";",     ":",     "~",    "u",    "$",    "^",    "@",    "?",     ">",    "<",
      "A",     "D",     "P",     "Z",    "a",    "c",    "M",    "p",    "\r",    "\x7f", "\x01",
      " ",     "z",     "\xc3",  "\xa9", "\xe2", "\x98", "\xff", "\x80", "200~",  "201~", "57358",
      "27;5;", "\x1b[", "\x1bO", "]",    "_",    "\\",   "\x07", "\x18", "\x1b]", "\x1bP"};
  std::string bytes;
  const int pieces = static_cast<int>(random() % 12);
  for (int i = 0; i < pieces; ++i) bytes += kPieces[random() % std::size(kPieces)];
  return bytes;
}

// Reads of random pieces at random times, now and then after a long quiet,
// each followed at random by a Timeout at its deadline.
class RandomReads {
 public:
  // One read: its deadline lies ahead, a Timeout at it clears it, and every
  // event so far comes from at least one byte.
  void Next() {
    const std::string bytes = RandomPieces(random_);
    now_ms_ += static_cast<std::int64_t>(random_() % 70);
    if (random_() % 1000 == 0) now_ms_ += KeyDecoder::kPasteQuietMs;  // a paste's quiet time
    events_.clear();
    decoder_.Feed(bytes, now_ms_, events_);
    bytes_fed_ += bytes.size();
    events_seen_ += events_.size();
    const auto deadline = decoder_.PendingDeadline();
    if (deadline) {
      ASSERT_GT(*deadline, now_ms_);
    }
    if (deadline && random_() % 4 == 0) {
      now_ms_ = *deadline;
      const std::size_t before = events_.size();
      decoder_.Timeout(now_ms_, events_);
      events_seen_ += events_.size() - before;
      ASSERT_EQ(decoder_.PendingDeadline(), std::nullopt) << Printable(bytes);
    }
    ASSERT_LE(events_seen_, bytes_fed_);
  }

 private:
  std::mt19937 random_{20240229};
  KeyDecoder decoder_;
  std::vector<InputEvent> events_;
  std::int64_t now_ms_ = 0;
  std::size_t bytes_fed_ = 0;
  std::size_t events_seen_ = 0;
};

// Pseudo-random bytes, biased towards the pieces of sequences, split at
// random and arriving at random times, now and then after a long quiet:
// nothing crashes, every event comes from at least one byte, and a Timeout
// at the deadline clears it.
TEST(KeyDecoderTest, SurvivesRandomInput) {
  RandomReads reads;
  for (int round = 0; round < 300'000 && !HasFatalFailure(); ++round) reads.Next();
}

}  // namespace
