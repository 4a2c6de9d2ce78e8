#include "platform/printer/first_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/printer/port_printer.h"
#include "platform/printer/spooler_printer.h"
#include "platform/printer/spooler_stand_in.h"

namespace platform::printer {
namespace {

TEST(FirstPrinterTest, ChoiceOrderIsSpoolerThenPortThenNone) {
  struct Case {
    const char* name;
    SpoolerAnswer spooler;
    bool port_opened;
    PrinterChoice choice;
  };
  const Case cases[] = {
      {"default destination, port too", SpoolerAnswer::kDefaultDestination, true,
       PrinterChoice::kSpooler},
      {"default destination, no port", SpoolerAnswer::kDefaultDestination, false,
       PrinterChoice::kSpooler},
      {"no spooler, port", SpoolerAnswer::kNoSpooler, true, PrinterChoice::kPort},
      {"no spooler, no port", SpoolerAnswer::kNoSpooler, false, PrinterChoice::kNone},
      {"spooler without default, port", SpoolerAnswer::kNoDefaultDestination, true,
       PrinterChoice::kPort},
      {"spooler without default, no port", SpoolerAnswer::kNoDefaultDestination, false,
       PrinterChoice::kSpooler},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseFirstPrinter(c.spooler, c.port_opened), c.choice) << c.name;
  }
}

TEST_F(NoSpoolerTest, WithoutSpoolerOrPortTheFirstPrinterIsNone) {
  EXPECT_EQ(AskSpooler(std::chrono::milliseconds(100)), SpoolerAnswer::kNoSpooler);
  PrinterPlaces places;
  places.ports = {{folder_ + "/no-lp0", PortKind::kParallel}};
  const std::unique_ptr<Printer> printer = OpenFirstPrinterNow(places);
  EXPECT_NE(dynamic_cast<NoPrinter*>(printer.get()), nullptr);
}

TEST_F(NoSpoolerTest, WithoutSpoolerTheFirstPortThatOpensIsTheFirstPrinter) {
  const std::string fifo = ReadableFifo();
  PrinterPlaces places;
  places.ports = {{folder_ + "/no-lp0", PortKind::kParallel}, {fifo, PortKind::kUsb}};
  const std::unique_ptr<Printer> printer = OpenFirstPrinterNow(places);
  EXPECT_NE(dynamic_cast<PortPrinter*>(printer.get()), nullptr);
}

TEST_F(NoSpoolerTest, ThePrinterChosenInTheBackgroundIsTheOneUsed) {
  PrinterPlaces places;
  places.ports = {};
  const std::unique_ptr<Printer> none = OpenFirstPrinter(places);
  EXPECT_EQ(none->Status(), kPrinterIoError);
  EXPECT_FALSE(none->SendText("x"));

  places.ports = {{ReadableFifo(), PortKind::kParallel}};
  const std::unique_ptr<Printer> port = OpenFirstPrinter(places);
  EXPECT_TRUE(port->SendText("to the port"));
  EXPECT_EQ(port->PrintCharacter('!'), kPrinterIoError) << "a FIFO has no status register";
  port->EndJob();
  char got[32] = {};
  EXPECT_EQ(read(reader_fd_, got, sizeof got), 12);
  EXPECT_EQ(std::string(got), "to the port!");
}

TEST_F(NoSpoolerTest, ASpoolerThatDoesNotAnswerCountsAsNoneAtItsDeadline) {
  ListenSilently();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AskSpooler(std::chrono::milliseconds(100)), SpoolerAnswer::kNoSpooler);
  PrinterPlaces places;
  places.ports = {};
  const std::unique_ptr<Printer> printer = OpenFirstPrinterNow(places);
  EXPECT_NE(dynamic_cast<NoPrinter*>(printer.get()), nullptr);
  // Far above the two 100 ms deadlines; without them the wait would be
  // libcups' own, a minute or more.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace platform::printer
