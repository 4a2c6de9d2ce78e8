// SPDX-License-Identifier: MIT
// Every way out of a run on the real terminal leaves the terminal as it
// was: its settings, the cursor shown, the normal screen back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

#include "test_support/pty_process.h"
#include "test_support/sanitizers.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::PtyProcess;

const char* const kFrameEnd = "\x1b[?2026l";
const char* const kBackToNormalScreen = "\x1b[?1049l";

const std::map<std::string, std::string> kXterm = {
    {"TERM", "xterm-256color"}, {"COLORTERM", ""}, {"NO_COLOR", ""}};

std::vector<std::string> Tour() {
  return {TERMINAL_TOUR_PATH};
}

// ThreadSanitizer takes SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGFPE,
// SIGPIPE and SIGSYS for faults of the thread they reach, even when kill()
// sent them, and runs the handler at once, also inside its own runtime:
// one that came while the program was in an intercepted call (putting in
// its handlers after the first frame) deadlocked on the runtime's lock.
// Under it, a run counts as started once the program is at rest.
using test_support::kThreadSanitizer;

// Starts the tour and waits for its first frame; the settings of the fresh
// terminal are kept to compare with.
struct StartedTour {
  explicit StartedTour(bool job_control = false) : process(Tour(), kXterm, 80, 25, job_control) {
    before = PtyProcess::FreshSettings();
    started = process.WaitForOutput(kFrameEnd) && (!kThreadSanitizer || process.WaitAtRest());
  }
  PtyProcess process;
  std::optional<termios> before;
  bool started = false;
};

// The way out, from the cancel that starts it (no frame holds a CAN) to
// the end of the output.
std::string LeaveString(const PtyProcess& process) {
  const std::string& output = process.Output();
  const std::size_t cancel = output.rfind('\x18');
  return cancel == std::string::npos ? std::string() : output.substr(cancel);
}

void ExpectTerminalGivenBack(StartedTour& tour) {
  const std::optional<termios> after = tour.process.Settings();
  ASSERT_TRUE(tour.before && after);
  EXPECT_TRUE(PtyProcess::SameSettings(*tour.before, *after)) << "terminal settings changed";
  const std::string& output = tour.process.Output();
  const std::size_t leave = output.rfind(kBackToNormalScreen);
  ASSERT_NE(leave, std::string::npos) << "never left the alternate screen";
  const std::string tail = LeaveString(tour.process);
  ASSERT_NE(tail, "") << "the way out cancels no escape sequence";
  EXPECT_NE(tail.find(kBackToNormalScreen), std::string::npos);
  for (const char* undo : {"\x1b[?2004l", "\x1b[?25h", "\x1b[?7h", "\x1b[?2026l"}) {
    EXPECT_NE(tail.find(undo), std::string::npos) << "not undone: " << undo + 1;
  }
}

TEST(TerminalLifecycleTest, RunsInRawModeOnTheAlternateScreen) {
  StartedTour tour;
  ASSERT_TRUE(tour.started);
  const std::optional<termios> during = tour.process.Settings();
  ASSERT_TRUE(during);
  EXPECT_EQ(during->c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
  EXPECT_EQ(during->c_iflag & (IXON | ICRNL), 0U);
  const std::string& output = tour.process.Output();
  EXPECT_LT(output.find("\x1b[?1049h"), output.find(kFrameEnd));
  EXPECT_NE(output.find("\x1b[?7l"), std::string::npos);
}

TEST(TerminalLifecycleTest, KeysEndingTheRun) {
  const std::pair<std::string, PtyProcess::Exit> cases[] = {
      {"q", {false, 0}},
      {"\x03", {false, 130}},  // Ctrl-C
      {"e", {false, 3}},       // exit() skips the destructors
      {"t", {true, SIGABRT}},  // std::terminate
  };
  for (const auto& [key, expected] : cases) {
    SCOPED_TRACE("key " + std::to_string(static_cast<int>(key[0])));
    StartedTour tour;
    ASSERT_TRUE(tour.started);
    tour.process.Send(key);
    const auto exit = tour.process.Wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->signaled, expected.signaled);
    EXPECT_EQ(exit->code, expected.code);
    ExpectTerminalGivenBack(tour);
  }
}

TEST(TerminalLifecycleTest, SignalsEndingTheRun) {
  // Every signal whose default action ends the process.
  std::vector<int> signals = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE,
                              SIGILL,    SIGABRT, SIGTRAP, SIGSYS,  SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) signals.push_back(real_time);
  for (const int signal_number : signals) {
    SCOPED_TRACE(std::to_string(signal_number) + " " + strsignal(signal_number));
    StartedTour tour;
    ASSERT_TRUE(tour.started);
    tour.process.Signal(signal_number);
    const auto exit = tour.process.Wait();
    ASSERT_TRUE(exit) << "still running";
    EXPECT_TRUE(exit->signaled);
    EXPECT_EQ(exit->code, signal_number);
    ExpectTerminalGivenBack(tour);
  }
}

TEST(TerminalLifecycleTest, SignalIgnoredAtTheStartStaysIgnored) {
  // As nohup or a parent leaves it: the shell's empty trap ignores it.
  const std::string tour = TERMINAL_TOUR_PATH;
  PtyProcess process({"/bin/sh", "-c", "trap '' USR1 HUP; exec " + tour}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kFrameEnd));
  process.Signal(SIGUSR1);
  process.Signal(SIGHUP);
  // A signal not ignored would have ended the run before this key is read.
  process.Send("x");
  EXPECT_TRUE(process.WaitForOutput("120;0")) << "the run ended";
  process.Send("q");
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
}

// The terminal stops reading while the program writes: SIGTERM still ends
// the run at once, and gives the terminal back when it reads again.
// Each resize repaints the whole tour; unread, the frames fill the terminal
// until a write blocks in the middle of one.
bool FillUntilAWriteBlocks(PtyProcess& process) {
  for (int i = 0; i < 2000; ++i) {
    process.Resize(i % 2 == 0 ? 100 : 80, i % 2 == 0 ? 40 : 25);
    if (process.WaitBlockedWriting(20)) return true;
  }
  return false;
}

TEST(TerminalLifecycleTest, EndingSignalWhileTheTerminalDoesNotRead) {
  StartedTour tour;
  ASSERT_TRUE(tour.started);
  ASSERT_TRUE(FillUntilAWriteBlocks(tour.process)) << "the terminal never filled";
  tour.process.Signal(SIGTERM);
  const auto exit = tour.process.WaitUnread();
  ASSERT_TRUE(exit) << "SIGTERM waited for the terminal";
  EXPECT_TRUE(exit->signaled);
  EXPECT_EQ(exit->code, SIGTERM);
  tour.process.WaitForOutput(kBackToNormalScreen, 0, 1000);
  ExpectTerminalGivenBack(tour);
}

// How many bytes the UTF-8 character at the end of `text` lacks: 0 when
// the text ends between characters.
std::size_t MissingFromLastCharacter(const std::string& text) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(4, text.size()); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0U) == 0x80U) continue;  // a continuation byte
    const std::size_t length = byte < 0x80U ? 1 : byte < 0xE0U ? 2 : byte < 0xF0U ? 3 : 4;
    return length > back ? length - back : 0;
  }
  return 0;
}

// Stopped while it waits for room in the middle of a frame, the run is
// sent SIGTERM and continued: the way out completes the character the
// terminal has the start of before it cancels, so that the terminal shows
// no broken character and takes the cancel as one. The terminal is read
// dry while the run is stopped, so the way out has room for all of it.
TEST(TerminalLifecycleTest, EndingSignalCompletesTheCharacterAFrameWasCutIn) {
  StartedTour tour(/*job_control=*/true);
  ASSERT_TRUE(tour.started);
  PtyProcess& process = tour.process;
  // Only some cuts fall inside a character: the terminal is filled again
  // until one does, each time after a key (the tour names it), so that the
  // frames fall differently against the terminal's room.
  bool cut_inside = false;
  for (int attempt = 0; attempt < 200 && !cut_inside; ++attempt) {
    process.Send("x");
    ASSERT_TRUE(FillUntilAWriteBlocks(process)) << "the terminal never filled";
    process.Signal(SIGSTOP);
    ASSERT_TRUE(process.WaitStopped());
    for (std::size_t seen = 0; seen != process.Output().size();) {
      seen = process.Output().size();
      process.Collect(100);
    }
    cut_inside = MissingFromLastCharacter(process.Output()) > 0;
    if (!cut_inside) process.Signal(SIGCONT);
  }
  ASSERT_TRUE(cut_inside) << "no frame was cut inside a character";
  const std::size_t cut = process.Output().size();
  process.Signal(SIGTERM);
  process.Signal(SIGCONT);
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->signaled);
  const std::size_t cancel = process.Output().find('\x18', cut);
  ASSERT_NE(cancel, std::string::npos) << "no way out";
  EXPECT_EQ(MissingFromLastCharacter(process.Output().substr(0, cancel)), 0U)
      << "cut at "
      << testing::PrintToString(process.Output().substr(cut - 3, cancel + 1 - cut + 3));
  ExpectTerminalGivenBack(tour);
}

TEST(TerminalLifecycleTest, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  StartedTour tour(/*job_control=*/true);
  ASSERT_TRUE(tour.started);
  tour.process.Signal(SIGTSTP);
  ASSERT_TRUE(tour.process.WaitStopped());
  ExpectTerminalGivenBack(tour);

  const std::size_t resumed_at = tour.process.Output().size();
  tour.process.Signal(SIGCONT);
  ASSERT_TRUE(tour.process.WaitForOutput(kFrameEnd, resumed_at)) << "no repaint after resume";
  const std::string after = tour.process.Output().substr(resumed_at);
  EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(after.find("Terminal tour"), std::string::npos) << "not repainted in full";
  const std::optional<termios> during = tour.process.Settings();
  ASSERT_TRUE(during);
  EXPECT_EQ(during->c_lflag & (ICANON | ECHO), 0U);

  tour.process.Send("q");
  const auto exit = tour.process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  ExpectTerminalGivenBack(tour);
}

// A stop that cuts a frame short: once resumed, the terminal is taken again
// and repainted, with nothing of the rest of that frame in between.
TEST(TerminalLifecycleTest, StopInTheMiddleOfAFrameDropsItsRest) {
  StartedTour tour(/*job_control=*/true);
  ASSERT_TRUE(tour.started);
  ASSERT_TRUE(FillUntilAWriteBlocks(tour.process)) << "the terminal never filled";
  tour.process.Signal(SIGTSTP);
  ASSERT_TRUE(tour.process.WaitStopped());
  ExpectTerminalGivenBack(tour);

  const std::size_t resumed_at = tour.process.Output().size();
  tour.process.Signal(SIGCONT);
  ASSERT_TRUE(tour.process.WaitForOutput("Terminal tour", resumed_at)) << "not repainted";
  const std::string after = tour.process.Output().substr(resumed_at);
  const std::size_t enter = after.find("\x18\x1b[?1049h");
  ASSERT_NE(enter, std::string::npos) << "the terminal not taken again";
  const std::string before_frame = after.substr(enter, after.find("\x1b[?2026h", enter) - enter);
  EXPECT_TRUE(std::regex_match(before_frame, std::regex("\x18(\x1b\\[\\?[0-9]+[hlsr])*")))
      << testing::PrintToString(before_frame);
  tour.process.Send("q");
  ASSERT_TRUE(tour.process.Wait());
  ExpectTerminalGivenBack(tour);
}

TEST(TerminalLifecycleTest, StopWithoutAShellKeepsTheTerminal) {
  // A program whose process group has no parent shell cannot be stopped;
  // it takes the terminal back at once and repaints.
  StartedTour tour;
  ASSERT_TRUE(tour.started);
  const std::size_t from = tour.process.Output().size();
  tour.process.Signal(SIGTSTP);
  ASSERT_TRUE(tour.process.WaitForOutput("Terminal tour", from));
  const std::optional<termios> during = tour.process.Settings();
  ASSERT_TRUE(during);
  EXPECT_EQ(during->c_lflag & (ICANON | ECHO), 0U);
  tour.process.Send("q");
  ASSERT_TRUE(tour.process.Wait());
  ExpectTerminalGivenBack(tour);
}

TEST(TerminalLifecycleTest, TerminalGoingAwayEndsTheRun) {
  StartedTour tour;
  ASSERT_TRUE(tour.started);
  tour.process.Hangup();
  const auto exit = tour.process.Wait();
  ASSERT_TRUE(exit) << "the run went on without a terminal";
}

TEST(TerminalLifecycleTest, ResizeRepaintsAtOnce) {
  StartedTour tour;
  ASSERT_TRUE(tour.started);
  const std::size_t from = tour.process.Output().size();
  tour.process.Resize(60, 20);
  ASSERT_TRUE(tour.process.WaitForOutput("80x24", from)) << "no request to enlarge";
  const std::size_t grown = tour.process.Output().size();
  tour.process.Resize(100, 40);
  ASSERT_TRUE(tour.process.WaitForOutput("Terminal tour", grown)) << "screen not back";
  tour.process.Send("q");
  ASSERT_TRUE(tour.process.Wait());
}

TEST(TerminalLifecycleTest, ResizeToNothingAndBackRepaints) {
  StartedTour tour;
  ASSERT_TRUE(tour.started);
  std::size_t from = tour.process.Output().size();
  tour.process.Resize(0, 0);
  ASSERT_TRUE(tour.process.WaitForOutput("\x1b[2J", from)) << "the screen left in view";
  EXPECT_EQ(tour.process.Output().find("80x24", from), std::string::npos) << "a request to enlarge";
  from = tour.process.Output().size();
  tour.process.Resize(80, 25);
  ASSERT_TRUE(tour.process.WaitForOutput(kFrameEnd, from));
  ASSERT_TRUE(tour.process.WaitForOutput("Last key", from)) << "not repainted";
  EXPECT_NE(tour.process.Output().find("Terminal tour", from), std::string::npos);
  tour.process.Send("q");
  ASSERT_TRUE(tour.process.Wait());
}

// Two resizes while the program is busy come as one signal, with the size
// as it was before them; the terminal may have lost the screen meanwhile.
TEST(TerminalLifecycleTest, ShrinkAndGrowWhileBusyRepaints) {
  StartedTour tour;
  ASSERT_TRUE(tour.started);
  tour.process.Send("h");
  ASSERT_TRUE(tour.process.WaitForOutput("Holding"));
  const std::size_t from = tour.process.Output().size();
  tour.process.Resize(60, 20);
  tour.process.Resize(80, 25);
  tour.process.Signal(SIGUSR1);
  EXPECT_TRUE(tour.process.WaitForOutput("Terminal tour", from)) << "not repainted";
  tour.process.Send("q");
  const auto exit = tour.process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
}

// The cursor's shape is reset on the way out only if the run set it: the
// reset gives the terminal's default, which may not be the user's.
TEST(TerminalLifecycleTest, CursorShapeResetOnlyWhenItWasSet) {
  struct Case {
    const char* what;
    bool show_cursor;
    int signal_number;  // 0: quit with q
  };
  const Case cases[] = {
      {"cursor never shown", false, 0},
      {"cursor never shown, SIGTERM", false, SIGTERM},
      {"cursor shown", true, 0},
      {"cursor shown, SIGTERM", true, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartedTour tour;
    ASSERT_TRUE(tour.started);
    if (c.show_cursor) {
      tour.process.Send("c");
      ASSERT_TRUE(tour.process.WaitForOutput("\x1b[3 q")) << "no underline cursor";
    }
    if (c.signal_number != 0) {
      tour.process.Signal(c.signal_number);
    } else {
      tour.process.Send("q");
    }
    ASSERT_TRUE(tour.process.Wait());
    ExpectTerminalGivenBack(tour);
    const std::string leave = LeaveString(tour.process);
    EXPECT_EQ(leave.find("\x1b[0 q") != std::string::npos, c.show_cursor) << "reset";
    EXPECT_EQ(tour.process.Output().find("\x1b[0 q") != std::string::npos, c.show_cursor);
  }
}

TEST(TerminalLifecycleTest, KittyKeyboardIsTakenWhenTheTerminalAnswers) {
  const test_support::TempDir dir("quorlane-kitty-");
  const std::string log = dir.File("keys");
  PtyProcess process({TERMINAL_TOUR_PATH, "--log", log}, kXterm);
  // The kitty query, then the cursor style's, then the device attributes.
  ASSERT_TRUE(process.WaitForOutput("\x1b[?u\x1bP$q q\x1b\\\x1b[c")) << "no kitty query";
  // Answer as kitty does: the flags, then the device attributes.
  process.Send("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(process.WaitForOutput("\x1b[>25u")) << "flags not pushed";
  // a with Caps Lock on, then b with Num Lock on as well, as kitty sends
  // them: the letters in the case Caps Lock gives, the indicators lit.
  std::size_t before = process.Output().size();
  process.Send("\x1b[97;65u");
  EXPECT_TRUE(process.WaitForOutput(" CAPS", before)) << "Caps Lock indicator not redrawn";
  before = process.Output().size();
  process.Send("\x1b[98;193u");
  EXPECT_TRUE(process.WaitForOutput(" NUM ", before)) << "Num Lock indicator not redrawn";
  process.Send("\x1b[113u");  // q
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  const std::string& output = process.Output();
  EXPECT_NE(output.find("\x1b[<u", output.rfind("\x1b[>25u")), std::string::npos)
      << "flags not popped";
  std::ifstream keys(log);
  std::string all((std::istreambuf_iterator<char>(keys)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "65;0\n66;0\n113;0\n");
}

TEST(TerminalLifecycleTest, RefusesWhatIsNoFullScreenTerminal) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      {"TERM=dumb", {{"TERM", "dumb"}}},
      {"TERM unset", {{"TERM", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyProcess process(Tour(), c.env);
    const auto exit = process.Wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 2);
    EXPECT_NE(process.Output().find("quorlane: "), std::string::npos);
    EXPECT_EQ(process.Output().find("\x1b["), std::string::npos) << "drew something";
  }
}

TEST(TerminalLifecycleTest, RefusesInputThatIsNoTerminal) {
  const std::string command = std::string(TERMINAL_TOUR_PATH) + " </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  ASSERT_TRUE(got);
  EXPECT_STREQ(line, "quorlane: standard input and output must be a terminal\n");
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
