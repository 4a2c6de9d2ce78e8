// SPDX-License-Identifier: MIT
#include "prompts/page_end_prompt.h"

#include <string_view>

#include "console/console.h"
#include "printing/print_job.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"

namespace {

// Asks the two questions at the foot of a page on one shared row, 24 when ShortPrompt is above 0
// and 23 otherwise. The print question is blanked before its answer is acted on, so it is off the
// screen when the print job runs. Both answers arrive in LastKey, the second replacing the first.
constexpr std::int16_t kLongFormRow = 23;
constexpr std::int16_t kShortFormRow = 24;
constexpr std::int16_t kQuestionColumn = 27;
constexpr std::string_view kQuestion = " Print this screen (Y/N)? ";
// The question's first letter, after its blank.
constexpr auto kQuestionFocusColumn =
    static_cast<std::int16_t>(kQuestionColumn + kQuestion.find_first_not_of(' '));
constexpr std::int16_t kYes = 'Y';

}  // namespace

std::int16_t ShortPrompt;

void ResetPageEndPrompt() {
  ShortPrompt = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetPageEndPrompt(), true);
}  // namespace

void PrintOffer() {
  PrinterTries = 0;
  const std::int16_t row = ShortPrompt > 0 ? kShortFormRow : kLongFormRow;
  // Not used for writing the question: it tells ClearLine below which row to blank.
  CenterRow = row;
  Console::SetColor(0, 7);
  Console::MoveCursor(row, kQuestionColumn);
  Console::WriteText(kQuestion);
  Console::SetFocus(row, kQuestionFocusColumn);
  Console::SetColor(7, 0);
  GetKey();
  ClearLine();
  if (LastKey != kYes) return;
  PrintScreenJob();
}

void PageEndPrompt() {
  PrintOffer();
  Console::SetColor(HighlightColor, 0);
  CenterText = "Press <Return> to continue";
  if (ShortPrompt > 0) {
    // With CenterRow at 0 this only works out the column: 26 characters give 40 - 13 = 27. The
    // text is then written without a line end.
    CenterLine();
    Console::MoveCursor(kShortFormRow, CenterColumn);
    Console::WriteText(CenterText);
    Console::SetFocus(kShortFormRow, CenterColumn);
  } else {
    CenterRow = kLongFormRow;
    CenterText += ", <ESC> to Quit";
    CenterLine();
    Console::SetFocus(kLongFormRow, CenterColumn);
  }
  GetKey();
  ClearWorkArea();
  // The short form lasts for one page, so a caller sets it again before each.
  ShortPrompt = 0;
}
