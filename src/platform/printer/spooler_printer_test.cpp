// SPDX-License-Identifier: MIT
#include "platform/printer/spooler_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/printer.h"
#include "platform/printer/cups_link.h"
#include "test_support/spooler_stand_in.h"

namespace platform::printer {
namespace {

// Runs SpoolerPrinter over the in-process link, first with no spooler and then with one that stays
// silent. Both jobs end as kNothingToSend, because a status other than ready keeps every byte from
// being collected.
TEST_F(NoSpoolerTest, WithoutSpoolerNothingIsReadyAndNothingIsCollected) {
  SpoolerPrinter printer(SpoolerInProcess());
  EXPECT_EQ(printer.Status(), kPrinterIoError);
  EXPECT_EQ(printer.PrintCharacter('A'), kPrinterIoError);
  EXPECT_FALSE(printer.SendText("text\r\n"));
  printer.EndJob();
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kNothingToSend);
}

TEST_F(NoSpoolerTest, ASpoolerThatDoesNotAnswerTimesOutAtTheDeadline) {
  ListenSilently();
  SpoolerPrinter printer(SpoolerInProcess(),
                         {std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
  EXPECT_EQ(printer.Status(), kPrinterTimeOut);
  EXPECT_EQ(printer.PrintCharacter('A'), kPrinterTimeOut) << "the job goes by its test";
  EXPECT_FALSE(printer.SendText("text"));
  printer.EndJob();
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kNothingToSend);
}

}  // namespace
}  // namespace platform::printer
