// SPDX-License-Identifier: MIT
#include "printing/print_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "prompts/page_end_prompt.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"
#include "test_support/printing_fixture.h"
#include "test_support/program_facts.h"

namespace {

using Path = platform::VirtualPrinter::Path;

// Both messages are 33 characters long, and FramesWith reads 33 cells of row 23 from column 21. A
// wording of another length has to change that width too, and the attribute and blank-row checks
// that count on columns 21 to 53.
const std::string kMessage = "Turn Printer ON! (Press <Return>)";
const std::string kFailedMessage = "Printing failed! (Press <Return>)";
const std::string kLineEnd = "\r\n";

// What the trailer sends for the credit texts the program is built with.
const std::string kTrailer = program_facts::PrintTrailer();

// The scenarios here share one path: DrawPage fills the screen, the printer is told how to behave,
// keys are scripted, and PageEndPrompt runs the job. The result is then read back from the
// printer's record, the program's variables and the recorded frames. DrawPage and ExpectedCopy
// describe the same page and have to change together. The last tests skip the prompt and call the
// job's routines directly.
class PrintJobTest : public PrintingTest {
 protected:
  // A page as a display leaves it: the title box, a line of the page and the
  // indicators with both locks on.
  void DrawPage() {
    Console::SetColor(7, 0);
    Console::ClearScreen();
    const std::int16_t top = 1, left = 1, bottom = 4, right = 79, style = 1;
    Console::DrawBox(top, left, bottom, right, style, HighlightColor);
    Console::SetColor(15, 0);
    Console::MoveCursor(2, 10);
    Console::WriteText("TITLE");
    // Back to 7 because the job draws its plain frame in the current colour, and
    // ThePlainFrameStaysOnTheScreenAfterTheJob expects attribute 7 there.
    Console::SetColor(7, 0);
    Console::MoveCursor(10, 5);
    Console::WriteText("page line");
    device.SetKeyboardStatus(platform::kCapsLockBit | platform::kNumLockBit);
    ShowStatusLine();
  }

  // The 25 rows the copy of that page sends, each with its line end.
  static std::string ExpectedCopy() {
    // The frame spans columns 1 to 79: two corners with 79 - 1 - 1 = 77 dashes between them. The
    // closing space is the untouched column 80.
    const std::string edge = "*" + std::string(77, '-') + "* ";
    std::string copy;
    for (int row = 1; row <= 25; ++row) {
      std::string line(80, ' ');
      if (row == 1 || row == 4) line = edge;
      // String indices count from 0 and screen columns from 1, so 0 and 78 are columns 1 and 79.
      // In the same way, TITLE at column 10 goes in at index 9.
      if (row == 2 || row == 3) line[0] = line[78] = '|';
      if (row == 2) line.replace(9, 5, "TITLE");
      if (row == 10) line.replace(4, 9, "page line");
      if (row == 25) line.replace(68, 11, " CAP   NUM ");
      copy += line + kLineEnd;
    }
    return copy;
  }

  // Keys a moment apart, so that each is waited for and its wait shows.
  void TypeWithPauses(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      device.Pause(100);
      Keys(key);
    }
  }

  int FramesShowingTheMessage() const { return FramesShowing(kMessage); }

  // The frames presented since the `first` with `message` at the message's
  // place on row 23.
  std::vector<platform::TextScreen> FramesWith(const std::string& message,
                                               std::size_t first = 0) const {
    std::vector<platform::TextScreen> frames;
    for (std::size_t i = first; i < recorder.Frames().size(); ++i) {
      const platform::TextScreen& screen = recorder.Frames()[i].screen;
      // Column 21 is where the job places either message, and also where it sets the focus.
      if (test_support::ScreenText(screen, 23, 21, 33) == message) frames.push_back(screen);
    }
    return frames;
  }
  int FramesShowing(const std::string& message, std::size_t first = 0) const {
    return static_cast<int>(FramesWith(message, first).size());
  }
};

// The first status test fails and shows the message, the second "\r" answers it, and the second
// status test finds the printer ready. That leaves one Enter for the continue prompt. PrinterTries
// still reads 1 afterwards, since a successful test does not clear it.
TEST_F(PrintJobTest, PrinterOffThenOnGivesOneMessageThenTheWholeJob) {
  DrawPage();
  printer.SetNotReadyFor(1);
  TypeWithPauses({"y", "\r", "\r"});  // print, the message, continue
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));

  EXPECT_EQ(printer.StatusTests(), 2);
  EXPECT_EQ(FramesShowingTheMessage(), 1);
  EXPECT_EQ(PrinterTries, 1);
  EXPECT_EQ(PrinterName, "LPT1:");
  EXPECT_EQ(PrinterNumber, 1);
  EXPECT_TRUE(device.Tones().empty()) << "a failed test makes no tone: nothing was requested";

  const std::string copy = ExpectedCopy();
  EXPECT_EQ(printer.Delivered(Path::kText), "\r\n\r\n" + kTrailer);
  EXPECT_EQ(printer.Delivered(Path::kCharacter), copy);
  // The printer keeps one record for both paths, so this comparison shows how text and characters
  // interleave, which the two checks per path cannot.
  EXPECT_EQ(printer.Delivered(), "\r\n\r\n" + copy + kTrailer) << "in this order";
  EXPECT_EQ(printer.EndJobs(), 1);

  EXPECT_EQ(LastKey, 13) << "the continue prompt followed";
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_F(PrintJobTest, ThePlainFrameStaysOnTheScreenAfterTheJob) {
  DrawPage();
  Keys("y\r");
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  EXPECT_EQ(TextAt(1, 1, 80), "*" + std::string(77, '-') + "* ");
  EXPECT_EQ(TextAt(4, 1, 80), "*" + std::string(77, '-') + "* ");
  for (const int row : {2, 3}) {
    EXPECT_EQ(TextAt(row, 1, 1), "|");
    EXPECT_EQ(TextAt(row, 79, 1), "|");
    EXPECT_EQ(AttributeAt(row, 1), 7);
    EXPECT_EQ(AttributeAt(row, 79), 7);
  }
  EXPECT_TRUE(SpanHasAttribute(1, 1, 79, 7));
  EXPECT_TRUE(SpanHasAttribute(4, 1, 79, 7));
  EXPECT_EQ(TextAt(2, 10, 5), "TITLE") << "the text inside the box is not touched";
  EXPECT_TRUE(SpanHasAttribute(2, 10, 5, 15));
}

TEST_F(PrintJobTest, PrinterThatStaysOffGetsThreeMessagesAndNoOutput) {
  DrawPage();
  printer.SetStatus(platform::kPrinterIoError);
  // The message goes on with whatever key GetKey takes, so Enter, Escape and a letter each answer
  // it once; Escape does not quit here.
  TypeWithPauses({"y", "\r", "\x1b", "q", "\r"});  // print, three messages, continue
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));

  EXPECT_EQ(printer.StatusTests(), 3);
  EXPECT_EQ(FramesShowingTheMessage(), 3);
  EXPECT_EQ(PrinterTries, 3);
  EXPECT_EQ(PrinterName, " ");
  EXPECT_TRUE(printer.Bytes().empty());
  // EndJob is called even when the readiness check gave up, so one end is counted although no byte
  // was sent.
  EXPECT_EQ(printer.EndJobs(), 1);
  EXPECT_EQ(LastKey, 13);
  EXPECT_EQ(device.KeysLeft(), 0u);
  const auto& last = recorder.Frames().back().screen;
  EXPECT_EQ(test_support::ScreenText(last, 23, 20, 41),
            "Press <Return> to continue, <ESC> to Quit");
}

// CheckPrinter only adds to PrinterTries, so the count has to be back at 0 when the second job
// starts. Left at 3, the first failed test would make it 4 and end the job at once. With a fresh
// count, two tests fail and the third succeeds, giving 3 + 3 = 6 tests in total.
TEST_F(PrintJobTest, EachPrintQuestionStartsWithAFreshCountOfTries) {
  DrawPage();
  printer.SetStatus(platform::kPrinterIoError);
  Keys("y\r\r\r\r");
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  DrawPage();
  printer.SetStatus(platform::kPrinterReady);
  printer.SetNotReadyFor(2);
  Keys("y\r\r\r");
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  EXPECT_EQ(printer.StatusTests(), 6);
  EXPECT_EQ(printer.Delivered(Path::kCharacter), ExpectedCopy()) << "the third test found it";
}

TEST_F(PrintJobTest, ARefusalMidCopyStopsAtOnceAndTheTrailerFollows) {
  DrawPage();
  // Row 1 takes 80 characters and a line end, 82 bytes, so the 100 accepted ones end 18 cells into
  // row 2 and the cell at column 19 is refused. The error bit in the answer survives DumpScreen's
  // mask, which stops the copy.
  printer.RefuseCharactersAfter(100, platform::kPrinterSelected | platform::kPrinterIoError);
  Keys("y\r");
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));

  const std::string copy = ExpectedCopy();
  EXPECT_EQ(printer.Delivered(Path::kCharacter), copy.substr(0, 100));
  std::size_t characters_sent = 0;
  // Refused characters are recorded too, marked undelivered, so this counts the attempts: 100
  // accepted and the one refused.
  for (const auto& byte : printer.Bytes()) characters_sent += byte.path == Path::kCharacter;
  EXPECT_EQ(characters_sent, 101u) << "nothing after the refused character, no line end";
  EXPECT_EQ(PrinterNumber, -1);
  // The trailer depends on PrinterName, which a refused character leaves at "LPT1:"; only
  // PrinterNumber turns to -1.
  EXPECT_EQ(printer.Delivered(Path::kText), "\r\n\r\n" + kTrailer);
  EXPECT_EQ(printer.EndJobs(), 1);
}

TEST_F(PrintJobTest, ATextChannelThatFailsDropsTheRestOfTheJobAndTheNextJobTriesAgain) {
  DrawPage();
  printer.RefuseTextAfter(0);
  Keys("y\r");
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  // One failed send silences the text channel for the rest of the job, so the trailer is not even
  // offered to the printer.
  EXPECT_EQ(printer.TextSends(), 1);
  EXPECT_EQ(printer.Delivered(Path::kCharacter), ExpectedCopy()) << "the copy has its own path";
  EXPECT_EQ(printer.EndJobs(), 1);
  EXPECT_EQ(LastKey, 13);

  DrawPage();
  Keys("y\r");
  ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));
  // The printer still refuses, but BeginJob lets the channel try again, which adds exactly one
  // send.
  EXPECT_EQ(printer.TextSends(), 2);
  EXPECT_EQ(printer.EndJobs(), 2);
}

TEST_F(PrintJobTest, AJobThePrinterDidNotDeliverIsReportedAndThePromptGoesOn) {
  struct Case {
    const char* name;
    int not_ready_tests;
    bool delivery_fails;
    std::initializer_list<const char*> keys;
    int not_ready_messages;
    int failure_messages;
  };
  // Each key list is "y", one key per expected message, and Enter for the continue prompt. The
  // third case has two messages and so four keys. In the last case EndJob also reports failure,
  // but PrinterName is " " by then and no failure message is shown.
  const Case cases[] = {
      {"delivered", 0, false, {"y", "\r"}, 0, 0},
      {"not delivered", 0, true, {"y", "\r", "\r"}, 0, 1},
      {"off at first, then not delivered", 1, true, {"y", "\r", "\r", "\r"}, 1, 1},
      {"off for good: no job to fail", 3, true, {"y", "\r", "\r", "\r", "\r"}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::VirtualPrinter each;
    AttachPrinter(each);
    each.SetNotReadyFor(c.not_ready_tests);
    each.FailDelivery(c.delivery_fails);
    // The recorder keeps the frames of earlier cases, so the searches below start from this index.
    const std::size_t frames_before = recorder.Frames().size();
    DrawPage();
    TypeWithPauses(c.keys);
    ASSERT_TRUE(RunUntilKeysRunOut(PageEndPrompt));

    const std::vector<platform::TextScreen> not_ready = FramesWith(kMessage, frames_before);
    EXPECT_EQ(static_cast<int>(not_ready.size()), c.not_ready_messages);
    const std::vector<platform::TextScreen> failures = FramesWith(kFailedMessage, frames_before);
    EXPECT_EQ(static_cast<int>(failures.size()), c.failure_messages);
    for (const auto* messages : {&not_ready, &failures}) {
      for (const platform::TextScreen& frame : *messages) {
        EXPECT_EQ(std::make_pair(frame.focus_row, frame.focus_column), std::make_pair(23, 21))
            << "the focus on the message's first letter";
      }
    }
    for (const platform::TextScreen& frame : failures) {
      // In the colour of the not-ready message, the rest of the row blank.
      EXPECT_TRUE(test_support::SpanHasAttribute(frame, 23, 21, 33, 7));
      EXPECT_EQ(test_support::ScreenText(frame, 23, 1, 20), std::string(20, ' '));
      EXPECT_EQ(test_support::ScreenText(frame, 23, 54, 27), std::string(27, ' '));
      // The plain "*" has already replaced the box corner drawn by DrawPage, so the job had got
      // past its frame when this message appeared.
      EXPECT_EQ(test_support::ScreenText(frame, 1, 1, 1), "*") << "shown after the job";
    }
    EXPECT_EQ(each.EndJobs(), 1);
    EXPECT_EQ(each.Delivered(Path::kCharacter).empty(), c.not_ready_tests >= 3);
    EXPECT_EQ(LastKey, 13) << "the continue prompt followed";
    EXPECT_EQ(device.KeysLeft(), 0U) << "the failure message waited for its key";
    const auto& last = recorder.Frames().back().screen;
    EXPECT_EQ(
        test_support::ScreenText(last, 23, 1, 80),
        std::string(19, ' ') + "Press <Return> to continue, <ESC> to Quit" + std::string(20, ' '));
  }
  // The program holds a pointer to the attached printer, and `each` lives for one pass of the
  // loop, so the fixture's own printer is attached again.
  AttachPrinter(printer);
}

TEST_F(PrintJobTest, PrinterStatusAcceptsOnlyNotBusyAndSelected) {
  const std::pair<std::uint8_t, std::int16_t> cases[] = {
      {0x90, -1}, {0xD0, 0}, {0x10, 0}, {0x80, 0}, {0x98, 0}, {0xB0, 0}, {0x91, 0}, {0x00, 0},
  };
  for (const auto& [status, ready] : cases) {
    printer.SetStatus(status);
    // 5 is neither of the two possible answers, so a call that wrote nothing would show.
    std::int16_t answer = 5;
    const std::int16_t first = 1;
    PrinterStatus(first, answer);
    EXPECT_EQ(answer, ready) << "status " << static_cast<int>(status);
  }
  printer.SetStatus(platform::kPrinterReady);
  const int tests = printer.StatusTests();
  std::int16_t answer = 5;
  const std::int16_t second = 2;
  PrinterStatus(second, answer);
  EXPECT_EQ(answer, 0) << "there is no second printer";
  // Number 2 is answered by the printer that is never ready, without a status test reaching the
  // attached one.
  EXPECT_EQ(printer.StatusTests(), tests);
}

// DumpScreen sets not-busy, clears acknowledge and compares the rest with 0x90. So 0x50 becomes
// 0xD0 and then 0x90, and passes, while 0x18 becomes 0x98 and stops the copy. 0xD0 passes here
// although PrinterStatus, which compares exactly, rejects it.
TEST_F(PrintJobTest, DumpScreenIgnoresBusyAndAcknowledgeOnly) {
  const std::pair<std::uint8_t, bool> cases[] = {
      {0x90, true},  {0xD0, true},  {0x10, true},  {0x50, true},  {0x18, false},
      {0x30, false}, {0x11, false}, {0x80, false}, {0x00, false}, {0x14, false},
  };
  for (const auto& [status, copies] : cases) {
    platform::VirtualPrinter each;
    AttachPrinter(each);
    each.SetStatus(status);
    std::int16_t number = 1;
    DumpScreen(number);
    EXPECT_EQ(number, copies ? 1 : -1) << "status " << static_cast<int>(status);
    // A full copy is 25 rows of 80 cells plus CR and LF, 2050 bytes. A bad status stops it after
    // the first character, which is still recorded.
    EXPECT_EQ(each.Bytes().size(), copies ? 25u * 82 : 1u) << "status " << static_cast<int>(status);
  }
  AttachPrinter(printer);
  std::int16_t second = 2;
  DumpScreen(second);
  EXPECT_EQ(second, -1) << "there is no second printer";
  EXPECT_TRUE(printer.Bytes().empty());
}

TEST_F(PrintJobTest, DumpScreenWaitsForARetraceBeforeEachCellOnAPlainColourAdapterOnly) {
  std::int16_t number = 1;
  DumpScreen(number);
  EXPECT_EQ(device.RetraceWaits(), 0);
  device.SetDisplayKind(platform::DisplayKind::kPlainColor);
  DumpScreen(number);
  // 25 rows of 80 cells make 2000 waits; the two line-end characters of a row are sent without
  // one.
  EXPECT_EQ(device.RetraceWaits(), 2000);
}

TEST_F(PrintJobTest, PrintTrailerCentresByTabsAndPrintsNothingOnTheScreen) {
  // Held as a copy, so that it keeps the cells from before the trailer.
  const platform::TextScreen before = Console::Screen();
  PrintTrailer();
  EXPECT_EQ(printer.Delivered(), kTrailer);
  EXPECT_EQ(Console::Screen().cells, before.cells);
  // Row 0 is what PrintCentred sets before CenterLine, which then works out CenterColumn for the
  // tab and leaves the screen as it was.
  EXPECT_EQ(CenterRow, 0);
}

}  // namespace
