// SPDX-License-Identifier: MIT
#include "platform/printer/port_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "test_support/temp_dir.h"

namespace platform::printer {
namespace {

// Opens PortPrinter on pseudo-terminals, a FIFO and /dev/full, so that its writes meet real kernel
// results while an injected query supplies the status register from raw_status. The tests set
// raw_status or change the state of the far end, then compare the status byte that comes back and,
// where bytes were accepted, read them from the other side. Descriptors that must stay open for a
// whole test go into fds_ and are closed in TearDown. master_ names just the latest terminal,
// since RawTerminal overwrites it.
constexpr int kParallelReady = 0xD8;
constexpr std::chrono::milliseconds kShortDeadline{20};

// Stand-ins for a printer port, opened through PortPrinter::Open as a port
// is: a pseudo-terminal in raw mode (its master reads what the port was
// given) and a FIFO. The status register is whatever `raw_status` holds.
class PortPrinterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const int fd : fds_) close(fd);
  }

  // The returned function reads raw_status when it is called, not when it is made, so a test can
  // change the register after Open. It captures the fixture, which therefore has to outlive the
  // port.
  PortStatusQuery Query() {
    return [this](int fd) -> std::optional<int> {
      queried_fds_.push_back(fd);
      return raw_status;
    };
  }

  // A pseudo-terminal that passes bytes unchanged; its slave's path.
  std::string RawTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    fds_.push_back(master_);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    // ptsname answers from static storage, so the name is copied before another call can overwrite
    // it.
    std::string slave = ptsname(master_);
    const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    tcgetattr(fd, &settings);
    // Raw mode turns output processing off. Otherwise the terminal would send each \n as \r\n and
    // the bytes at the master would no longer match those printed.
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
    close(fd);
    return slave;
  }

  std::string ReadMaster(std::size_t expected) {
    std::string got;
    // One read may return only part of what was written, hence the loop. A byte that never comes
    // ends it after two seconds with a short string, so the comparison fails instead of the test
    // hanging.
    while (got.size() < expected) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 2000) <= 0) break;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // A FIFO of one page that has room for `room` more bytes; its reader end
  // is `fifo_reader_`.
  std::string FifoWithRoomFor(std::size_t room) {
    std::string path = folder_ + "/fifo";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The reader comes first: a non-blocking open for writing fails on a FIFO that nobody reads,
    // while one for reading succeeds at once.
    fifo_reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    fds_.push_back(fifo_reader_);
    const int size = fcntl(fifo_reader_, F_SETPIPE_SZ, static_cast<int>(sysconf(_SC_PAGESIZE)));
    EXPECT_GT(size, static_cast<int>(room));
    const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // With a capacity of 4096 and room for 100, the filler is 3996 bytes. It stays in the pipe
    // after its writer closes, because the reader is still open.
    const std::string bytes(static_cast<std::size_t>(size) - room, 'f');
    EXPECT_EQ(write(filler, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(filler);
    return path;
  }

  std::string DrainFifo() {
    std::string got;
    char buffer[4096];
    // Ends at 0 when no writer is left, or at -1 when a port still holds the FIFO open but it is
    // empty. The second case relies on the reader being non-blocking.
    for (ssize_t n = 0; (n = read(fifo_reader_, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // Ready unless a test changes it: 0xD8 ^ 0x48 = 0x90, so any further bit in a status comes from
  // the write.
  std::optional<int> raw_status = kParallelReady;
  std::vector<int> queried_fds_;
  const test_support::TempDir dir_{"quorlane-port-"};
  // Initialized from dir_, so it must stay declared after it.
  const std::string folder_ = dir_.Path();
  int master_ = -1;
  int fifo_reader_ = -1;
  std::vector<int> fds_;
};

TEST_F(PortPrinterTest, EveryByteGoesOutUnchangedOnBothPaths) {
  const auto port = PortPrinter::Open(RawTerminal(), PortKind::kParallel, Query(), kShortDeadline);
  ASSERT_NE(port, nullptr);
  std::string expected;
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(port->PrintCharacter(static_cast<std::uint8_t>(code)), kPrinterReady)
        << "code " << code;
    expected += static_cast<char>(code);
  }
  // These 15 bytes follow the 256 single characters. Nothing is read until all 271 are written, so
  // the terminal has to buffer them.
  const std::string text = "  Quorlane\r\n\f\xC4\xB3";
  EXPECT_TRUE(port->SendText(text));
  expected += text;
  EXPECT_EQ(ReadMaster(expected.size()), expected);
}

TEST_F(PortPrinterTest, StatusIsTheMappedRegisterOfThePortItself) {
  const auto parallel = PortPrinter::Open(RawTerminal(), PortKind::kParallel, Query());
  ASSERT_NE(parallel, nullptr);
  raw_status = 0xF8;
  EXPECT_EQ(parallel->Status(), 0xB0);
  raw_status = std::nullopt;
  EXPECT_EQ(parallel->Status(), kPrinterIoError) << "a register that cannot be read";
  ASSERT_FALSE(queried_fds_.empty());
  // F_GETFD succeeds only on an open descriptor.
  EXPECT_NE(fcntl(queried_fds_.front(), F_GETFD), -1) << "the query gets the open port";

  const auto usb = PortPrinter::Open(RawTerminal(), PortKind::kUsb, Query());
  ASSERT_NE(usb, nullptr);
  raw_status = 0x18;
  EXPECT_EQ(usb->Status(), kPrinterReady);
  // 0x38 ^ 0x08 = 0x30, and with the not busy bit 0xB0. The answer is not ready although the
  // character itself was written.
  raw_status = 0x38;
  EXPECT_EQ(usb->PrintCharacter('x'), 0xB0) << "the status after the character";
}

TEST_F(PortPrinterTest, WithoutLpGetStatusATerminalIsNoPrinterPortAndNeverReady) {
  const auto port = PortPrinter::Open(RawTerminal(), PortKind::kParallel);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Status(), kPrinterIoError);
}

TEST_F(PortPrinterTest, APortThatStopsTakingBytesMidCopyTimesOut) {
  const auto port =
      PortPrinter::Open(FifoWithRoomFor(100), PortKind::kParallel, Query(), kShortDeadline);
  ASSERT_NE(port, nullptr);
  // Counts accepted characters only; the refused one ends the loop. The bound of 2000 makes a port
  // that never refuses fail the check below rather than loop forever.
  int accepted = 0;
  std::uint8_t status = kPrinterReady;
  while (accepted < 2000 && (status = port->PrintCharacter('c')) == kPrinterReady) ++accepted;
  EXPECT_EQ(accepted, 100);
  // The injected register still reads ready, so the time-out bit is added to 90h instead of
  // replacing it.
  EXPECT_EQ(static_cast<int>(status), kPrinterReady | kPrinterTimeOut);
  EXPECT_FALSE(port->SendText("trailer")) << "the text channel times out as well";

  // The printer takes bytes again: so does the port.
  const std::string drained = DrainFifo();
  // The filler comes out first and the accepted characters last. Any part of "trailer" that had
  // got through would show up in this tail.
  EXPECT_EQ(drained.substr(drained.size() - 100), std::string(100, 'c'));
  EXPECT_EQ(port->PrintCharacter('d'), kPrinterReady);
  EXPECT_EQ(DrainFifo(), "d");
}

TEST_F(PortPrinterTest, WriteFailuresGiveTheirStatusBits) {
  // /dev/full refuses every write with ENOSPC, as lp does when out of paper.
  const auto full = PortPrinter::Open("/dev/full", PortKind::kParallel, Query(), kShortDeadline);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(static_cast<int>(full->PrintCharacter('x')), kPrinterReady | kPrinterOutOfPaper);
  EXPECT_FALSE(full->SendText("x"));

  // A terminal whose other end is gone fails with EIO, as an off-line lp.
  const auto gone = PortPrinter::Open(RawTerminal(), PortKind::kParallel, Query(), kShortDeadline);
  ASSERT_NE(gone, nullptr);
  close(master_);
  // Already closed above; left in the list, TearDown would close that number a second time, by
  // then perhaps another file's.
  std::erase(fds_, master_);
  EXPECT_EQ(static_cast<int>(gone->PrintCharacter('x')), kPrinterReady | kPrinterIoError);
  EXPECT_FALSE(gone->SendText("x"));
}

TEST_F(PortPrinterTest, APortThatCannotBeOpenedForWritingIsNone) {
  const std::string fifo = folder_ + "/no-reader";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A name that does not exist, a directory, and a FIFO without a reader, on which a blocking open
  // would wait instead of failing.
  const std::string paths[] = {folder_ + "/lp0", folder_, fifo};
  for (const std::string& path : paths) {
    EXPECT_EQ(PortPrinter::Open(path, PortKind::kParallel, Query()), nullptr) << path;
  }
}

}  // namespace
}  // namespace platform::printer
