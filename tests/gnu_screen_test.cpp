// SPDX-License-Identifier: MIT
// The program inside GNU screen, inside an xterm-like outer terminal: the
// outer terminal (libvterm) must show every cell as the program's screen
// shows it in that terminal directly. GNU screen erases in the terminal's
// default colours, whatever the program's, and drops 24-bit colour.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "test_support/pty_process.h"
#include "test_support/shell_command.h"
#include "test_support/temp_dir.h"
#include "test_support/vterm_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::PtyProcess;
using test_support::VtermScreen;

const char* const kMenuHelp = "Use Number or Cursor Keys to Select Choice";
const char* const kFrameEnd = "\x1b[?2026l";
const char* const kDown = "\x1b[B";
constexpr int kWaitMs = 10'000;

std::map<std::string, std::string> Environment(const std::string& colorterm) {
  return {{"TERM", "xterm-256color"},
          {"COLORTERM", colorterm},
          {"NO_COLOR", ""},
          {"LC_ALL", "C.UTF-8"},
          {"STY", ""},
          {"TMUX", ""}};
}

bool IsDigit(std::uint32_t c) {
  return c >= '0' && c <= '9';
}

// What differs between two cells as the user sees them (glyph, colours,
// bold, reverse); empty when nothing does. The clock's digits may differ,
// should the minute turn between the two runs.
std::string CellFault(const VtermScreen::Cell& a, const VtermScreen::Cell& b) {
  const auto blank = [](std::uint32_t c) { return c == 0 ? std::uint32_t{' '} : c; };
  const bool same_glyph =
      blank(a.character) == blank(b.character) || (IsDigit(a.character) && IsDigit(b.character));
  if (same_glyph && a.foreground == b.foreground && a.background == b.background &&
      a.bold == b.bold && a.reverse == b.reverse) {
    return "";
  }
  const auto look = [](const VtermScreen::Cell& cell) {
    return "U+" + std::to_string(cell.character) + " fg " + std::to_string(cell.foreground) +
           " bg " + std::to_string(cell.background) + (cell.bold ? " bold" : "") +
           (cell.reverse ? " reverse" : "");
  };
  return look(a) + ", not " + look(b);
}

// What differs between two screens' 80x25 cells; empty when nothing does.
std::string Differences(const VtermScreen& seen, const VtermScreen& wanted) {
  std::string faults;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::string fault = CellFault(seen.CellAt(row, column), wanted.CellAt(row, column));
      if (!fault.empty() && ++count <= 6) {
        faults += "\n  " + std::to_string(row) + "," + std::to_string(column) + ": " + fault;
      }
    }
  }
  if (count > 6) faults += "\n  ... " + std::to_string(count) + " cells in all";
  return faults;
}

// Every cell's glyph, colours, bold and reverse, the clock's digits alike,
// for telling whether a screen has changed.
std::string Looks(const VtermScreen& screen) {
  std::string looks;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const VtermScreen::Cell cell = screen.CellAt(row, column);
      looks += std::to_string(IsDigit(cell.character) ? '0' : cell.character) + "," +
               std::to_string(cell.foreground) + "," + std::to_string(cell.background) +
               (cell.bold ? "b" : "") + (cell.reverse ? "r" : "") + ";";
    }
  }
  return looks;
}

// The program straight in the outer terminal, in 16 colours: what it must
// look like through GNU screen too.
class Direct {
 public:
  Direct() : process_({QUORLANE_PATH}, Environment("")) {}
  // Waits for the frame after `text` and returns the screen.
  const VtermScreen& After(const std::string& text) {
    const std::size_t at = process_.Output().size();
    EXPECT_TRUE(process_.WaitForOutput(text, at));
    const std::size_t shown = process_.Output().find(text, at);
    EXPECT_TRUE(process_.WaitForOutput(kFrameEnd, shown));
    vterm_.Feed(process_.Output().substr(fed_));
    fed_ = process_.Output().size();
    return vterm_;
  }
  // Waits for whole frames that change the screen (beyond the clock's
  // digits) and returns it: a frame that only turns the minute, or that
  // came before the key was read, is not the key's.
  const VtermScreen& AfterChange() {
    const std::string before = Looks(vterm_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    const std::size_t frame_end_length = std::string_view(kFrameEnd).size();
    do {
      process_.Collect(50);
      const std::size_t last = process_.Output().rfind(kFrameEnd);
      if (last == std::string::npos || last + frame_end_length <= fed_) continue;
      const std::size_t upto = last + frame_end_length;
      vterm_.Feed(process_.Output().substr(fed_, upto - fed_));
      fed_ = upto;
      if (Looks(vterm_) != before) return vterm_;
    } while (Clock::now() < deadline);
    ADD_FAILURE() << "the key changed nothing on the screen";
    return vterm_;
  }
  void Send(const std::string& keys) { process_.Send(keys); }

 private:
  PtyProcess process_;
  VtermScreen vterm_;
  std::size_t fed_ = 0;
};

class GnuScreenTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    screen_path_ = test_support::ShellOutput("command -v screen");
    if (!screen_path_.empty() && screen_path_.back() == '\n') screen_path_.pop_back();
    if (screen_path_.empty()) GTEST_SKIP() << "screen is not installed";
    // No start-up message, no login record (whose failure it would show),
    // sockets in a folder of the test's own, and no session left running
    // should the test end early: no detaching on a hang-up.
    std::ofstream(dir_.Path() + "/screenrc")
        << "startup_message off\ndeflogin off\nvbell off\nautodetach off\n";
    // screen wants its socket folder private.
    ASSERT_EQ(mkdir((dir_.Path() + "/sockets").c_str(), 0700), 0);
  }

  std::map<std::string, std::string> ScreenEnvironment() const {
    auto env = Environment(GetParam());
    env["SCREENDIR"] = dir_.Path() + "/sockets";
    env["HOME"] = dir_.Path();
    return env;
  }

  // Feeds the screen's output until it looks like `wanted`, or the time is
  // up; the differences left.
  static std::string AwaitLike(PtyProcess& screen, VtermScreen& seen, std::size_t& fed,
                               const VtermScreen& wanted) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    std::string faults;
    do {
      screen.Collect(50);
      seen.Feed(screen.Output().substr(fed));
      fed = screen.Output().size();
      faults = Differences(seen, wanted);
      if (faults.empty()) return "";
    } while (Clock::now() < deadline);
    return faults;
  }

  test_support::TempDir dir_{"quorlane-screen-"};
  std::string screen_path_;
};

TEST_P(GnuScreenTest, EveryCellAsInTheOuterTerminal) {
  Direct direct;
  const VtermScreen& menu = direct.After(kMenuHelp);

  PtyProcess screen({screen_path_, "-q", "-c", dir_.Path() + "/screenrc", QUORLANE_PATH},
                    ScreenEnvironment());
  VtermScreen seen;
  std::size_t fed = 0;
  EXPECT_EQ(AwaitLike(screen, seen, fed, menu), "") << "the main menu";

  // The highlight moved: only colours change.
  direct.Send(kDown);
  const VtermScreen& moved = direct.AfterChange();
  screen.Send(kDown);
  EXPECT_EQ(AwaitLike(screen, seen, fed, moved), "") << "the highlight on item 2";

  // The lookup: a screen of other colours, mostly erased.
  direct.Send("\r");
  const VtermScreen& lookup = direct.After("Enter State abbreviation");
  screen.Send("\r");
  EXPECT_EQ(AwaitLike(screen, seen, fed, lookup), "") << "the lookup";

  // Ctrl-C ends the program, and with its only window screen.
  screen.Send("\x03");
  EXPECT_TRUE(screen.Wait());
}

INSTANTIATE_TEST_SUITE_P(Colorterm, GnuScreenTest, testing::Values("", "truecolor"),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.param.empty() ? std::string("Ansi") : "TrueColor";
                         });

}  // namespace
