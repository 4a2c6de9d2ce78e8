/*
 * Checks the choice of colour mode against one table of inputs, passing each row's strings
 * straight to the function, so the environment the test runs in plays no part.
 */
#include "platform/terminal/color_mode.h"

#include <gtest/gtest.h>

namespace {

using platform::terminal::ChooseColorMode;
using platform::terminal::ColorMode;

TEST(ChooseColorModeTest, EnvironmentTable) {
  struct Case {
    const char* no_color;
    const char* term;
    const char* colorterm;
    ColorMode mode;
  };
  // Rows that set several values pin the order of the checks: "yes" with "linux" gives
  // kMonochrome, so no_color is decided before term, and "linux" with "truecolor" gives kAnsi16,
  // so term comes before colorterm.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, ColorMode::kAnsi16},
      {nullptr, "xterm-256color", nullptr, ColorMode::kAnsi16},
      {nullptr, "xterm-256color", "truecolor", ColorMode::kTrueColor},
      {nullptr, "xterm-kitty", "24bit", ColorMode::kTrueColor},
      {nullptr, nullptr, "truecolor", ColorMode::kTrueColor},
      {nullptr, "rxvt-unicode", "rxvt-xpm", ColorMode::kAnsi16},  // no truecolour claim
      {nullptr, "xterm", "", ColorMode::kAnsi16},
      {nullptr, "xterm", "TrueColor", ColorMode::kAnsi16},  // the values are lower case
      {nullptr, "linux", nullptr, ColorMode::kAnsi16},
      {nullptr, "linux", "truecolor", ColorMode::kAnsi16},  // the console gets 38;2 wrong
      {nullptr, "linux-16color", "24bit", ColorMode::kAnsi16},
      {"1", "xterm-256color", "truecolor", ColorMode::kMonochrome},
      {"yes", "linux", nullptr, ColorMode::kMonochrome},
      {"0", nullptr, nullptr, ColorMode::kMonochrome},    // any non-empty value counts
      {"", "xterm", "truecolor", ColorMode::kTrueColor},  // empty means unset
      {"", nullptr, nullptr, ColorMode::kAnsi16},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // EXPECT_EQ carries on after a failure, so one run reports each wrong row, numbered from 0.
    EXPECT_EQ(ChooseColorMode(c.no_color, c.term, c.colorterm), c.mode) << "row " << i;
  }
}

}  // namespace
