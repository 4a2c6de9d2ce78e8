// SPDX-License-Identifier: MIT
// The application printing on a raw printer port that stops taking bytes
// in the middle of the copy: a FIFO with little room, opened as a port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/printer/port_printer.h"
#include "printing/print_job.h"
#include "test_support/states_fixture.h"
#include "test_support/temp_dir.h"

namespace {

using platform::printer::PortKind;
using platform::printer::PortPrinter;

// The fixture makes a FIFO that its own read end keeps open, fills it up to the last kRoom bytes,
// then opens it as a port and attaches it as the printer. The test queues its keys, runs the main
// screen, and only afterwards drains the FIFO. Nothing may be read earlier, since that would make
// room for more bytes.
constexpr int kParallelReady = 0xD8;
constexpr std::size_t kRoom = 100;

class PortPrintJobTest : public StatesTest {
 protected:
  void SetUp() override {
    StatesTest::SetUp();
    const std::string path = folder_.File("port");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The read end comes first: a non-blocking open for writing fails with ENXIO while a FIFO has
    // no reader.
    reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
    // One page of pipe, filled but for kRoom bytes: the printer's buffer
    // after which it takes nothing more.
    const int size = fcntl(reader_, F_SETPIPE_SZ, static_cast<int>(sysconf(_SC_PAGESIZE)));
    ASSERT_GT(size, static_cast<int>(kRoom));
    // With a pipe of 4096 bytes the filler is 3996.
    filler_ = std::string(static_cast<std::size_t>(size) - kRoom, 'f');
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(write(writer, filler_.data(), filler_.size()), static_cast<ssize_t>(filler_.size()));
    close(writer);
    port_ = PortPrinter::Open(
        path, PortKind::kParallel, [](int) { return kParallelReady; },
        std::chrono::milliseconds(20));
    ASSERT_NE(port_, nullptr);
    AttachPrinter(*port_);
  }
  void TearDown() override {
    // Detached before the port is destroyed, so that no printer in use is a dead object.
    AttachNoPrinter();
    port_.reset();
    if (reader_ >= 0) close(reader_);
    StatesTest::TearDown();
  }

  std::string Drain() const {
    std::string got;
    char buffer[4096];
    // Ends at 0 when no writer is left, or at -1 (EAGAIN) while the port is still open.
    for (ssize_t n = 0; (n = read(reader_, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  const test_support::TempDir folder_{"quorlane-port-job-"};
  std::string filler_;
  int reader_ = -1;
  std::unique_ptr<PortPrinter> port_;
};

TEST_F(PortPrintJobTest, APortThatStopsMidCopyEndsTheCopyAndDropsTheTrailer) {
  // Item 3 and Return, then the answer to the print question.
  TypeKeys("3\ry");
  EXPECT_EQ(RunMainScreen(), std::nullopt);
  EXPECT_EQ(test_support::ScreenText(Console::Screen(), 24, 27, 26), "Press <Return> to continue")
      << "the program went on to the continue prompt";
  EXPECT_EQ(PrinterNumber, -1) << "the copy stopped at the refused character";

  const std::string copy_start = test_support::ScreenText(Console::Screen(), 1, 1, 80) + "\r\n" +
                                 test_support::ScreenText(Console::Screen(), 2, 1, 80);
  // Two empty lines take 4 of the 100 bytes; the other 96 are row 1 (80), its line end (2) and 14
  // characters of row 2.
  const std::string given = "\r\n\r\n" + copy_start.substr(0, kRoom - 4);
  EXPECT_EQ(Drain(), filler_ + given)
      << "the empty lines and the copy up to the full buffer, nothing of the trailer";
}

}  // namespace
