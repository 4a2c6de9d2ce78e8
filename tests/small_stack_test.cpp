// SPDX-License-Identifier: MIT
// The program under a small stack limit (`ulimit -s`), printing through a
// spooler of the test's own: the threads it starts have stacks of their own
// size, and a fault on any thread still gives the terminal back.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "test_support/private_spooler.h"
#include "test_support/pty_process.h"
#include "test_support/vterm_screen.h"

namespace {

using test_support::PrivateSpooler;
using test_support::PtyProcess;

// Under a sanitizer its runtime would catch the fault first, and report
// it, before the program's own handler could give the terminal back.
std::string WithoutFaultHandling(const char* variable) {
  const char* options = std::getenv(variable);
  return std::string(options != nullptr ? options : "") + ":handle_segv=0:handle_sigbus=0";
}

const std::map<std::string, std::string> kXterm = {
    {"TERM", "xterm-256color"},
    {"COLORTERM", ""},
    {"NO_COLOR", ""},
    {"LC_ALL", "C.UTF-8"},
    {"ASAN_OPTIONS", WithoutFaultHandling("ASAN_OPTIONS")},
    {"TSAN_OPTIONS", WithoutFaultHandling("TSAN_OPTIONS")}};

// Whether the process has ended (and waits to be reaped).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end == std::string::npos || line.compare(name_end + 1, 2, " Z") == 0;
}

class SmallStackTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const std::string reason = PrivateSpooler::ReasonToSkip();
    if (!reason.empty()) GTEST_SKIP() << reason;
    std::string error;
    ASSERT_TRUE(spooler_.Start(error)) << error;
  }

  // The terminal as a fresh one is, and the run over: by a signal, or not.
  // A run that ended before it took the terminal has written nothing.
  static void ExpectTerminalGivenBack(const PtyProcess& process) {
    const auto fresh = PtyProcess::FreshSettings();
    const auto now = process.Settings();
    ASSERT_TRUE(fresh && now);
    EXPECT_TRUE(PtyProcess::SameSettings(*fresh, *now)) << "the terminal was left raw";
    const std::string& output = process.Output();
    const std::size_t entered = output.find("\x1b[?1049h");
    if (entered == std::string::npos) {
      EXPECT_EQ(output, "") << "written to before the terminal was taken";
      return;
    }
    EXPECT_NE(output.find("\x1b[?1049l", entered), std::string::npos)
        << "the screen was not given back";
  }

  PrivateSpooler spooler_;
};

// The screen so far, fed as the output comes.
class ShownScreen {
 public:
  // Whether it says that the print was not done.
  bool SaysPrintNotDone(const PtyProcess& process) {
    screen_.Feed(std::string_view(process.Output()).substr(fed_));
    fed_ = process.Output().size();
    return screen_.Shows("Turn Printer ON!") || screen_.Shows("Printing failed!");
  }

 private:
  test_support::VtermScreen screen_;
  std::size_t fed_ = 0;
};

// Y at the names list's print question prints it; or, where the limit is
// too small for the program's own start, the run ends by a signal with the
// terminal untouched or given back. The kernel starts the stack at a random
// offset of up to 8 KiB, so at 16 KiB each outcome comes in some runs: a
// fault before the program has taken the terminal (the C library binding a
// function of its own at the first call, which takes a few kilobytes of
// stack) leaves nothing written and the settings as they were; one after
// it is given back by the fault's handler. A limit that small can also be
// too small for the loader of the device helper: the screen then says that
// the print was not done, and the program goes on.
TEST_P(SmallStackTest, PrintsOrEndsWithTheTerminalGivenBack) {
  const std::string limit = std::to_string(GetParam());
  PtyProcess process({"/bin/sh", "-c", "ulimit -s " + limit + " && exec \"$0\"", QUORLANE_PATH},
                     kXterm);
  // The menu, or the way back that a fault's handler writes.
  bool started = false;
  for (int tries = 0; tries < 200 && !started; ++tries) {
    if (process.Output().find("\x1b[?1049l") != std::string::npos || Ended(process.pid())) break;
    started = process.WaitForOutput("Cursor Keys to Select Choice", 0, 50);
  }
  // The names list and its print question; or, where the limit is only
  // just enough for the menu, a fault on the way, whose handler gives the
  // terminal back.
  bool asked = false;
  if (started) {
    process.Send("3\r");
    for (int tries = 0; tries < 200 && !asked && !Ended(process.pid()); ++tries) {
      asked = process.WaitForOutput("Print this screen", 0, 50);
    }
    if (asked) process.Send("y");
  }
  bool printed = false;
  bool not_done = false;
  ShownScreen shown;
  for (int tries = 0; asked && tries < 400 && !printed && !not_done && !Ended(process.pid());
       ++tries) {
    printed = spooler_.WaitForCapture(25);
    if (!printed) {
      process.Collect(25);
      not_done = shown.SaysPrintNotDone(process);
    }
  }
  if (printed) {
    EXPECT_NE(spooler_.Captured().find("Alabama"), std::string::npos);
  }
  if (not_done) {
    EXPECT_LE(GetParam(), 16) << "limits from 64 KiB up print";
    // The program still takes keys: Return asks again or goes on.
    const std::size_t before = process.Output().size();
    process.Send("\r");
    EXPECT_TRUE(process.WaitForOutput("\x1b[", before, 5000)) << "the program took no key";
  }
  if (printed || not_done) process.Signal(SIGTERM);
  const auto exit = process.Wait(10000);
  ASSERT_TRUE(exit) << "the program neither printed nor ended";
  EXPECT_TRUE(exit->signaled) << "status " << exit->code;
  if (printed || not_done) {
    EXPECT_EQ(exit->code, SIGTERM);
  } else {
    EXPECT_NE(exit->code, SIGTERM) << "a fault ended it";
    EXPECT_LE(GetParam(), 16) << "limits from 64 KiB up print";
  }
  ExpectTerminalGivenBack(process);
}

INSTANTIATE_TEST_SUITE_P(Limits, SmallStackTest, testing::Values(16, 64),
                         [](const testing::TestParamInfo<int>& limit) {
                           return "KiB" + std::to_string(limit.param);
                         });

}  // namespace
