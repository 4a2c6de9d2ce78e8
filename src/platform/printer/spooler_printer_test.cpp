#include "platform/printer/spooler_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/printer.h"
#include "platform/printer/spooler_stand_in.h"

namespace platform::printer {
namespace {

TEST(SpoolerDocumentTest, CodePage437BecomesUtf8WithThePrinterControlsKept) {
  struct Case {
    const char* name;
    std::string job;
    std::string text;
  };
  const Case cases[] = {
      {"plain text", "AK - Alaska", "AK - Alaska"},
      {"line ends", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"form feed", "x\f", "x\f"},
      {"code 0 is a blank", std::string("a\0b", 3), "a b"},
      {"line drawing", "\xC9\xCD\xBB\xB3\xC4", "\u2554\u2550\u2557\u2502\u2500"},
      {"pictures of the control range", "\x01\x03\x07\x1B\x7F", "\u263A\u2665\u2022\u2190\u2302"},
      {"upper half", "\x82\xE1\xFF", "\u00E9\u00DF\u00A0"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SpoolerDocument(c.job), c.text) << c.name;
}

TEST_F(NoSpoolerTest, WithoutSpoolerNothingIsReadyAndNothingIsCollected) {
  SpoolerPrinter printer;
  EXPECT_EQ(printer.Status(), kPrinterIoError);
  EXPECT_EQ(printer.PrintCharacter('A'), kPrinterIoError);
  EXPECT_FALSE(printer.SendText("text\r\n"));
  printer.EndJob();
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kNothingToSend);
}

TEST_F(NoSpoolerTest, ASpoolerThatDoesNotAnswerTimesOutAtTheDeadline) {
  ListenSilently();
  SpoolerPrinter printer({std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
  EXPECT_EQ(printer.Status(), kPrinterTimeOut);
  EXPECT_EQ(printer.PrintCharacter('A'), kPrinterTimeOut) << "the job goes by its test";
  EXPECT_FALSE(printer.SendText("text"));
  printer.EndJob();
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kNothingToSend);
}

}  // namespace
}  // namespace platform::printer
