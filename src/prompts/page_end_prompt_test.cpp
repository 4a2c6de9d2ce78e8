// SPDX-License-Identifier: MIT
#include "prompts/page_end_prompt.h"

#include <gtest/gtest.h>

#include "screen/get_key.h"
#include "test_support/printing_fixture.h"

namespace {

// Runs the page-end prompts on a simulated console, keyboard and printer and checks what they
// leave behind. The first suite stops the prompt at each wait for a key to look at the screen,
// once per form of the prompt. The second feeds whole key sequences and checks the key left in
// LastKey and whether the printer was used.
constexpr int kReverse = 112;
const std::string kQuestion = " Print this screen (Y/N)? ";
const std::string kLongContinue = "Press <Return> to continue, <ESC> to Quit";
const std::string kShortContinue = "Press <Return> to continue";

struct FormCase {
  std::string name;
  std::int16_t short_prompt;
  int question_row;
  int continue_row;
  int continue_column;
  std::string continue_text;
  // The long form ends with a line end, so the cursor goes to row 24, column 1. The short form has
  // none and stops after its text: 27 + 26 = 53.
  std::pair<int, int> cursor_at_continue;
  friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
};

class PageEndFormTest : public PrintingTest, public testing::WithParamInterface<FormCase> {
 protected:
  static std::pair<int, int> Focus() {
    return {Console::Screen().focus_row, Console::Screen().focus_column};
  }
  // A page with every row lettered, so that what the prompts write shows.
  void StartPage() {
    FillRowsWithLetters();
    ShortPrompt = GetParam().short_prompt;
  }
};

TEST_P(PageEndFormTest, AsksToPrintThenToGoOnThenBlanksTheWorkArea) {
  const FormCase& form = GetParam();

  StartPage();
  // With no keys queued the run breaks off at the first wait, leaving the print question on the
  // screen to be checked.
  EXPECT_FALSE(RunUntilKeysRunOut(PageEndPrompt));
  EXPECT_EQ(TextAt(form.question_row, 27, 26), kQuestion);
  // 112 is 7 * 16 + 0: colour 0 on background 7.
  EXPECT_TRUE(SpanHasAttribute(form.question_row, 27, 26, kReverse));
  EXPECT_EQ(Focus(), std::make_pair(form.question_row, 28)) << "on the P after the blank";

  // Each stage starts from a fresh lettered page, because the run before was broken off halfway.
  StartPage();
  Keys("n");
  EXPECT_FALSE(RunUntilKeysRunOut(PageEndPrompt));
  const int length = static_cast<int>(form.continue_text.size());
  // The whole row is compared, so a letter of the page or a piece of the question left beside the
  // text would fail. Columns count from 1, string positions from 0.
  std::string continue_row(80, ' ');
  continue_row.replace(static_cast<std::size_t>(form.continue_column - 1),
                       form.continue_text.size(), form.continue_text);
  EXPECT_EQ(RowText(form.continue_row), continue_row) << "the question's row was blanked first";
  EXPECT_TRUE(SpanHasAttribute(form.continue_row, form.continue_column, length, 14));
  EXPECT_EQ(RawCursor(), form.cursor_at_continue);
  EXPECT_EQ(Focus(), std::make_pair(form.continue_row, form.continue_column));

  StartPage();
  // Num Lock is on so that one indicator shows and the other stays blank in the check of row 25.
  device.SetKeyboardStatus(platform::kNumLockBit);
  Keys("n\r");
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  EXPECT_EQ(LastKey, 13);
  EXPECT_EQ(ShortPrompt, 0);
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(RowText(row), std::string(80, static_cast<char>('A' + row - 1))) << "row " << row;
  }
  for (int row = 5; row <= 24; ++row) EXPECT_TRUE(RowIsBlank(row)) << "row " << row;
  // Row 25 is lettered Y and lies outside the blanked area. Only columns 69-73 (CAP, off) and
  // 75-79 (NUM, on) are overwritten, so Y remains in 68, 74 and 80.
  EXPECT_EQ(TextAt(25, 68, 13), "Y     Y NUM Y") << "indicators as last drawn";
  EXPECT_EQ(Console::CurrentAttribute(), 7);
  EXPECT_EQ(RawCursor(), std::make_pair(5, 1));
  EXPECT_FALSE(Console::Screen().cursor_visible);
  EXPECT_EQ(Focus(), std::make_pair(0, 0)) << "the next page names its own";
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

class PageEndAnswerTest : public PrintingTest, public testing::WithParamInterface<AnswerCase> {};

// The first key answers the print question and the last accepted one the continue prompt.
TEST_P(PageEndAnswerTest, OnlyYPrintsAndTheContinueKeyIsLeftInLastKey) {
  const AnswerCase& c = GetParam();
  Keys(c.keys);
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  EXPECT_EQ(LastKey, c.last_key);
  // Shows that the prompt took every key, including those it ignores.
  EXPECT_EQ(device.KeysLeft(), 0u);
  if (c.printed) {
    EXPECT_EQ(printer.StatusTests(), 1);
    // 25 rows of 82 bytes: 80 characters, then carriage return and line feed.
    EXPECT_EQ(printer.Delivered(platform::VirtualPrinter::Path::kCharacter).size(), 25u * 82);
    EXPECT_EQ(printer.EndJobs(), 1);
  } else {
    EXPECT_EQ(printer.StatusTests(), 0) << "a declined offer never tests the printer";
    EXPECT_TRUE(printer.Bytes().empty());
    EXPECT_EQ(printer.EndJobs(), 0);
  }
}

// Escape at the print question only means no, so that case still needs Enter and ends with 13. A
// lower-case y is recorded as 89, the code of "Y".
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
