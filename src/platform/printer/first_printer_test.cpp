// SPDX-License-Identifier: MIT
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
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer/cups_link.h"
#include "platform/printer/port_printer.h"
#include "platform/printer/spooler_printer.h"
#include "test_support/spooler_stand_in.h"

namespace platform::printer {
namespace {

// The signals each thread of this process but the main one and `also_left_out`
// holds off, as the kernel reports them.
std::vector<std::uint64_t> SignalsHeldOffByOtherThreads(pid_t also_left_out) {
  std::vector<std::uint64_t> masks;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string name = task.path().filename();
    // The main thread's id equals the process id, so getpid() names its entry.
    if (name == std::to_string(getpid()) || name == std::to_string(also_left_out)) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      // The mask is hexadecimal, with signal n at bit n - 1. The parse starts after the seven
      // characters of the label, and stoull skips the blank that follows.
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
  // All six pairs of answer and port result. A port makes a difference in both cases without a
  // default destination, and in neither case with one.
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

// The type is checked rather than the status, because a port whose status cannot be read gives
// kPrinterIoError just as NoPrinter does.
TEST_F(NoSpoolerTest, WithoutSpoolerOrPortTheFirstPrinterIsNone) {
  EXPECT_EQ(SpoolerInProcess().AskForDefault(std::chrono::milliseconds(100)),
            SpoolerAnswer::kNoSpooler);
  PrinterPlaces places;
  places.ports = {{folder_ + "/no-lp0", PortKind::kParallel}};
  const std::unique_ptr<Printer> printer = OpenFirstPrinterNow(SpoolerInProcess(), places);
  EXPECT_NE(dynamic_cast<NoPrinter*>(printer.get()), nullptr);
}

TEST_F(NoSpoolerTest, WithoutSpoolerTheFirstPortThatOpensIsTheFirstPrinter) {
  const std::string fifo = ReadableFifo();
  PrinterPlaces places;
  // Opening the first path is expected to fail, which sends the search on to the FIFO. A FIFO
  // opens for non-blocking writing only while something holds its read end.
  places.ports = {{folder_ + "/no-lp0", PortKind::kParallel}, {fifo, PortKind::kUsb}};
  const std::unique_ptr<Printer> printer = OpenFirstPrinterNow(SpoolerInProcess(), places);
  EXPECT_NE(dynamic_cast<PortPrinter*>(printer.get()), nullptr);
}

// OpenFirstPrinter returns a wrapper that hides the chosen printer's type, so this test tells the
// printers apart by what they do.
TEST_F(NoSpoolerTest, ThePrinterChosenInTheBackgroundIsTheOneUsed) {
  PrinterPlaces places;
  // Replaces the default device paths, so that a real printer port on the machine running the test
  // is not opened.
  places.ports = {};
  const std::unique_ptr<Printer> none = OpenFirstPrinter(SpoolerInProcess(), places);
  EXPECT_EQ(none->Status(), kPrinterIoError);
  EXPECT_FALSE(none->SendText("x"));

  // The first printer's choice holds its own copy of `places`, so this change reaches only the
  // next one.
  places.ports = {{ReadableFifo(), PortKind::kParallel}};
  const std::unique_ptr<Printer> port = OpenFirstPrinter(SpoolerInProcess(), places);
  EXPECT_TRUE(port->SendText("to the port"));
  // The byte is written before the status is read, so it arrives although the result is an error.
  EXPECT_EQ(port->PrintCharacter('!'), kPrinterIoError) << "a FIFO has no status register";
  port->EndJob();
  char got[32] = {};
  // 11 bytes of text and 1 character wait in the FIFO for this single read. The zeroed buffer ends
  // the string after them.
  EXPECT_EQ(read(reader_fd_, got, sizeof got), 12);
  EXPECT_EQ(std::string(got), "to the port!");
}

TEST_F(NoSpoolerTest, ASpoolerThatDoesNotAnswerCountsAsNoneAtItsDeadline) {
  ListenSilently();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SpoolerInProcess().AskForDefault(std::chrono::milliseconds(100)),
            SpoolerAnswer::kNoSpooler);
  PrinterPlaces places;
  places.ports = {};
  const std::unique_ptr<Printer> printer = OpenFirstPrinterNow(SpoolerInProcess(), places);
  EXPECT_NE(dynamic_cast<NoPrinter*>(printer.get()), nullptr);
  // Far above the two 100 ms deadlines; without them the wait would be
  // libcups' own, a minute or more.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(NoSpoolerTest, TheThreadsThatAskTheSpoolerTakeNoSignals) {
  ListenSilently();
  PrinterPlaces places;
  places.ports = {};
  // Long enough for the waiting threads to be still there when their masks are read; the default
  // of 100 ms could run out first.
  places.spooler_answer = std::chrono::seconds(10);
  const std::unique_ptr<Printer> printer = OpenFirstPrinter(SpoolerInProcess(), places);
  // The first use, on a thread that stands for the main one and is left out.
  std::promise<pid_t> user_id;
  std::future<pid_t> user = user_id.get_future();
  std::uint8_t status = 0;
  std::thread first_use([&] {
    // The id is handed over before Status(), which blocks until the choice is made.
    user_id.set_value(gettid());
    status = printer->Status();
  });
  const pid_t user_tid = user.get();
  // Once the question has come, the thread that chooses and the one that
  // asks both wait for an answer that the stand-in never gives.
  pollfd question{silent_fd_, POLLIN, 0};
  ASSERT_EQ(poll(&question, 1, 10000), 1);
  const int connection = accept4(silent_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(connection, 0);
  const std::vector<std::uint64_t> masks = SignalsHeldOffByOtherThreads(user_tid);
  // The choosing thread and the asking thread at least; libcups may add its own. Without this
  // check, an empty list would pass the loop below.
  EXPECT_GE(masks.size(), 2U);
  for (const std::uint64_t mask : masks) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGTSTP, SIGWINCH}) {
      // SIGTERM, for example, is 15, so bit 14 (0x4000) must be set.
      EXPECT_NE(mask & (std::uint64_t{1} << (signal_number - 1)), 0U)
          << "signal " << signal_number << " may come to a thread other than the main one";
    }
  }
  // The spooler goes away: the choice ends at once, with no printer.
  close(connection);
  // With the listening socket closed as well, a new attempt to connect is refused instead of
  // waiting for the deadline.
  close(silent_fd_);
  silent_fd_ = -1;
  // The join must come before `status` is read: the other thread writes it without a lock.
  first_use.join();
  EXPECT_EQ(status, kPrinterIoError);
}

TEST(FirstPrinterTest, ThePrinterIsChosenAtItsFirstUseOnly) {
  int choices = 0;
  // The counter is captured by reference, so every copy of this function counts in the same place.
  // It is raised on the choosing thread, which is joined before the first operation returns.
  const auto choose = [&choices]() -> std::unique_ptr<Printer> {
    ++choices;
    return std::make_unique<NoPrinter>();
  };
  // A choice made before the first use would have been waited for when the
  // printer went.
  OpenFirstPrinter(choose).reset();
  EXPECT_EQ(choices, 0) << "chosen although never used";

  const std::unique_ptr<Printer> printer = OpenFirstPrinter(choose);
  EXPECT_EQ(choices, 0);
  EXPECT_EQ(printer->Status(), kPrinterIoError);
  EXPECT_EQ(choices, 1);
  // Every kind of operation is tried, since each one looks up the chosen printer for itself.
  printer->SendText("x");
  printer->PrintCharacter('x');
  printer->EndJob();
  EXPECT_EQ(printer->Status(), kPrinterIoError);
  EXPECT_EQ(choices, 1) << "chosen more than once";
}

TEST(FirstPrinterTest, AChoiceThatFailsIsNoPrinter) {
  // The null result is replaced by a NoPrinter, so the calls that follow have an object to go to.
  const std::unique_ptr<Printer> none =
      OpenFirstPrinter([]() -> std::unique_ptr<Printer> { return nullptr; });
  EXPECT_EQ(none->Status(), kPrinterIoError);
  // The exception is caught on the choosing thread; leaving that thread's function, it would end
  // the program.
  const std::unique_ptr<Printer> thrown =
      OpenFirstPrinter([]() -> std::unique_ptr<Printer> { throw std::runtime_error("no"); });
  EXPECT_EQ(thrown->Status(), kPrinterIoError);
  EXPECT_FALSE(thrown->SendText("x"));
}

}  // namespace
}  // namespace platform::printer
