// SPDX-License-Identifier: MIT
#include "platform/virtual/virtual_printer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Path = VirtualPrinter::Path;

TEST(VirtualPrinterTest, NotReadyForTheFirstTestsThenTheSetStatus) {
  VirtualPrinter printer;
  EXPECT_EQ(printer.Status(), kPrinterReady) << "a new printer is ready";
  printer.SetNotReadyFor(2, kPrinterOutOfPaper);
  // The new steady status does not cut the countdown short: two tests still answer out of paper,
  // and the third is the first to show it.
  printer.SetStatus(kPrinterReady | kPrinterAcknowledge);
  EXPECT_EQ(printer.Status(), kPrinterOutOfPaper);
  EXPECT_EQ(printer.Status(), kPrinterOutOfPaper);
  EXPECT_EQ(printer.Status(), kPrinterReady | kPrinterAcknowledge);
  EXPECT_EQ(printer.StatusTests(), 4);
}

TEST(VirtualPrinterTest, RecordsBothPathsInOrderAndRefusesFromTheSetPointOn) {
  VirtualPrinter printer;
  printer.RefuseCharactersAfter(2, kPrinterIoError);
  EXPECT_TRUE(printer.SendText("\r\n"));
  EXPECT_EQ(printer.PrintCharacter('a'), kPrinterReady);
  EXPECT_EQ(printer.PrintCharacter('b'), kPrinterReady);
  EXPECT_EQ(printer.PrintCharacter('c'), kPrinterIoError);
  // The two bytes of the first send count toward these 3, so "x" fills the limit and "yz" would
  // make 5.
  printer.RefuseTextAfter(3);
  EXPECT_TRUE(printer.SendText("x"));
  EXPECT_FALSE(printer.SendText("yz"));
  // An empty send would not pass the limit (3 + 0 is not above 3); it fails only because the
  // earlier refusal is remembered.
  EXPECT_FALSE(printer.SendText("")) << "once refused, the text channel stays refused";
  EXPECT_TRUE(printer.EndJob()) << "a job is delivered unless told otherwise";

  const std::vector<VirtualPrinter::Byte> expected = {
      {'\r', Path::kText, true},     {'\n', Path::kText, true},      {'a', Path::kCharacter, true},
      {'b', Path::kCharacter, true}, {'c', Path::kCharacter, false}, {'x', Path::kText, true},
      {'y', Path::kText, false},     {'z', Path::kText, false},
  };
  EXPECT_EQ(printer.Bytes(), expected);
  // 'c', 'y' and 'z' stay in the record but are left out here.
  EXPECT_EQ(printer.Delivered(), "\r\nabx");
  EXPECT_EQ(printer.Delivered(Path::kCharacter), "ab");
  // Refused and empty sends are counted along with the two that succeeded.
  EXPECT_EQ(printer.TextSends(), 4);
  EXPECT_EQ(printer.EndJobs(), 1);

  printer.FailDelivery();
  EXPECT_FALSE(printer.EndJob());
  printer.FailDelivery(false);
  EXPECT_TRUE(printer.EndJob());
  // The failed end of job counts like the other two.
  EXPECT_EQ(printer.EndJobs(), 3);
}

}  // namespace
}  // namespace platform
