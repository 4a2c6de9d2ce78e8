// SPDX-License-Identifier: MIT
// End to end: the program in tmux with a print spooler of the test's own
// running. Y at the print question prints the screen: the captured job,
// line by line, is what tmux shows, and ends with the trailer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/private_spooler.h"
#include "test_support/program_facts.h"
#include "test_support/shell_command.h"

namespace {

using test_support::PrivateSpooler;

std::string Shell(const std::string& command) {
  return test_support::ShellOutput(command);
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = 0; (at = text.find(separator, from)) != std::string::npos;
       from = at + separator.size()) {
    parts.push_back(text.substr(from, at - from));
  }
  parts.push_back(text.substr(from));
  return parts;
}

// tmux leaves out the blanks at the end of a line that were never written.
std::string WithoutTrailingBlanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

int CodePoints(const std::string& utf8) {
  int count = 0;
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// The program in the only pane of a tmux server of the test's own, with the
// spooler's environment.
class TmuxProgram {
 public:
  explicit TmuxProgram(const PrivateSpooler& spooler)
      : socket_("quorlane-print-test-" + std::to_string(getpid())) {
    const std::string command = "env CUPS_SERVER='" + spooler.Socket() + "' CUPS_SERVERROOT='" +
                                spooler.Folder() + "/etc' HOME='" + spooler.Folder() +
                                "/home' LC_ALL=C.UTF-8 TERM=xterm-256color " + QUORLANE_PATH;
    Tmux("-f /dev/null new-session -d -x 80 -y 25 \"" + command + "\"");
    Tmux("set-option -g escape-time 10");
  }
  TmuxProgram(const TmuxProgram&) = delete;
  TmuxProgram& operator=(const TmuxProgram&) = delete;
  ~TmuxProgram() { Tmux("kill-server"); }

  std::string Tmux(const std::string& arguments) const {
    return Shell("tmux -L " + socket_ + " " + arguments);
  }
  std::vector<std::string> Capture() const {
    std::vector<std::string> lines;
    std::istringstream in(Tmux("capture-pane -p -N"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 400; ++i) {
      for (const std::string& line : Capture()) {
        if (line.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST(PrintingTmuxTest, YAtThePrintQuestionPrintsTheScreenOnTheSpooler) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  const std::string reason = PrivateSpooler::ReasonToSkip();
  if (!reason.empty()) GTEST_SKIP() << reason;
  PrivateSpooler spooler;
  std::string error;
  ASSERT_TRUE(spooler.Start(error)) << error;

  TmuxProgram program(spooler);
  ASSERT_TRUE(program.WaitFor("Main Menu"));
  program.Tmux("send-keys 3 Enter");
  ASSERT_TRUE(program.WaitFor("Print this screen (Y/N)?"));
  program.Tmux("send-keys y");
  ASSERT_TRUE(program.WaitFor("Press <Return> to continue"));
  ASSERT_TRUE(spooler.WaitForCapture());
  const std::vector<std::string> screen = program.Capture();
  ASSERT_EQ(screen.size(), 25U);

  // Two empty lines, the 25 rows, then the trailer.
  const std::vector<std::string> lines = Split(spooler.Captured(), "\r\n");
  ASSERT_GE(lines.size(), 2U + 25U);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  for (std::size_t row = 1; row <= 25; ++row) {
    // The print question's rows were blank when the copy was taken.
    const std::string expected = row == 23 || row == 24 ? "" : screen[row - 1];
    EXPECT_EQ(WithoutTrailingBlanks(lines[row + 1]), WithoutTrailingBlanks(expected))
        << "row " << row;
    EXPECT_EQ(CodePoints(lines[row + 1]), 80) << "row " << row;
  }
  EXPECT_EQ(lines[2], "*" + std::string(77, '-') + "* ");
  EXPECT_EQ(lines[7].substr(0, 15), "    AK - Alaska");
  const std::string trailer = program_facts::PrintTrailer();
  const std::string& captured = spooler.Captured();
  ASSERT_GE(captured.size(), trailer.size());
  EXPECT_EQ(captured.substr(captured.size() - trailer.size()), trailer);
  EXPECT_EQ(spooler.JobCount(), 1);

  program.Tmux("send-keys Enter");
  ASSERT_TRUE(program.WaitFor("Main Menu"));
}

}  // namespace
