// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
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

// How a child that took a pseudo-terminal over ended, and what it said on
// its pipe: its own words, then the last words ('x') of its handlers.
struct SessionRun {
  int status = 0;
  std::string words;
};

// Runs `body` in a child whose session has started on a pseudo-terminal,
// with the speaker's silencer saying the last words; a child that comes
// back from `body` exits with 3.
SessionRun RunInSession(
    const std::function<void(platform::terminal::TerminalSession&, int words_fd)>& body) {
  int words[2] = {-1, -1};
  EXPECT_EQ(pipe(words), 0);
  int master = -1;
  int slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(words[0]);
    g_last_word_fd = words[1];
    auto started = platform::terminal::TerminalSession::Start(slave, slave);
    if (!started.session) _exit(2);
    platform::SetSpeakerSilencer(WriteLastWord);
    body(*started.session, words[1]);
    _exit(3);
  }
  close(words[1]);
  SessionRun run;
  EXPECT_EQ(waitpid(child, &run.status, 0), child);
  char buffer[64];
  for (ssize_t got = 0; (got = read(words[0], buffer, sizeof buffer)) > 0;) {
    run.words.append(buffer, static_cast<std::size_t>(got));
  }
  close(words[0]);
  close(master);
  close(slave);
  return run;
}

// A run killed while a tone sounds must stop the tone, as the terminal
// session's handler runs the last words before the process ends.
TEST(TerminalSessionTest, AnEndingSignalSaysTheLastWords) {
  const SessionRun run = RunInSession([](platform::terminal::TerminalSession&, int) {
    raise(SIGTERM);  // ends the process
  });
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM);
  ASSERT_FALSE(run.words.empty());
  EXPECT_EQ(run.words[0], 'x');
}

// The rarer ending signals' handlers come with the first frame; one sent
// before still ends the run through them, once they are in.
TEST(TerminalSessionTest, ARareSignalBeforeTheFirstFrameEndsTheRunOnceItIsOut) {
  const SessionRun run =
      RunInSession([](platform::terminal::TerminalSession& session, int words_fd) {
        raise(SIGRTMIN + 2);
        // Held off until then: the run goes on to its first frame.
        const char before = 'b';
        if (write(words_fd, &before, 1) != 1) _exit(4);
        session.CompleteStart();  // the signal ends the process here
      });
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGRTMIN + 2)
      << (WIFEXITED(run.status) ? "exited with " + std::to_string(WEXITSTATUS(run.status)) : "");
  EXPECT_EQ(run.words.substr(0, 2), "bx");
}

}  // namespace
