/*
 * Runs GetKey and PageEndPrompt on scripted keys and checks what they leave on the screen, at the
 * printer and in LastKey and ShortPrompt. The key script decides how far a run gets:
 * RunUntilKeysRunOut gives true if the routine returned and false if it was still waiting, so a
 * short script stops it in mid-prompt for a look at the screen. GetKey is tested by itself first,
 * then the two questions of PageEndPrompt in both forms, then the answers that do and don't start
 * the print job.
 */
#include "shell/key_prompt.h"

#include <gtest/gtest.h>

#include "shell/shell_fixture.h"

namespace {

constexpr int kReverse = 112;
const std::string kQuestion = " Print this screen (Y/N)? ";
const std::string kLongContinue = "Press <Return> to continue, <ESC> to Quit";
const std::string kShortContinue = "Press <Return> to continue";

using KeyPromptTest = ShellTest;

struct GetKeyCase {
  std::string name;
  std::string keys;
  std::int16_t last_key;
  friend void PrintTo(const GetKeyCase& c, std::ostream* os) { *os << c.name; }
};

class GetKeyTest : public ShellTest, public testing::WithParamInterface<GetKeyCase> {};

// The accepted key comes last in the script, behind keys that must all be skipped. An empty script
// afterwards shows that none of them ended the wait early.
TEST_P(GetKeyTest, AcceptsOnlyItsFiveKeysInEitherCase) {
  FillRowsWithLetters();
  Console::SetColor(14, 1);
  Console::MoveCursor(10, 10, 1);
  // Ignored first: digits, a blank, other letters, Up, F1, Ctrl-Break.
  Keys("7 xa" + kUpKey + kF1Key + kCtrlBreakKey + GetParam().keys);
  ASSERT_TRUE(RunUntilKeysRunOut(GetKey));
  EXPECT_EQ(LastKey, GetParam().last_key);
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(device.BeepCount(), 0) << "ignored keys make no sound";
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(RowText(row), std::string(80, static_cast<char>('A' + row - 1)))
        << "nothing echoed on row " << row;
  }
  EXPECT_FALSE(Console::Screen().cursor_visible);
  EXPECT_EQ(Console::CurrentAttribute(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GetKeyTest,
    testing::Values(GetKeyCase{"Enter", "\r", 13}, GetKeyCase{"Escape", "\x1b", 27},
                    GetKeyCase{"UpperY", "Y", 89}, GetKeyCase{"LowerY", "y", 89},
                    GetKeyCase{"UpperN", "N", 78}, GetKeyCase{"LowerN", "n", 78},
                    GetKeyCase{"UpperQ", "Q", 81}, GetKeyCase{"LowerQ", "q", 81}),
    CaseName());

TEST_F(KeyPromptTest, GetKeyKeepsWaitingWithLastKeyZero) {
  // Starts from 13, as if Enter had just been accepted, so the 0 afterwards is GetKey's own.
  LastKey = 13;
  Keys("abc" + kDownKey);
  EXPECT_FALSE(RunUntilKeysRunOut(GetKey));
  EXPECT_EQ(LastKey, 0);
}

TEST_F(KeyPromptTest, GetKeyRedrawsTheIndicatorsBeforeEveryWait) {
  Keys("x");
  device.Pause(100);
  Keys("z");
  device.Pause(100);
  Keys("\r");
  // Caps Lock goes on after x and Num Lock joins it after z, so the frames differ only if the
  // indicators are redrawn for each wait.
  recorder.ChangeStatusAfterKey(platform::kCapsLockBit);
  recorder.ChangeStatusAfterKey(platform::kCapsLockBit | platform::kNumLockBit);
  ASSERT_TRUE(RunUntilKeysRunOut(GetKey));
  const auto& frames = recorder.Frames();
  ASSERT_EQ(frames.size(), 2u) << "one frame for each wait";
  EXPECT_EQ(FrameText(frames[0].screen, 25, 69, 11), " CAP       ");
  EXPECT_EQ(FrameText(frames[1].screen, 25, 69, 11), " CAP   NUM ");
}

struct FormCase {
  std::string name;
  std::int16_t short_prompt;
  int question_row;
  int continue_row;
  int continue_column;
  std::string continue_text;
  // Row and column while waiting for the second key: the long form has ended its line, the short
  // form has not.
  std::pair<int, int> cursor_at_continue;
  friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
};

class PageEndFormTest : public ShellTest, public testing::WithParamInterface<FormCase> {
 protected:
  // A page with every row lettered, so that what the prompts write shows.
  void StartPage() {
    FillRowsWithLetters();
    ShortPrompt = GetParam().short_prompt;
  }
};

// StartPage comes before every run because an unfinished one leaves its prompt on the page, and
// only a run to the end sets ShortPrompt back to 0.
TEST_P(PageEndFormTest, AsksToPrintThenToGoOnThenBlanksTheWorkArea) {
  const FormCase& form = GetParam();

  StartPage();
  EXPECT_FALSE(RunUntilKeysRunOut(PageEndPrompt));
  EXPECT_EQ(TextAt(form.question_row, 27, 26), kQuestion);
  EXPECT_TRUE(SpanHasAttribute(form.question_row, 27, 26, kReverse));

  StartPage();
  Keys("n");
  EXPECT_FALSE(RunUntilKeysRunOut(PageEndPrompt));
  const int length = static_cast<int>(form.continue_text.size());
  // Everything else in the row must be blank, so no letter of the page and no part of the question
  // may remain.
  std::string continue_row(80, ' ');
  continue_row.replace(static_cast<std::size_t>(form.continue_column - 1),
                       form.continue_text.size(), form.continue_text);
  EXPECT_EQ(RowText(form.continue_row), continue_row) << "the question's row was blanked first";
  // 14 is HighlightColor, set anew after the question because GetKey leaves 7 on 0.
  EXPECT_TRUE(SpanHasAttribute(form.continue_row, form.continue_column, length, 14));
  EXPECT_EQ(RawCursor(), form.cursor_at_continue);

  StartPage();
  device.SetKeyboardStatus(platform::kNumLockBit);
  Keys("n\r");
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  EXPECT_EQ(LastKey, 13);
  EXPECT_EQ(ShortPrompt, 0);
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(RowText(row), std::string(80, static_cast<char>('A' + row - 1))) << "row " << row;
  }
  for (int row = 5; row <= 24; ++row) EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
  // The Y at columns 68, 74 and 80 belongs to the lettered row; only 69-73 and 75-79 are drawn
  // over.
  EXPECT_EQ(TextAt(25, 68, 13), "Y     Y NUM Y") << "indicators as last drawn";
  EXPECT_EQ(Console::CurrentAttribute(), 7);
  EXPECT_EQ(RawCursor(), std::make_pair(5, 1));
  EXPECT_FALSE(Console::Screen().cursor_visible);
  EXPECT_EQ(printer.StatusTests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PageEndFormTest,
    testing::Values(FormCase{"Long", 0, 23, 23, 20, kLongContinue, {24, 1}},
                    FormCase{"Short", kShortPromptForm, 24, 24, 27, kShortContinue, {24, 53}},
                    FormCase{"AnyValueAboveZeroIsShort", 1, 24, 24, 27, kShortContinue, {24, 53}}),
    CaseName());

struct AnswerCase {
  std::string name;
  std::string keys;
  std::int16_t last_key;
  bool printed;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class PageEndAnswerTest : public ShellTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(PageEndAnswerTest, OnlyYPrintsAndTheContinueKeyIsLeftInLastKey) {
  const AnswerCase& c = GetParam();
  Keys(c.keys);
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  EXPECT_EQ(LastKey, c.last_key);
  // A leftover key would mean that one of the two waits was skipped.
  EXPECT_EQ(device.KeysLeft(), 0u);
  if (c.printed) {
    EXPECT_EQ(printer.StatusTests(), 1);
    EXPECT_EQ(printer.Delivered(platform::VirtualPrinter::Path::kCharacter).size(), 25u * 82);
    EXPECT_EQ(printer.EndJobs(), 1);
  } else {
    EXPECT_EQ(printer.StatusTests(), 0) << "a declined offer never tests the printer";
    EXPECT_TRUE(printer.Bytes().empty());
    EXPECT_EQ(printer.EndJobs(), 0);
  }
}

// Enter, Escape and Q count as no to the print question, and the prompt goes on to its second
// wait. Y as the second key is a plain continue: 89 in LastKey, nothing printed.
INSTANTIATE_TEST_SUITE_P(
    Answers, PageEndAnswerTest,
    testing::Values(AnswerCase{"UpperN", "N\r", 13, false}, AnswerCase{"LowerN", "n\r", 13, false},
                    AnswerCase{"Q", "q\r", 13, false}, AnswerCase{"Enter", "\r\r", 13, false},
                    AnswerCase{"EscapeOnlyDeclines", "\x1b\r", 13, false},
                    AnswerCase{"EscapeLeaves", "n\x1b", 27, false},
                    AnswerCase{"QContinues", "nQ", 81, false},
                    AnswerCase{"YContinues", "ny", 89, false},
                    AnswerCase{"IgnoredKeysAtContinue", "n5 " + kUpKey + "\r", 13, false},
                    AnswerCase{"UpperY", "Y\r", 13, true}, AnswerCase{"LowerY", "y\r", 13, true}),
    CaseName());

}  // namespace
