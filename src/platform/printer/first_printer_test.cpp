#include "platform/printer/first_printer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/printer/port_printer.h"
#include "platform/printer/spooler_printer.h"
#include "platform/printer/spooler_stand_in.h"

namespace platform::printer {
namespace {

// The signals each thread of this process but the main one holds off, as
// the kernel reports them.
std::vector<std::uint64_t> SignalsHeldOffByOtherThreads() {
  std::vector<std::uint64_t> masks;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == std::to_string(getpid())) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) == 0) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
  }
  return masks;
}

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

TEST_F(NoSpoolerTest, TheThreadsThatAskTheSpoolerTakeNoSignals) {
  ListenSilently();
  PrinterPlaces places;
  places.ports = {};
  places.spooler_answer = std::chrono::seconds(10);
  const std::unique_ptr<Printer> printer = OpenFirstPrinter(places);
  // Once the question has come, the thread that chooses and the one that
  // asks both wait for an answer that the stand-in never gives.
  pollfd question{silent_fd_, POLLIN, 0};
  ASSERT_EQ(poll(&question, 1, 10000), 1);
  const int connection = accept4(silent_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(connection, 0);
  const std::vector<std::uint64_t> masks = SignalsHeldOffByOtherThreads();
  EXPECT_GE(masks.size(), 2U);
  for (const std::uint64_t mask : masks) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGTSTP, SIGWINCH}) {
      EXPECT_NE(mask & (std::uint64_t{1} << (signal_number - 1)), 0U)
          << "signal " << signal_number << " may come to a thread other than the main one";
    }
  }
  // The spooler goes away: the choice ends at once, with no printer.
  close(connection);
  close(silent_fd_);
  silent_fd_ = -1;
  EXPECT_EQ(printer->Status(), kPrinterIoError);
}

}  // namespace
}  // namespace platform::printer
