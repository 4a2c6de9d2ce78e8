// SPDX-License-Identifier: MIT
// End to end: the menu's clock across New York's daylight-saving changes of
// 2027, rewritten whole, the hidden cursor back on the highlighted item after
// it. libfaketime moves the program's real-time clock (clock_gettime and
// the timerfd it sleeps on) to 01:59:55 local time on the night of a change
// and leaves the monotonic clock alone; every frame the program sends is
// replayed in libvterm and the clock read back. libfaketime comes in
// ahead of the shared C library, which the program is linked to.
#include <gtest/gtest.h>
#include <time.h>

#include <ostream>
#include <string>

#include "test_support/program_facts.h"
#include "test_support/pty_process.h"
#include "test_support/sanitizers.h"
#include "test_support/utc_time.h"
#include "test_support/vterm_screen.h"

namespace {

using test_support::PtyProcess;

const std::string kFrameEnd = "\x1b[?2026l";
constexpr int kClockRow = program_facts::kClockRow;
constexpr int kClockColumn = program_facts::kClockColumn;
constexpr int kClockWidth = 10;  // " 12:00 pm "

// The clock's text without the blanks around it.
std::string ClockText(const test_support::VtermScreen& screen) {
  const std::string text = screen.Text(kClockRow, kClockColumn, kClockWidth);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Night {
  const char* name;
  std::int64_t start_utc;  // 01:59:55 local time
  const char* after;       // the clock after 1:59 am
};

void PrintTo(const Night& night, std::ostream* out) {
  *out << night.name;
}

class MenuClockTest : public ::testing::TestWithParam<Night> {};

TEST_P(MenuClockTest, TurnsFromOneFiftyNineToTheTimeThatFollows) {
  if (std::string(FAKETIME_LIBRARY).empty()) GTEST_SKIP() << "libfaketime is not installed";
  // libfaketime sets itself up on its first clock call with dlsym, which
  // calls malloc. A sanitizer's allocator that reads the clock while it holds
  // its own lock (ThreadSanitizer's does, as it fills a free list) then
  // waits on that lock for ever, in some runs and not others, as the
  // allocator's layout falls. A fault of the two runtimes together: the
  // clock is tested where neither sanitizer's allocator is linked in.
  if (test_support::kAddressSanitizer || test_support::kThreadSanitizer) {
    GTEST_SKIP() << "libfaketime deadlocks with a sanitizer's malloc";
  }
  const Night& night = GetParam();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const double offset =
      static_cast<double>(night.start_utc - now.tv_sec) - static_cast<double>(now.tv_nsec) / 1e9;
  PtyProcess process({QUORLANE_PATH},
                     {{"TERM", "xterm-256color"},
                      {"COLORTERM", ""},
                      {"NO_COLOR", ""},
                      {"TZ", "America/New_York"},
                      {"LD_PRELOAD", FAKETIME_LIBRARY},
                      {"FAKETIME", (offset < 0 ? "" : "+") + std::to_string(offset)},
                      {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}});
  test_support::VtermScreen screen;
  std::string first;
  std::string clock;
  std::string frame;
  test_support::VtermScreen::Cursor before_frame;
  int frames = 0;
  std::size_t shown = 0;
  // The clock of every frame until it shows something other than 1:59 am.
  while (clock.empty() || clock == "1:59 am") {
    ASSERT_TRUE(process.WaitForOutput(kFrameEnd, shown, 30'000))
        << "no frame after the clock showed '" << clock << "'";
    const std::size_t end = process.Output().find(kFrameEnd, shown) + kFrameEnd.size();
    frame = process.Output().substr(shown, end - shown);
    before_frame = screen.CursorNow();
    ++frames;
    screen.Feed(frame);
    shown = end;
    clock = ClockText(screen);
    if (first.empty()) first = clock;
  }
  // Started late on a busy machine, a run may see only the time after the
  // change; what it shows is still checked.
  EXPECT_EQ(clock, night.after) << "the first clock shown: " << first;
  // A screen reader says what changed: the whole time, blanks around it
  // included, not the digits that moved; and the hidden cursor it follows
  // goes back where it rested (on the first screen, where its drawing
  // ended, until a key moves the highlight).
  EXPECT_NE(frame.find(" " + clock + " "), std::string::npos) << "the clock's frame: " << frame;
  if (frames > 1) {
    const test_support::VtermScreen::Cursor cursor = screen.CursorNow();
    EXPECT_EQ(cursor.row, before_frame.row);
    EXPECT_EQ(cursor.column, before_frame.column);
  }
}

// Spring forward: 01:59:59 EST is followed by 03:00:00 EDT. Fall back:
// 01:59:59 EDT is followed by 01:00:00 EST.
INSTANTIATE_TEST_SUITE_P(
    NewYork2027, MenuClockTest,
    ::testing::Values(
        Night{"SpringForward", test_support::UtcSeconds(2027, 3, 14, 6, 59, 55), "3:00 am"},
        Night{"FallBack", test_support::UtcSeconds(2027, 11, 7, 5, 59, 55), "1:00 am"}),
    [](const ::testing::TestParamInfo<Night>& tested) { return std::string(tested.param.name); });

}  // namespace
