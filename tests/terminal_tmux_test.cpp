// SPDX-License-Identifier: MIT
// The real terminal device in a real terminal: the tour program in tmux,
// its screen read back with capture-pane and its keys sent with send-keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal/cp437.h"
#include "test_support/shell_command.h"
#include "test_support/temp_dir.h"

namespace {

std::string Shell(const std::string& command) {
  return test_support::ShellOutput(command);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One tmux server of the test's own, with the tour in its only pane.
class TmuxTour {
 public:
  // `prefix` goes before the tour's command line (an `env ...` for example).
  TmuxTour(int columns, int rows, const std::string& prefix = "")
      : socket_("quorlane-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_)),
        log_(dir_.File("keys")) {
    Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
         std::to_string(rows) + " '" + prefix + TERMINAL_TOUR_PATH + " --log " + log_ + "'");
    Tmux("set-option -g escape-time 10");
  }
  ~TmuxTour() { Tmux("kill-server"); }

  std::string Tmux(const std::string& arguments) const {
    return Shell("tmux -L " + socket_ + " " + arguments);
  }
  std::vector<std::string> Capture(bool with_colours = false) const {
    return Lines(Tmux(std::string("capture-pane -p -N") + (with_colours ? " -e" : "")));
  }
  // Waits until `text` shows anywhere on the pane.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      for (const std::string& line : Capture()) {
        if (line.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  std::vector<std::string> LoggedKeys(std::size_t expected) const {
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(log_);
      keys.clear();
      for (std::string line; std::getline(in, line);) keys.push_back(line);
      if (keys.size() >= expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return keys;
  }

 private:
  static inline int count_ = 0;
  std::string socket_;
  const test_support::TempDir dir_{"quorlane-tmux-"};
  std::string log_;
};

std::string Utf8(std::uint8_t code) {
  std::string out;
  platform::terminal::AppendUtf8(out, platform::terminal::Cp437Glyph(code));
  return out;
}

bool HaveTmux() {
  return !Shell("command -v tmux").empty();
}

TEST(TerminalTmuxTest, EveryGlyphShowsInItsCell) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxTour tour(80, 25);
  ASSERT_TRUE(tour.WaitFor("Terminal tour"));
  const std::vector<std::string> screen = tour.Capture();
  ASSERT_EQ(screen.size(), 25U);
  for (int row = 0; row < 4; ++row) {
    std::string expected = std::string(8, ' ');
    for (int column = 0; column < 64; ++column) {
      expected += Utf8(static_cast<std::uint8_t>(row * 64 + column));
    }
    EXPECT_EQ(screen[static_cast<std::size_t>(5 + row)].substr(0, expected.size()), expected)
        << "glyph row " << row;
  }
  EXPECT_EQ(screen[0].substr(0, 9), "\u250c\u2500\u2500") << "title box corner";
}

// A cell's SGR colour codes (39 and 49: the terminal's own).
struct CellColours {
  int foreground = 39;
  int background = 49;
  friend bool operator==(const CellColours&, const CellColours&) = default;
};

// `pen` after the SGR parameters `codes` ("1;31", say).
void ApplySgr(const std::string& codes, CellColours& pen) {
  std::istringstream parameters(codes);
  for (std::string code; std::getline(parameters, code, ';');) {
    const int value = code.empty() ? 0 : std::stoi(code);
    if (value == 0) pen = {};
    if ((value >= 30 && value <= 39) || (value >= 90 && value <= 97)) pen.foreground = value;
    if ((value >= 40 && value <= 49) || (value >= 100 && value <= 107)) pen.background = value;
  }
}

// The colours of each cell of a `capture-pane -e` capture, which sends
// only the changes of the SGR state, across the lines too.
std::vector<std::vector<CellColours>> ParseColours(const std::vector<std::string>& lines) {
  std::vector<std::vector<CellColours>> cells;
  CellColours pen;
  for (const std::string& line : lines) {
    std::vector<CellColours>& row = cells.emplace_back();
    for (std::size_t i = 0; i < line.size();) {
      if (line.compare(i, 2, "\x1b[") == 0) {
        const std::size_t end = line.find('m', i);
        if (end == std::string::npos) break;
        ApplySgr(line.substr(i + 2, end - i - 2), pen);
        i = end + 1;
        continue;
      }
      row.push_back(pen);
      ++i;
      while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return cells;
}

// PC colour order to ANSI: bits 0 and 2 swapped.
int Ansi(int pc) {
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

TEST(TerminalTmuxTest, EveryColourShowsInItsCell) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxTour tour(80, 25);
  ASSERT_TRUE(tour.WaitFor("Terminal tour"));
  const auto colours = ParseColours(tour.Capture(/*with_colours=*/true));
  ASSERT_GE(colours.size(), 12U);
  for (int attribute = 0; attribute < 128; ++attribute) {
    const std::size_t row = 10 + static_cast<std::size_t>(attribute / 64);
    const std::size_t column = 8 + static_cast<std::size_t>(attribute % 64);
    ASSERT_LT(column, colours[row].size());
    const int foreground = attribute & 15;
    const CellColours expected{(foreground < 8 ? 30 : 90) + Ansi(foreground & 7),
                               40 + Ansi(attribute >> 4)};
    EXPECT_EQ(colours[row][column], expected) << "attribute " << attribute;
  }
}

TEST(TerminalTmuxTest, KeysArriveAsPcKeys) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxTour tour(80, 25);
  ASSERT_TRUE(tour.WaitFor("Terminal tour"));
  const std::pair<const char*, const char*> keys[] = {
      {"Up", "0;72"},       {"Down", "0;80"},   {"Left", "0;75"},    {"Right", "0;77"},
      {"Home", "0;71"},     {"End", "0;79"},    {"PPage", "0;73"},   {"NPage", "0;81"},
      {"IC", "0;82"},       {"DC", "0;83"},     {"F1", "0;59"},      {"F5", "0;63"},
      {"F10", "0;68"},      {"F11", "0;133"},   {"F12", "0;134"},    {"C-Left", "0;115"},
      {"C-Right", "0;116"}, {"C-End", "0;117"}, {"C-Home", "0;119"}, {"BTab", "0;15"},
      {"M-a", "0;30"},      {"Enter", "13;0"},  {"Tab", "9;0"},      {"BSpace", "8;0"},
      {"x", "120;0"},       {"Escape", "27;0"},
  };
  std::vector<std::string> expected;
  for (const auto& [name, logged] : keys) {
    tour.Tmux(std::string("send-keys ") + name);
    expected.push_back(logged);
    // Each key read before the next is sent: an Escape (taken after its
    // quiet time) would otherwise be Alt with the key after it.
    ASSERT_EQ(tour.LoggedKeys(expected.size()).size(), expected.size()) << "after " << name;
  }
  tour.Tmux("send-keys -l '\u00e9\u00df'");  // typed UTF-8 becomes code page 437
  expected.push_back("130;0");
  expected.push_back("225;0");
  EXPECT_EQ(tour.LoggedKeys(expected.size()), expected);
}

TEST(TerminalTmuxTest, LargerTerminalShowsTheScreenTopLeft) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxTour tour(100, 40);
  ASSERT_TRUE(tour.WaitFor("Terminal tour"));
  const std::vector<std::string> screen = tour.Capture();
  ASSERT_EQ(screen.size(), 40U);
  EXPECT_NE(screen[1].find("Terminal tour"), std::string::npos);
  for (std::size_t row = 25; row < 40; ++row) {
    EXPECT_EQ(screen[row].find_first_not_of(' '), std::string::npos) << "row " << row + 1;
  }
}

TEST(TerminalTmuxTest, SmallTerminalAsksToBeEnlargedAndComesBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxTour tour(60, 20);
  ASSERT_TRUE(tour.WaitFor("80x24"));
  bool only_request = true;
  for (const std::string& line : tour.Capture()) {
    if (line.find("Terminal tour") != std::string::npos) only_request = false;
  }
  EXPECT_TRUE(only_request);
  tour.Tmux("resize-window -x 80 -y 25");
  EXPECT_TRUE(tour.WaitFor("Terminal tour"));
}

}  // namespace

namespace {

// A private X server for as long as the test runs.
class XServer {
 public:
  // On display `number`, by default one of this test process's own. Ready
  // once Xvfb itself says it takes connections (-displayfd); an Xvfb that
  // cannot have the display (another test's server holds it) is not ready,
  // so that a test never talks to a server that is not its own.
  explicit XServer(int number = 50 + getpid() % 1000) : display_(":" + std::to_string(number)) {
    int ready_pipe[2];
    if (pipe2(ready_pipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int ready_fd = dup(ready_pipe[1]);  // without close-on-exec
      const std::string ready_arg = std::to_string(ready_fd);
      // -noreset: an X server resets when its last client leaves, which
      // would undo a lock key that xdotool pressed before the program had
      // connected.
      execlp("Xvfb", "Xvfb", display_.c_str(), "-displayfd", ready_arg.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready_pipe[1]);
    // The display's number and a line end, or nothing when Xvfb ends.
    std::string said;
    pollfd in{ready_pipe[0], POLLIN, 0};
    char byte = 0;
    while (said.find('\n') == std::string::npos && poll(&in, 1, 10000) > 0 &&
           read(ready_pipe[0], &byte, 1) == 1) {
      said += byte;
    }
    close(ready_pipe[0]);
    ready_ = said == display_.substr(1) + "\n";
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(TerminalTmuxTest, LockKeysFollowTheXIndicators) {
  if (!HaveTmux() || Shell("command -v Xvfb").empty() || Shell("command -v xdotool").empty()) {
    GTEST_SKIP() << "needs tmux, Xvfb and xdotool";
  }
  XServer x;
  ASSERT_TRUE(x.ready()) << "Xvfb did not start";
  // A local X session: the X server's indicators are the keyboard's.
  TmuxTour tour(80, 25, "env -u SSH_CONNECTION -u SSH_TTY DISPLAY=" + x.display() + " ");
  ASSERT_TRUE(tour.WaitFor("Terminal tour"));
  const auto indicators = [&tour] {
    const auto colours = ParseColours(tour.Capture(/*with_colours=*/true));
    const CellColours reverse{30, 47};
    return std::make_pair(colours.at(24).at(69) == reverse, colours.at(24).at(75) == reverse);
  };
  const std::pair<const char*, std::pair<bool, bool>> steps[] = {
      {nullptr, {false, false}},
      {"Caps_Lock", {true, false}},
      {"Num_Lock", {true, true}},
      {"Caps_Lock", {false, true}},
  };
  // The X server's indicators reach the program on a thread of its own,
  // and the tour shows them before each key wait: a key at a time, each
  // read and the screen redrawn before the next, until they show (or the
  // overall limit).
  std::size_t keys_read = 0;
  for (const auto& [key, expected] : steps) {
    if (key != nullptr) Shell("DISPLAY=" + x.display() + " xdotool key " + key);
    std::pair<bool, bool> shown{};
    for (int tries = 0; tries < 200 && shown != expected; ++tries) {
      tour.Tmux("send-keys z");
      ++keys_read;
      ASSERT_EQ(tour.LoggedKeys(keys_read).size(), keys_read);
      ASSERT_TRUE(tour.WaitFor("Terminal tour"));
      shown = indicators();
    }
    EXPECT_EQ(shown, expected) << "after " << (key ? key : "start");
  }
}

// An X server that comes only after the program has started (a cold start,
// a server slow to answer): its indicators show once it answers, and no key
// waited for it meanwhile.
TEST(TerminalTmuxTest, LockKeysFollowAnXServerThatComesLate) {
  if (!HaveTmux() || Shell("command -v Xvfb").empty() || Shell("command -v xdotool").empty()) {
    GTEST_SKIP() << "needs tmux, Xvfb and xdotool";
  }
  const int display = 1050 + getpid() % 1000;
  TmuxTour tour(80, 25,
                "env -u SSH_CONNECTION -u SSH_TTY DISPLAY=:" + std::to_string(display) + " ");
  ASSERT_TRUE(tour.WaitFor("Terminal tour"));
  tour.Tmux("send-keys z");
  ASSERT_EQ(tour.LoggedKeys(1).size(), 1U) << "a key waited for the X server";
  const XServer x(display);
  ASSERT_TRUE(x.ready()) << "Xvfb did not start";
  Shell("DISPLAY=" + x.display() + " xdotool key Caps_Lock");
  const CellColours reverse{30, 47};
  bool caps_shown = false;
  // The program tries again after a pause of at most a few seconds.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (std::size_t keys_read = 1; std::chrono::steady_clock::now() < limit && !caps_shown;
       ++keys_read) {
    tour.Tmux("send-keys z");
    ASSERT_EQ(tour.LoggedKeys(keys_read + 1).size(), keys_read + 1);
    caps_shown = ParseColours(tour.Capture(/*with_colours=*/true)).at(24).at(69) == reverse;
  }
  EXPECT_TRUE(caps_shown) << "the late X server's Caps Lock never showed";
}

}  // namespace
