// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/last_words.h"

namespace {

using platform::terminal::WhyNotATerminal;

TEST(WhyNotATerminalTest, RefusesWhatCannotShowAFullScreen) {
  struct Case {
    bool in_tty;
    bool out_tty;
    const char* term;
    bool refused;
  };
  const Case cases[] = {
      {true, true, "xterm-256color", false},
      {true, true, "linux", false},
      {false, true, "xterm", true},
      {true, false, "xterm", true},
      {true, true, nullptr, true},
      {true, true, "", true},
      {true, true, "dumb", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto why = WhyNotATerminal(cases[i].in_tty, cases[i].out_tty, cases[i].term);
    EXPECT_EQ(why.has_value(), cases[i].refused) << "row " << i;
    if (why) {
      EXPECT_EQ(why->rfind("quorlane: ", 0), 0U) << "row " << i;
    }
  }
}

int g_last_word_fd = -1;
void WriteLastWord() {
  const char word = 'x';
  [[maybe_unused]] const ssize_t written = write(g_last_word_fd, &word, 1);
}

// A run killed while a tone sounds must stop the tone, as the terminal
// session's handler runs the last words before the process ends.
TEST(TerminalSessionTest, AnEndingSignalSaysTheLastWords) {
  int words[2] = {-1, -1};
  ASSERT_EQ(pipe(words), 0);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(words[0]);
    g_last_word_fd = words[1];
    auto started = platform::terminal::TerminalSession::Start(slave, slave);
    if (!started.session) _exit(2);
    platform::SetSpeakerSilencer(WriteLastWord);
    raise(SIGTERM);
    _exit(3);  // not reached: SIGTERM ends the process
  }
  close(words[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  char word = 0;
  EXPECT_EQ(read(words[0], &word, 1), 1);
  EXPECT_EQ(word, 'x');
  close(words[0]);
  close(master);
  close(slave);
}

// The rarer ending signals' handlers come with the first frame; one sent
// before still ends the run through them, once they are in.
TEST(TerminalSessionTest, ARareSignalBeforeTheFirstFrameEndsTheRunOnceItIsOut) {
  int words[2] = {-1, -1};
  ASSERT_EQ(pipe(words), 0);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(words[0]);
    g_last_word_fd = words[1];
    auto started = platform::terminal::TerminalSession::Start(slave, slave);
    if (!started.session) _exit(2);
    platform::SetSpeakerSilencer(WriteLastWord);
    raise(SIGRTMIN + 2);
    // Held off until then: the run goes on to its first frame.
    const char before = 'b';
    if (write(words[1], &before, 1) != 1) _exit(4);
    started.session->CompleteStart();
    _exit(3);  // not reached: the signal ends the process
  }
  close(words[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGRTMIN + 2)
      << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "");
  char said[2] = {};
  EXPECT_EQ(read(words[0], said, 2), 2);
  EXPECT_EQ(std::string(said, 2), "bx");
  close(words[0]);
  close(master);
  close(slave);
}

}  // namespace
