// SPDX-License-Identifier: MIT
// The application printing on a real print spooler: the program on the
// in-memory device with the spooler printer attached, and a cupsd of the
// test's own whose raw queue captures each job.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/printer/cups_link.h"
#include "platform/printer/first_printer.h"
#include "platform/printer/spooler_printer.h"
#include "platform/terminal/cp437.h"
#include "printing/print_job.h"
#include "test_support/private_spooler.h"
#include "test_support/program_facts.h"
#include "test_support/states_fixture.h"
#include "test_support/submission_staller.h"

namespace {

using platform::printer::SpoolerPrinter;
using test_support::PrivateSpooler;

const std::string kMessage = "Turn Printer ON! (Press <Return>)";
const std::string kFailedMessage = "Printing failed! (Press <Return>)";

// The trailer for the credit texts the program is built with.
const std::string kTrailer = program_facts::PrintTrailer();

class SpoolerPrintJobTest : public StatesTest {
 protected:
  void SetUp() override {
    StatesTest::SetUp();
    const std::string reason = PrivateSpooler::ReasonToSkip();
    if (!reason.empty()) GTEST_SKIP() << reason;
    std::string error;
    ASSERT_TRUE(spooler.Start(error)) << error;
    AttachPrinter(spooler_printer);
  }

  int FramesShowingTheMessage() const { return FramesShowing(kMessage); }
  int FramesShowing(const std::string& message) const {
    return static_cast<int>(std::count_if(
        recorder.Frames().begin(), recorder.Frames().end(), [&message](const auto& frame) {
          return test_support::ScreenText(frame.screen, 23, 21, 33) == message;
        }));
  }

  // The names list from the menu, Y at its print question, and three keys
  // for the printer messages if there are any.
  void PrintTheNamesList() {
    TypeKeys("3\ry\r\r\r");
    EXPECT_EQ(RunMainScreen(), std::nullopt);
  }

  // The job the copy of `screen` makes as the spooler gets it: the rows of
  // the screen as they stood when the copy was taken (rows 23 and 24 blank,
  // for the print question was cleared), between the empty lines and the
  // trailer, as UTF-8 text.
  static std::string ExpectedJob(const platform::TextScreen& screen) {
    std::string job = "\r\n\r\n";
    for (int row = 1; row <= 25; ++row) {
      job += (row == 23 || row == 24 ? std::string(80, ' ')
                                     : test_support::ScreenText(screen, row, 1, 80)) +
             "\r\n";
    }
    return platform::terminal::PrintJobText(job + kTrailer);
  }

  PrivateSpooler spooler;
  SpoolerPrinter spooler_printer{platform::printer::SpoolerInProcess()};
};

TEST_F(SpoolerPrintJobTest, YAtThePrintQuestionPrintsTheNamesListOnTheSpooler) {
  TypeKeys("3\ry");
  EXPECT_EQ(RunMainScreen(), std::nullopt);
  ASSERT_EQ(test_support::ScreenText(Console::Screen(), 24, 27, 26), "Press <Return> to continue")
      << "the keys ran out at the continue prompt";
  ASSERT_TRUE(spooler.WaitForCapture());
  const std::string captured = spooler.Captured();
  EXPECT_EQ(captured, ExpectedJob(Console::Screen()));

  // The same, spelt out where a fault would show first.
  const std::string edge = "*" + std::string(77, '-') + "* \r\n";
  EXPECT_EQ(captured.substr(0, 4 + edge.size()), "\r\n\r\n" + edge) << "the plain frame";
  EXPECT_NE(captured.find("\r\n    AK - Alaska"), std::string::npos);
  EXPECT_EQ(captured.find("\u2500"), std::string::npos) << "no line-drawing box is printed";
  EXPECT_EQ(captured.substr(captured.size() - kTrailer.size()), kTrailer);
  EXPECT_EQ(spooler_printer.LastJobOutcome(), platform::printer::JobOutcome::kSubmitted);
  EXPECT_EQ(spooler.JobCount(), 1);
  EXPECT_EQ(FramesShowingTheMessage(), 0);
  EXPECT_EQ(FramesShowing(kFailedMessage), 0);
}

TEST_F(SpoolerPrintJobTest, AJobTheSpoolerDoesNotTakeIsReportedAndTheProgramGoesOn) {
  test_support::SubmissionStaller staller(spooler.Socket());
  ASSERT_TRUE(staller.Listening());
  SpoolerPrinter stalled(platform::printer::SpoolerInProcess(),
                         {std::chrono::seconds(10), std::chrono::seconds(1)});
  AttachPrinter(stalled);
  TypeKeys("3\ry\r");  // the names list, print it, Return at the failure
  EXPECT_EQ(RunMainScreen(), std::nullopt);
  EXPECT_EQ(FramesShowing(kFailedMessage), 1);
  EXPECT_EQ(FramesShowingTheMessage(), 0) << "the spooler was ready";
  EXPECT_EQ(device.KeysLeft(), 0U);
  EXPECT_EQ(test_support::ScreenText(Console::Screen(), 24, 27, 26), "Press <Return> to continue")
      << "the keys ran out at the continue prompt";
  EXPECT_TRUE(RowIsBlank(23));
  EXPECT_TRUE(staller.WaitForStall());
  EXPECT_EQ(spooler.JobCount(), 0);
}

TEST_F(SpoolerPrintJobTest, AStoppedOrRejectingQueueGivesThreeMessagesAndNoJob) {
  const std::pair<const char*, const char*> changes[] = {{"cupsdisable", "cupsenable"},
                                                         {"cupsreject", "cupsaccept"}};
  for (const auto& [change, undo] : changes) {
    SCOPED_TRACE(change);
    ASSERT_EQ(spooler.Tool(change, {PrivateSpooler::kQueue}).first, 0);
    const int messages_before = FramesShowingTheMessage();
    PrintTheNamesList();
    EXPECT_EQ(FramesShowingTheMessage() - messages_before, 3);
    EXPECT_EQ(PrinterTries, 3);
    EXPECT_EQ(PrinterName, " ");
    EXPECT_EQ(spooler.JobCount(), 0);
    EXPECT_EQ(device.KeysLeft(), 0U);
    ASSERT_EQ(spooler.Tool(undo, {PrivateSpooler::kQueue}).first, 0);
  }
}

TEST_F(SpoolerPrintJobTest, AfterTheSpoolerStopsTheProgramGoesOnWithoutAPrinter) {
  spooler.Stop();
  PrintTheNamesList();
  EXPECT_EQ(FramesShowingTheMessage(), 3);
  EXPECT_EQ(PrinterName, " ");
  EXPECT_EQ(device.KeysLeft(), 0U);

  // Started now, the program has no printer at all.
  platform::printer::PrinterPlaces places;
  places.ports = {};
  const auto first =
      platform::printer::OpenFirstPrinterNow(platform::printer::SpoolerInProcess(), places);
  EXPECT_NE(dynamic_cast<platform::NoPrinter*>(first.get()), nullptr);
}

}  // namespace
