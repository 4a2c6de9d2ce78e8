// SPDX-License-Identifier: MIT
// Test support: no spooler, or one that never answers. CUPS_SERVER points
// at a socket in a folder of the test's own, which the test may leave
// absent or listen on without answering; the variable is put back
// afterwards.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "test_support/temp_dir.h"

namespace platform::printer {

class NoSpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    socket_ = folder_ + "/cups.sock";
    if (const char* old = getenv("CUPS_SERVER")) old_server_ = old;
    setenv("CUPS_SERVER", socket_.c_str(), 1);
  }
  void TearDown() override {
    if (silent_fd_ >= 0) close(silent_fd_);
    if (reader_fd_ >= 0) close(reader_fd_);
    if (old_server_) {
      setenv("CUPS_SERVER", old_server_->c_str(), 1);
    } else {
      unsetenv("CUPS_SERVER");
    }
  }

  // A spooler that takes the connection and never answers.
  void ListenSilently() {
    silent_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent_fd_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(silent_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent_fd_, 8), 0);
  }

  // A FIFO with its reader open, so that it can be opened as a port.
  std::string ReadableFifo() {
    std::string path = folder_ + "/port";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    reader_fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader_fd_, 0);
    return path;
  }

  // Short, for the socket's path.
  const test_support::TempDir dir_{"quorlane-printer-", test_support::kShortPathParent};
  const std::string folder_ = dir_.Path();
  std::string socket_;
  std::optional<std::string> old_server_;
  int silent_fd_ = -1;
  int reader_fd_ = -1;
};

}  // namespace platform::printer
