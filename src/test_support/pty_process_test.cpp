// SPDX-License-Identifier: MIT
#include "test_support/pty_process.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::PtyProcess;

// A byte sent to a program that has read all its input counts as unread at
// once, though the kernel may still be carrying it to the terminal's input
// queue: the soak and the whole-program tests take "nothing unread" for
// "the program has had every key".
TEST(PtyProcessTest, AByteJustSentCountsAsUnread) {
  PtyProcess process({"/bin/sh", "-c", "stty raw -echo && echo ready && exec sleep 60"}, {});
  ASSERT_TRUE(process.WaitForOutput("ready"));
  // The program's own terminal, to empty its input as a program reading it would.
  const std::string terminal = "/proc/" + std::to_string(process.pid()) + "/fd/0";
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int round = 1; round <= 300; ++round) {
    ASSERT_EQ(tcflush(fd, TCIFLUSH), 0);
    process.Send("x");
    const auto unread = process.UnreadInput();
    ASSERT_TRUE(unread.has_value());
    ASSERT_EQ(*unread, 1U) << "in round " << round;
  }
  close(fd);
}

}  // namespace
