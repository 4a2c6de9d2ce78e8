// SPDX-License-Identifier: MIT
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "test_support/console_fixture.h"

namespace {

using platform::PcKey;
using Keys = std::vector<PcKey>;

using namespace platform::scan;
using Console::LineEdit;

// Each character becomes an ordinary key with scan code 0, so control characters act as their
// keys: "\r" is Enter, "\b" Backspace, "\x03" Ctrl-C. A literal passed here ends at its first NUL.
Keys Typed(std::string_view text) {
  Keys keys;
  for (const char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
  return keys;
}
// Character 0 marks the key as extended, and the scan code alone tells which one it is.
Keys Ext(std::uint8_t scan) {
  return {{0, scan}};
}
// Puts the parts one after another in the order given. It is needed because a string literal can
// hold ordinary keys but no extended ones, so a mixed sequence comes in pieces.
Keys Join(std::initializer_list<Keys> parts) {
  Keys keys;
  for (const Keys& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

TEST(ParseLineAnswerTest, AcceptsOrRefuses) {
  // nullopt stands for a refused line and "" for an accepted empty answer. ReadLine asks again
  // after the first and returns the second, so the two must not be merged.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"ny", "ny"},
      {"  ny  ", "ny"},
      {"n y", "n y"},
      {"ny, ca", std::nullopt},
      {"ny,", std::nullopt},
      {",", std::nullopt},
      {"\"n,y\"", "n,y"},
      {"  \"ny\"  \t ", "ny"},
      {"\"ny\" ca", std::nullopt},
      {"\"ny\",ca", std::nullopt},
      {"\"n,y", "n,y"},
      {"\" ny  ", " ny  "},  // an unclosed quote keeps its blanks
      {"\"\"", ""},
      {"\"", ""},
      {"", ""},
      {"   ", ""},
      {"\t\n ny", "ny"},
      {"ny\t", "ny\t"},  // only blanks are trimmed at the end
      {"n\"y", "n\"y"},  // a quote inside an unquoted value is text
      {"n\"y,\"", std::nullopt},
  };
  for (const auto& [line, answer] : cases) {
    EXPECT_EQ(Console::ParseLineAnswer(line), answer) << "line [" << line << "]";
  }
}

// The editor's keys; every other ordinary key types its character and every
// other extended key beeps.
TEST(KeyEditTest, EachKeyOfTheTableHasItsEditAndNoOtherKeyHasOne) {
  using platform::character::Ctrl;
  // Keyed by character and scan code. Ordinary keys stand here with scan 0 and extended keys with
  // character 0, the same forms that Typed and Ext make.
  const std::map<std::pair<int, int>, LineEdit> edits = {
      {{0, kCtrlBreak}, LineEdit::kBreak},
      {{Ctrl('C'), 0}, LineEdit::kBreak},
      {{13, 0}, LineEdit::kFinish},
      {{8, 0}, LineEdit::kBackspace},
      {{0, kDel}, LineEdit::kDelete},
      {{0, kLeft}, LineEdit::kLeft},
      {{Ctrl(']'), 0}, LineEdit::kLeft},
      {{0, kRight}, LineEdit::kRight},
      {{Ctrl('\\'), 0}, LineEdit::kRight},
      {{0, kHome}, LineEdit::kHome},
      {{Ctrl('K'), 0}, LineEdit::kHome},
      {{0, kEnd}, LineEdit::kEnd},
      {{Ctrl('N'), 0}, LineEdit::kEnd},
      {{0, kCtrlLeft}, LineEdit::kWordLeft},
      {{Ctrl('B'), 0}, LineEdit::kWordLeft},
      {{0, kCtrlRight}, LineEdit::kWordRight},
      {{Ctrl('F'), 0}, LineEdit::kWordRight},
      {{0, kCtrlEnd}, LineEdit::kDeleteToEnd},
      {{Ctrl('E'), 0}, LineEdit::kDeleteToEnd},
      {{Ctrl('U'), 0}, LineEdit::kDeleteLine},
      {{27, 0}, LineEdit::kDeleteLine},
      {{9, 0}, LineEdit::kTab},
      {{0, kIns}, LineEdit::kToggleInsert},
      {{Ctrl('R'), 0}, LineEdit::kToggleInsert},
      {{Ctrl('J'), 0}, LineEdit::kInsertOff},
      {{0, kF1}, LineEdit::kNothing},
      {{0, kF2}, LineEdit::kNothing},
      {{0, kF3}, LineEdit::kNothing},
      {{0, kF4}, LineEdit::kNothing},
      {{0, kF5}, LineEdit::kNothing},
      {{0, kF6}, LineEdit::kNothing},
      {{0, kF7}, LineEdit::kNothing},
      {{0, kF8}, LineEdit::kNothing},
      {{0, kF9}, LineEdit::kNothing},
      {{0, kF10}, LineEdit::kNothing},
      {{0, kF11}, LineEdit::kNothing},
      {{0, kF12}, LineEdit::kNothing},
      {{Ctrl('T'), 0}, LineEdit::kNothing},
      {{Ctrl('G'), 0}, LineEdit::kBeep},
      {{Ctrl('L'), 0}, LineEdit::kBeep},
      {{Ctrl('^'), 0}, LineEdit::kBeep},
      {{Ctrl('_'), 0}, LineEdit::kBeep},
  };
  // Turns a pair missing from the table into "no edit", which is what KeyEdit has to return for
  // it.
  const auto expected = [&edits](int character, int scan) -> std::optional<LineEdit> {
    const auto it = edits.find({character, scan});
    return it == edits.end() ? std::nullopt : std::optional(it->second);
  };
  // Goes through all 256 codes rather than the table's entries, so an edit given to a key that the
  // table lacks fails as well as a missing one.
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(Console::KeyEdit({0, c}), expected(0, code)) << "extended key " << code;
    // Character 0 would make the two checks below extended keys again; {0, 0} has already been
    // checked above.
    if (code == 0) continue;
    // An ordinary key is known by its character, whether it comes with scan
    // 0 (from a terminal) or with its key's scan code (as from a PC keyboard).
    EXPECT_EQ(Console::KeyEdit({c, 0}), expected(code, 0)) << "character " << code;
    // The expected edit is still looked up with scan 0. Alt-A as an extended key is not in the
    // table, so a lookup that went by the scan code would lose the edit of Enter (13), for
    // example.
    EXPECT_EQ(Console::KeyEdit({c, kAltA}), expected(code, 0))
        << "character " << code << ", scan A";
  }
}

// The keys are queued on the fixture's device first and ReadLine then takes them. A script without
// Enter ends in KeyScriptEnded, which leaves the half-typed line on the screen and in the last
// presented frame for the test to look at.
class LineInputTest : public ConsoleTest {
 protected:
  // Only queues the keys; they are read once ReadLine runs, so this has to come before it.
  void Press(const Keys& keys) {
    for (const PcKey& key : keys) device.PressKey(key);
  }
  // Reads a line after a prompt at the cursor; the exit status of the end of
  // the run it brought about, or -1 when it returned.
  static int EndStatusOfReadLine() {
    try {
      Console::ReadLine("? ");
    } catch (const Console::RunEnded& ended) {
      return ended.exitStatus;
    }
    // A break gives 130, so -1 cannot be mistaken for the status it is compared with.
    return -1;
  }
  // Leaves no key waiting, so that one test can run it for several stop keys in turn.
  void ExpectBreakAfterTypedText(const Keys& stop);
  // Types the keys after a prompt on row 10 and returns the answer.
  std::string Answer(const Keys& keys) {
    Press(keys);
    Console::MoveCursor(10, 1);
    return Console::ReadLine("? ");
  }
};

TEST_F(LineInputTest, TypedAnswers) {
  // The control codes in the long case are those below 32 that have no edit, so they are typed
  // like letters. The bytes 0xB3 and 0xFF check that characters above 127 come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"ny\r", "ny"},
      {"  ny  \r", "ny"},
      {"n y\r", "n y"},
      {"\"n,y\"\r", "n,y"},
      {"\"n,y\r", "n,y"},
      {"\r", ""},
      {"   \r", ""},
      {"\x01\x04\x0f\x10\x11\x13\x16\x1a\r", "\x01\x04\x0f\x10\x11\x13\x16\x1a"},
      {"\xb3\xff\r", "\xb3\xff"},
  };
  for (const auto& [typed, answer] : cases) {
    Console::ClearScreen();
    EXPECT_EQ(Answer(Typed(typed)), answer) << "typed [" << typed << "]";
    // Enter is the last key of each script, so a key left over would mean that the line ended
    // early.
    EXPECT_EQ(device.KeysLeft(), 0u) << "typed [" << typed << "]";
  }
}

TEST_F(LineInputTest, PromptAndEchoLandWhereWrittenTextWould) {
  // Gives the attribute 1 * 16 + 14 = 0x1E.
  Console::SetColor(14, 1);
  device.Type("ny\r");
  Console::MoveCursor(6, 20);
  EXPECT_EQ(Console::ReadLine("Abbreviation"), "ny");
  EXPECT_EQ(TextAt(6, 20, 15), "Abbreviationny ") << "nothing is added after the prompt";
  // The twelve characters of the prompt take columns 20 to 31, so the echo stands in 32 and 33.
  // Column 34 was not written and keeps attribute 7.
  EXPECT_EQ(AttributeAt(6, 32), 0x1E) << "echo in the current colour";
  EXPECT_EQ(AttributeAt(6, 33), 0x1E);
  EXPECT_EQ(AttributeAt(6, 34), 7);
  EXPECT_EQ(RawCursor(), std::make_pair(7, 1));

  device.Type("ab\r");
  // Six columns are left on row 8 for a prompt of ten characters. Under the fit rule the whole
  // prompt would move to row 9; here it splits after "5" and the typed text follows the "9".
  Console::MoveCursor(8, 75);
  EXPECT_EQ(Console::ReadLine("0123456789"), "ab");
  EXPECT_EQ(TextAt(8, 75, 6), "012345") << "the prompt has no fit rule";
  EXPECT_EQ(TextAt(9, 1, 6), "6789ab");
}

TEST_F(LineInputTest, PromptEndingInColumn80StartsTheLineOnTheNextRow) {
  // There is no Enter, so the read stops after "x" with the line still open.
  device.Type("x");
  Console::MoveCursor(3, 71);
  EXPECT_THROW(Console::ReadLine("0123456789"), platform::KeyScriptEnded);
  EXPECT_EQ(TextAt(4, 1, 2), "x ");
  EXPECT_EQ(device.LastPresented().cursor_row, 4);
  EXPECT_EQ(device.LastPresented().cursor_column, 2);
}

// Enter leaves the cursor on row 11, which stays blank; the message stands on row 12 and the
// question on row 13. Each refusal thus moves the question three rows down: 10, 13, 16.
TEST_F(LineInputTest, RefusedLineIsAskedAgain) {
  device.Type("ny, ca\r\"ny\" x\rok\r");
  Console::MoveCursor(10, 1);
  EXPECT_EQ(Console::ReadLine("? "), "ok");
  EXPECT_EQ(TextAt(10, 1, 9), "? ny, ca ") << "the refused line stays";
  EXPECT_EQ(RowText(11), std::string(80, ' '));
  EXPECT_EQ(TextAt(12, 1, 16), "Redo from start ");
  EXPECT_EQ(TextAt(13, 1, 9), "? \"ny\" x ");
  EXPECT_EQ(TextAt(15, 1, 16), "Redo from start ");
  EXPECT_EQ(TextAt(16, 1, 5), "? ok ");
  EXPECT_EQ(RawCursor(), std::make_pair(17, 1));
}

TEST_F(LineInputTest, EditingKeys) {
  struct Case {
    const char* name;
    Keys keys;
    const char* answer;
  };
  // Some lines open with a double quote because the answer would otherwise lose its outer blanks;
  // an unclosed quote keeps them. Tab goes to the next multiple of 8 counted within the line, not
  // on the screen: after the three characters "\"ab" it enters five blanks, from position 1 seven.
  // Backspace at the start deletes the character under the cursor, so two of them leave "c" of
  // "abc". A word is a run of letters and digits, so Ctrl-B in "a-b9" stops at "b".
  const Case cases[] = {
      {"overwrite", Join({Typed("abc"), Ext(kLeft), Ext(kLeft), Typed("X\r")}), "aXc"},
      {"insert", Join({Typed("abc"), Ext(kLeft), Ext(kLeft), Ext(kIns), Typed("XY\r")}), "aXYbc"},
      {"Ctrl-R inserts", Join({Typed("abc"), Ext(kHome), Typed("\x12X\r")}), "Xabc"},
      {"Ins twice overwrites", Join({Typed("abc"), Ext(kHome), Ext(kIns), Ext(kIns), Typed("X\r")}),
       "Xbc"},
      {"Left ends insert mode",
       Join({Typed("abc"), Ext(kHome), Ext(kIns), Typed("X"), Ext(kLeft), Typed("Y\r")}), "Yabc"},
      {"Ctrl-J ends insert mode only", Join({Typed("abc"), Ext(kHome), Ext(kIns), Typed("\nX\r")}),
       "Xbc"},
      {"Backspace keeps insert mode", Join({Typed("abc"), Ext(kLeft), Ext(kIns), Typed("\bXY\r")}),
       "aXYc"},
      {"Backspace", Typed("abcd\b\r"), "abc"},
      {"Backspace inside", Join({Typed("abcd"), Ext(kLeft), Ext(kLeft), Typed("\bX\r")}), "aXd"},
      {"Backspace at the start", Join({Typed("abc"), Ext(kHome), Typed("\b\b\r")}), "c"},
      {"Del", Join({Typed("abc"), Ext(kHome), Ext(kDel), Typed("X\r")}), "Xc"},
      {"Del at the end", Join({Typed("abc"), Ext(kDel), Typed("\r")}), "abc"},
      {"Left stops at the start",
       Join({Typed("ab"), Ext(kLeft), Ext(kLeft), Ext(kLeft), Typed("X\r")}), "Xb"},
      {"Ctrl-] and Ctrl-\\", Typed("abc\x1d\x1d\x1cX\r"), "abX"},
      {"Right inside", Join({Typed("abc"), Ext(kHome), Ext(kRight), Typed("X\r")}), "aXc"},
      {"Right at the end enters a blank",
       Join({Typed("\"ab"), Ext(kRight), Ext(kRight), Typed("\r")}), "ab  "},
      {"Right at the end in insert mode", Join({Typed("ab"), Ext(kIns), Ext(kRight), Typed("c\r")}),
       "ab c"},
      {"Home and End", Join({Typed("abc"), Ext(kHome), Typed("X"), Ext(kEnd), Typed("Y\r")}),
       "XbcY"},
      {"Ctrl-K and Ctrl-N", Typed("abc\x0bX\x0eY\r"), "XbcY"},
      {"Ctrl-Left", Join({Typed("one two"), Ext(kCtrlLeft), Typed("X\r")}), "one Xwo"},
      {"Ctrl-Left twice", Join({Typed("one  two "), Ext(kCtrlLeft), Ext(kCtrlLeft), Typed("X\r")}),
       "Xne  two"},
      {"Ctrl-Left at the start", Join({Typed("ab"), Ext(kHome), Ext(kCtrlLeft), Typed("X\r")}),
       "Xb"},
      {"Ctrl-B", Typed("a-b9\x02X\r"), "a-X9"},
      {"Ctrl-Right", Join({Typed("one two"), Ext(kHome), Ext(kCtrlRight), Typed("X\r")}),
       "one Xwo"},
      {"Ctrl-Right skips punctuation",
       Join({Typed("a-.b c"), Ext(kHome), Ext(kCtrlRight), Typed("X\r")}), "a-.X c"},
      {"Ctrl-Right after the last word",
       Join({Typed("ab  "), Ext(kHome), Ext(kCtrlRight), Typed("X\r")}), "ab  X"},
      {"Ctrl-F", Typed("ab cd\x0b\x06\x06X\r"), "ab cdX"},
      {"Ctrl-End",
       Join({Typed("abcdef"), Ext(kLeft), Ext(kLeft), Ext(kLeft), Ext(kCtrlEnd), Typed("X\r")}),
       "abcX"},
      {"Ctrl-E", Join({Typed("abcdef"), Ext(kHome), Ext(kRight), Typed("\x05\r")}), "a"},
      {"Esc", Typed("abc\x1bX\r"), "X"},
      {"Ctrl-U", Join({Typed("abc"), Ext(kLeft), Typed("\x15X\r")}), "X"},
      {"Esc ends insert mode",
       Join({Typed("abc"), Ext(kIns), Typed("\x1bxyz"), Ext(kHome), Typed("Q\r")}), "Qyz"},
      {"Tab from 2", Typed("\"ab\tc\r"), "ab     c"},
      {"Tab from 8 enters 8 blanks", Typed("abcdefgh\tx\r"), "abcdefgh        x"},
      {"Tab overwrites", Join({Typed("abcdefghij"), Ext(kHome), Ext(kRight), Typed("\t\r")}),
       "a       ij"},
      {"Tab in insert mode", Join({Typed("abc"), Ext(kHome), Ext(kIns), Typed("\"\t\r")}),
       "       abc"},
      {"no-effect keys",
       Join({Typed("a"), Ext(kF1), Ext(kF10), Ext(kF11), Ext(kF12), Typed("\x14"), Typed("\n"),
             Typed("b\r")}),
       "ab"},
  };
  for (const Case& c : cases) {
    Console::ClearScreen();
    // The count runs on through the cases, so each is compared with the count before it.
    const int beeps = device.BeepCount();
    EXPECT_EQ(Answer(c.keys), c.answer) << c.name;
    // None of these keys may beep, not even where they have nothing to do, such as Left at the
    // start or Del at the end.
    EXPECT_EQ(device.BeepCount(), beeps) << c.name;
    EXPECT_EQ(device.KeysLeft(), 0u) << c.name;
  }
}

TEST_F(LineInputTest, EditsRedrawTheLineAndBlankWhatItNoLongerUses) {
  // The cursor stands on "b" when Del is pressed twice, so "b" and "c" go and "def" moves two
  // columns left. Columns 7 and 8, where "e" and "f" stood, must become blank.
  Press(Join({Typed("abcdef"), Ext(kHome), Ext(kRight), Ext(kDel), Ext(kDel)}));
  Console::MoveCursor(10, 1);
  EXPECT_THROW(Console::ReadLine("? "), platform::KeyScriptEnded);
  EXPECT_EQ(TextAt(10, 1, 8), "? adef  ");
  // Two columns of prompt and one character before the cursor put it in column 4.
  EXPECT_EQ(device.LastPresented().cursor_column, 4);
}

TEST_F(LineInputTest, BeepKeysChangeNothing) {
  // The final "c" is a string of its own because a hex escape takes in every hex digit after it:
  // "\x1fc" would be read as one character.
  Press(Join({Typed("ab"), Ext(kUp), Ext(kDown), Ext(kPgUp), Ext(kAltA),
              Ext(kCtrlSpace),  // Ctrl-@
              Typed("\x07\x0c\x1e\x1f"), Typed("c\r")}));
  Console::MoveCursor(10, 1);
  EXPECT_EQ(Console::ReadLine("? "), "abc");
  // Five extended keys and four control characters, one beep for each.
  EXPECT_EQ(device.BeepCount(), 9);
  EXPECT_EQ(TextAt(10, 1, 6), "? abc ");
}

TEST_F(LineInputTest, LineHoldsAtMost255Characters) {
  // The 256th "a" is refused with a beep, yet Enter still ends the full line.
  EXPECT_EQ(Answer(Typed(std::string(256, 'a') + "\r")), std::string(255, 'a'));
  EXPECT_EQ(device.BeepCount(), 1);

  Console::ClearScreen();
  // "b" overwrites and needs no room. "c" in insert mode, Right at the end and Tab would each make
  // the line longer than 255 and are refused.
  const Keys keys = Join({Typed(std::string(255, 'a')), Ext(kHome), Typed("b"), Ext(kIns),
                          Typed("c"), Ext(kEnd), Ext(kRight), Typed("\t\r")});
  EXPECT_EQ(Answer(keys), "b" + std::string(254, 'a')) << "overwriting a full line is allowed";
  // Includes the beep of the first line above: 1 + 3.
  EXPECT_EQ(device.BeepCount(), 4) << "insert, Right at the end and Tab each beep";
}

TEST_F(LineInputTest, TabStopsAtTheLimit) {
  // The quote and 249 letters make 250 characters. The next tab stop is 256, six blanks on, but
  // only five fit. They are entered before the beep, and "b" then finds the line full.
  EXPECT_EQ(Answer(Typed("\"" + std::string(249, 'a') + "\tb\r")), std::string(249, 'a') + "     ");
  EXPECT_EQ(device.BeepCount(), 2) << "once for the tab, once for b";
}

TEST_F(LineInputTest, LineWrapsPastColumn80AndBackspaceFollowsIt) {
  Press(Typed("0123456789"));
  // The prompt takes columns 73 and 74 and six digits fill the row up to 80, so the last four
  // stand on row 6 with the cursor after them.
  Console::MoveCursor(5, 73);
  EXPECT_THROW(Console::ReadLine("? "), platform::KeyScriptEnded);
  EXPECT_EQ(TextAt(5, 73, 8), "? 012345");
  EXPECT_EQ(TextAt(6, 1, 5), "6789 ");
  EXPECT_EQ(device.LastPresented().cursor_row, 6);
  EXPECT_EQ(device.LastPresented().cursor_column, 5);

  Console::MoveCursor(5, 73);
  // Five Backspaces take the line back from row 6 to "01234" on row 5, and "X" fills column 80.
  // The two Lefts put the cursor on "4", so Enter is pressed from within row 5.
  Press(Join({Typed("0123456789\b\b\b\b\bX"), Ext(kLeft), Ext(kLeft), Typed("\r")}));
  EXPECT_EQ(Console::ReadLine("? "), "01234X");
  EXPECT_EQ(TextAt(5, 73, 8), "? 01234X");
  EXPECT_EQ(TextAt(6, 1, 5), "     ") << "the wrapped part is blanked";
  EXPECT_EQ(RawCursor(), std::make_pair(6, 1)) << "the line end comes from row 5";
}

TEST_F(LineInputTest, EnterMakesTheLineEndFromTheCursorsRow) {
  // With an empty prompt, 80 letters fill row 10 and five stand on row 11. Home brings the cursor
  // back to row 10, so the line end lands on row 11, on top of text that is not cleared.
  Press(Join({Typed(std::string(85, 'q')), Ext(kHome), Typed("\r")}));
  Console::MoveCursor(10, 1);
  EXPECT_EQ(Console::ReadLine(""), std::string(85, 'q'));
  EXPECT_EQ(RawCursor(), std::make_pair(11, 1));
  EXPECT_EQ(TextAt(11, 1, 6), "qqqqq ");
}

// Every control code's glyph that came as text: none acts as its key (the
// heart is no Ctrl-C, the note no Enter); each is typed, shown as its glyph,
// even in column 80, and is part of the answer.
TEST_F(LineInputTest, ControlCodeGlyphsThatCameAsTextAreTyped) {
  std::string glyphs;
  // Code 0 is left out because character 0 marks an extended key.
  for (int code = 1; code < 0x20; ++code) glyphs += static_cast<char>(code);
  glyphs += '\x7f';
  for (const char c : glyphs)
    device.PressKey(platform::TextCharacterKey(static_cast<std::uint8_t>(c)));
  // This Enter is a real key, unlike code 13 among the glyphs, and so it ends the line.
  Press(Typed("\r"));
  Console::MoveCursor(10, 1);
  // The line starts with code 1 and ends with 127, so the answer's trimming finds no tab, line
  // feed or blank at either end.
  EXPECT_EQ(Console::ReadLine("? "), glyphs);
  EXPECT_EQ(RowText(10), "? " + glyphs + std::string(80 - 2 - glyphs.size(), ' '));
  EXPECT_EQ(device.BeepCount(), 0);

  for (const char c : glyphs) {
    SCOPED_TRACE(testing::Message()
                 << "glyph " << int{static_cast<unsigned char>(c)} << " in column 80");
    Console::ClearScreen();
    // Prompt and letters take 79 columns, which leaves column 80 for the glyph.
    Press(Typed(std::string(77, 'q')));
    device.PressKey(platform::TextCharacterKey(static_cast<std::uint8_t>(c)));
    // On row 24 a line end would scroll, so a glyph that acted as its control code or wrapped too
    // early would show in the row and cursor checks.
    Console::MoveCursor(24, 1);
    EXPECT_THROW(Console::ReadLine("? "), platform::KeyScriptEnded);
    EXPECT_EQ(RowText(24), "? " + std::string(77, 'q') + c);
    EXPECT_EQ(device.LastPresented().cursor_row, 24);
    EXPECT_EQ(device.LastPresented().cursor_column, 81);
    EXPECT_EQ(device.BeepCount(), 0);
  }
}

TEST_F(LineInputTest, LineFillingItsRowLeavesTheCursorPastTheLastColumn) {
  FillRowsWithLetters();
  // Two columns of prompt and 78 letters fill the row exactly. Column 81 is the pending state in
  // which the line end has not been made yet.
  Press(Typed(std::string(78, 'q')));
  Console::MoveCursor(24, 1);
  EXPECT_THROW(Console::ReadLine("? "), platform::KeyScriptEnded);
  EXPECT_EQ(RowText(1), std::string(80, 'A')) << "nothing scrolls before a character needs it";
  EXPECT_EQ(device.LastPresented().cursor_row, 24);
  EXPECT_EQ(device.LastPresented().cursor_column, 81);

  Console::MoveCursor(24, 1);
  Press(Typed(std::string(78, 'q') + "\r"));
  EXPECT_EQ(Console::ReadLine("? "), std::string(78, 'q'));
  EXPECT_EQ(RowText(1), std::string(80, 'B')) << "Enter's line end scrolls once";
  EXPECT_EQ(RawCursor(), std::make_pair(24, 1));
}

TEST_F(LineInputTest, LineScrollsAtRow24WhileTyped) {
  FillRowsWithLetters();
  Press(Typed("abcdefghijkl"));
  // Nine letters fit in columns 72 to 80. The "j" needs a new row, so the screen scrolls, the
  // start of the line moves up to row 23, and "jkl" stands on row 24. Row 25 lies outside the
  // scrolling area and keeps its "Y"s.
  Console::MoveCursor(24, 70);
  EXPECT_THROW(Console::ReadLine("> "), platform::KeyScriptEnded);
  EXPECT_EQ(RowText(1), std::string(80, 'B')) << "one scroll";
  EXPECT_EQ(TextAt(23, 70, 11), "> abcdefghi");
  EXPECT_EQ(RowText(24), "jkl" + std::string(77, ' '));
  EXPECT_EQ(RowText(25), std::string(80, 'Y'));

  // Editing across the wrap, and growing into the row again, scrolls no more.
  FillRowsWithLetters();
  // Four Backspaces bring the line back to eight letters on row 23, and "XYZW" wraps it again.
  // Home and "Q" then have to find the start on row 23, where the scroll moved it, not on row 24.
  Press(Join({Typed("abcdefghijkl\b\b\b\bXYZW"), Ext(kHome), Typed("Q\r")}));
  Console::MoveCursor(24, 70);
  EXPECT_EQ(Console::ReadLine("> "), "QbcdefghXYZW");
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(TextAt(23, 70, 11), "> QbcdefghX");
  EXPECT_EQ(RowText(24), "YZW" + std::string(77, ' '));
  EXPECT_EQ(RawCursor(), std::make_pair(24, 1)) << "Enter's line end comes from row 23";
}

TEST_F(LineInputTest, LineStartingOnRow25ContinuesOnRow24) {
  FillRowsWithLetters();
  Press(Typed("abcdefghijkl"));
  // A line end from row 25 scrolls rows 1 to 24 and goes to row 24, so the line goes on above its
  // own start. The start does not move, as row 25 never scrolls.
  Console::MoveCursor(25, 70);
  EXPECT_THROW(Console::ReadLine("> "), platform::KeyScriptEnded);
  EXPECT_EQ(TextAt(25, 70, 11), "> abcdefghi");
  EXPECT_EQ(RowText(24), "jkl" + std::string(77, ' '));
  EXPECT_EQ(RowText(1), std::string(80, 'B'));

  FillRowsWithLetters();
  // Nine letters end row 25, 80 fill one row and five begin another, so typing scrolls twice. End
  // goes back to the last part, and Enter there scrolls a third time, which puts the full row on
  // row 22.
  Press(
      Join({Typed(std::string(9 + 80 + 5, 'q')), Ext(kHome), Typed("X"), Ext(kEnd), Typed("\r")}));
  Console::MoveCursor(25, 70);
  EXPECT_EQ(Console::ReadLine("> "), "X" + std::string(93, 'q'));
  EXPECT_EQ(TextAt(25, 72, 2), "Xq");
  EXPECT_EQ(RowText(22), std::string(80, 'q'));
  EXPECT_EQ(TextAt(23, 1, 6), "qqqqq ");
  EXPECT_EQ(RowText(1), std::string(80, 'D')) << "two scrolls while typed, one for Enter";
}

TEST_F(LineInputTest, CursorIsShownWhileTypedAndHiddenAfter) {
  Press(Join({Typed("ab"), Ext(kIns)}));
  Console::MoveCursor(10, 1);
  EXPECT_THROW(Console::ReadLine("? "), platform::KeyScriptEnded);
  EXPECT_TRUE(device.LastPresented().cursor_visible);
  // The half block shows that insert mode is on. It is checked in the last presented frame,
  // because by now the console's own screen has been set back.
  EXPECT_EQ(device.LastPresented().cursor_shape, platform::CursorShape::kHalfBlock);
  EXPECT_EQ(device.LastPresented().cursor_column, 5);
  // The cursor is hidden and its shape restored even though the read was left by an exception.
  EXPECT_FALSE(Console::Screen().cursor_visible);
  EXPECT_EQ(Console::Screen().cursor_shape, platform::CursorShape::kUnderline);

  Press(Join({Ext(kIns), Typed("\r")}));
  Console::MoveCursor(12, 1);
  EXPECT_EQ(Console::ReadLine("? "), "");
  EXPECT_FALSE(Console::Screen().cursor_visible);
  EXPECT_EQ(Console::Screen().cursor_shape, platform::CursorShape::kUnderline);
}

TEST_F(LineInputTest, InsertModeIsOffAtTheStartOfEveryLine) {
  // The first line becomes "ny, caab" and is refused for its comma while insert mode is on. Had
  // the mode lasted, the second answer would be "Xabc" instead of "Xbc".
  Press(Join({Typed("ab"), Ext(kHome), Ext(kIns), Typed("ny, ca\r"), Typed("abc"), Ext(kHome),
              Typed("X\r")}));
  Console::MoveCursor(10, 1);
  EXPECT_EQ(Console::ReadLine("? "), "Xbc");
}

// Types "abc", moves left twice, presses `stop` and then more keys.
void LineInputTest::ExpectBreakAfterTypedText(const Keys& stop) {
  // The two Lefts leave the cursor on "b", so "*Break*" shows that it goes after the whole text
  // rather than at the cursor, where it would cover "bc".
  Press(Join({Typed("abc"), Ext(kLeft), Ext(kLeft), stop, Typed("more")}));
  Console::MoveCursor(10, 1);
  EXPECT_EQ(EndStatusOfReadLine(), 130);
  EXPECT_EQ(TextAt(10, 1, 13), "? abc*Break* ");
  EXPECT_FALSE(Console::Screen().cursor_visible);
  // The four keys of "more" are still waiting, so the break took nothing after itself. They are
  // then read away, or the next stop key's line would begin with them.
  EXPECT_EQ(device.KeysLeft(), 4u);
  while (device.KeysLeft() > 0) Console::ReadKey();
}

TEST_F(LineInputTest, CtrlCAndCtrlBreakEndTheRunAfterTheTypedText) {
  const std::pair<const char*, Keys> cases[] = {
      {"Ctrl-C", {{3, 0}}},
      {"Ctrl-Break", Ext(kCtrlBreak)},
  };
  for (const auto& [name, stop] : cases) {
    SCOPED_TRACE(name);
    // Each round checks the same row 10, so the text of the one before has to go.
    Console::ClearScreen();
    ExpectBreakAfterTypedText(stop);
  }
}

TEST_F(LineInputTest, BreakAfterALineFillingItsRowGoesOnTheNextRow) {
  // The line fills row 10 and leaves the cursor past column 80, so "*Break*" starts in column 1 of
  // row 11 with no empty row between.
  Press(Typed(std::string(78, 'q') + "\x03"));
  Console::MoveCursor(10, 1);
  EXPECT_THROW(Console::ReadLine("? "), Console::RunEnded);
  EXPECT_EQ(TextAt(11, 1, 8), "*Break* ");
}

}  // namespace
