// The program itself in a pseudo-terminal: how a run ends, as a user sees it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "support/pty_process.h"

namespace {

using test_support::PtyProcess;

const std::map<std::string, std::string> kXterm = {
    {"TERM", "xterm-256color"}, {"COLORTERM", ""}, {"NO_COLOR", ""}};
const char* const kMenuHelp = "Use Number or Cursor Keys to Select Choice";

// What the program wrote after it gave the terminal back.
std::string AfterTheRun(const PtyProcess& process) {
  const std::string& output = process.Output();
  const std::size_t left = output.rfind("\x1b[?1049l");
  return left == std::string::npos ? std::string() : output.substr(left + 8);
}

TEST(QuorlaneRunTest, QuitLeavesTheCreditsInViewAndEndsWithStatus0) {
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Send("6\r");
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  const std::string after = AfterTheRun(process);
  EXPECT_NE(after.find("Quorlane -- v 1.30"), std::string::npos);
  EXPECT_NE(after.find("Free to distribute without fee!"), std::string::npos);
  EXPECT_EQ(after.find('\x1b'), std::string::npos) << "no control sequence after the run";
  // Rows 1 to 22, so that the prompt comes on row 23.
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 22);
  const auto fresh = PtyProcess::FreshSettings();
  const auto now = process.Settings();
  ASSERT_TRUE(fresh && now);
  EXPECT_TRUE(PtyProcess::SameSettings(*fresh, *now));
}

TEST(QuorlaneRunTest, CtrlCInTheLookupEndsWithBreak) {
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Send("2\r");
  ASSERT_TRUE(process.WaitForOutput("Enter State abbreviation"));
  process.Send("ny\x03");
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 130);
  const std::string after = AfterTheRun(process);
  EXPECT_NE(after.find("ny*Break*"), std::string::npos) << after;
}

TEST(QuorlaneRunTest, TerminatedRunLeavesNothingBehind) {
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Signal(SIGTERM);
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->signaled);
  EXPECT_EQ(AfterTheRun(process), "");
}

}  // namespace
