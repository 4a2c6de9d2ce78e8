// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_family.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::terminal::ChooseCapabilities;
using platform::terminal::ColorMode;
using platform::terminal::TerminalFamily;
using platform::terminal::TerminalNames;
using platform::terminal::TerminfoFacts;

// The entries of this machine's terminfo, as far as the program reads them.
constexpr TerminfoFacts kXterm256{256, true, false, true};
// For a family whose traits have `bright_colors`, exactly 8 is raised to 16, so this entry gives
// kAnsi16 under TERM=xterm. A count such as 256 is left as it is.
constexpr TerminfoFacts kXterm8{8, true, false, true};
// The third field alone is enough for kTrueColor: the xterm-direct row passes this entry with no
// COLORTERM.
constexpr TerminfoFacts kXtermDirect{16777216, true, true, true};
// With `bce` false the result rests on the family: kTmux still reports background erase through
// `erases_in_background`, kGnuScreen does not.
constexpr TerminfoFacts kScreen{8, false, false, true};
constexpr TerminfoFacts kScreen256{256, false, false, true};
constexpr TerminfoFacts kTmux256{256, false, false, true};
constexpr TerminfoFacts kLinux{8, true, false, true};
// The same values as kScreen, but used with a TERM that falls to kOther, which has no
// `bright_colors`: 8 stays 8 and gives kAnsi8.
constexpr TerminfoFacts kAnsi{8, false, false, true};
// -1 is the value for an absent `colors`. It is below 8, so the result is monochrome, and it isn't
// the 8 that `bright_colors` raises, so even an xterm TERM stays monochrome.
constexpr TerminfoFacts kVt100{-1, false, false, true};
// Differs from kVt100 in the last field only, so a different result between the two can come from
// nothing but `line_drawing`.
constexpr TerminfoFacts kNoLineDrawing{-1, false, false, false};

// One call's inputs, then the three results expected of it. There is no field for MLTERM; it has a
// test of its own below.
struct Row {
  const char* term;
  const char* colorterm;
  const char* no_color;
  const char* tmux;
  const char* sty;
  // nullopt becomes a null entry pointer, and the colours and background erase then come from the
  // family's traits. That differs from an entry with `colors` -1, which gives monochrome.
  std::optional<TerminfoFacts> entry;
  TerminalFamily family;
  ColorMode colors;
  bool background_erase;
};

// The rows also pin the order of the steps. Colours are settled first, then raised to 24-bit only
// if they are not monochrome, and NO_COLOR is applied last. So vt220 with COLORTERM=truecolor
// stays monochrome, while xterm with an empty NO_COLOR goes 8, 16, kTrueColor.
TEST(ChooseCapabilitiesTest, FromTheEntryTheFamilyAndTheEnvironment) {
  // Only being set and not empty counts for TMUX and STY; the text is never parsed.
  const char* in_tmux = "/tmp/tmux-0/default,1,0";
  const char* in_screen = "1234.pts-0.host";
  using F = TerminalFamily;
  using C = ColorMode;
  const Row rows[] = {
      // Today's terminals, as before.
      {"xterm-256color", nullptr, nullptr, nullptr, nullptr, kXterm256, F::kXterm, C::kAnsi16,
       true},
      {"xterm-256color", "truecolor", nullptr, nullptr, nullptr, kXterm256, F::kXterm,
       C::kTrueColor, true},
      {"xterm-256color", "24bit", nullptr, nullptr, nullptr, kXterm256, F::kXterm, C::kTrueColor,
       true},
      {"xterm-256color", "TrueColor", nullptr, nullptr, nullptr, kXterm256, F::kXterm, C::kAnsi16,
       true},
      {"xterm-256color", "", nullptr, nullptr, nullptr, kXterm256, F::kXterm, C::kAnsi16, true},
      // TERM=xterm's entry says 8 colours; xterm shows 16.
      {"xterm", nullptr, nullptr, nullptr, nullptr, kXterm8, F::kXterm, C::kAnsi16, true},
      {"xterm-direct", nullptr, nullptr, nullptr, nullptr, kXtermDirect, F::kXterm, C::kTrueColor,
       true},
      {"rxvt-unicode-256color", "rxvt-xpm", nullptr, nullptr, nullptr, kXterm256, F::kRxvt,
       C::kAnsi16, true},
      {"xterm-kitty", "truecolor", nullptr, nullptr, nullptr, std::nullopt, F::kKitty,
       C::kTrueColor, true},
      {"alacritty", nullptr, nullptr, nullptr, nullptr, std::nullopt, F::kXterm, C::kAnsi16, true},
      // tmux erases in the background colour, though its entries have no bce.
      {"tmux-256color", "truecolor", nullptr, in_tmux, nullptr, kTmux256, F::kTmux, C::kTrueColor,
       true},
      {"screen", nullptr, nullptr, in_tmux, nullptr, kScreen, F::kTmux, C::kAnsi16, true},
      // GNU screen: no bce, and never 24-bit colour, whatever COLORTERM says.
      {"screen", "truecolor", nullptr, nullptr, in_screen, kScreen, F::kGnuScreen, C::kAnsi16,
       false},
      {"screen.xterm-256color", "truecolor", nullptr, nullptr, in_screen, kScreen256, F::kGnuScreen,
       C::kAnsi16, false},
      {"screen", nullptr, nullptr, in_tmux, in_screen, kScreen, F::kGnuScreen, C::kAnsi16, false},
      // The Linux console: 8 colours with bold for bright, never 24-bit.
      {"linux", nullptr, nullptr, nullptr, nullptr, kLinux, F::kLinuxConsole, C::kAnsi8, true},
      {"linux", "truecolor", nullptr, nullptr, nullptr, kLinux, F::kLinuxConsole, C::kAnsi8, true},
      {"linux-16color", "24bit", nullptr, nullptr, nullptr, std::nullopt, F::kLinuxConsole,
       C::kAnsi8, true},
      // 8 colours and none.
      {"ansi", nullptr, nullptr, nullptr, nullptr, kAnsi, F::kOther, C::kAnsi8, false},
      {"vt100", nullptr, nullptr, nullptr, nullptr, kVt100, F::kOther, C::kMonochrome, false},
      {"vt220", "truecolor", nullptr, nullptr, nullptr, kVt100, F::kOther, C::kMonochrome, false},
      {"xterm-mono", nullptr, nullptr, nullptr, nullptr, kVt100, F::kXterm, C::kMonochrome, false},
      // No entry and no known family: as an xterm.
      {"no-such-terminal", nullptr, nullptr, nullptr, nullptr, std::nullopt, F::kOther, C::kAnsi16,
       true},
      {nullptr, "truecolor", nullptr, nullptr, nullptr, std::nullopt, F::kOther, C::kTrueColor,
       true},
      // NO_COLOR, set and not empty, wins.
      {"xterm-256color", "truecolor", "1", nullptr, nullptr, kXterm256, F::kXterm, C::kMonochrome,
       true},
      {"linux", nullptr, "yes", nullptr, nullptr, kLinux, F::kLinuxConsole, C::kMonochrome, true},
      {"xterm", "truecolor", "", nullptr, nullptr, kXterm8, F::kXterm, C::kTrueColor, true},
  };
  for (const Row& row : rows) {
    // Filled by position, so the order must stay that of TerminalNames. `mlterm` is left at
    // nullptr, without which the xterm rows would come out as kMlterm.
    const TerminalNames names{row.term, row.colorterm, row.no_color, row.tmux, row.sty};
    // The pointer refers into the row's own optional, which outlives the call.
    const auto got = ChooseCapabilities(names, row.entry ? &*row.entry : nullptr);
    // Names the row in a failure message. A null `term` must be replaced here, since a std::string
    // can't be built from a null pointer.
    const std::string name = std::string(row.term ? row.term : "(unset)") +
                             " COLORTERM=" + (row.colorterm ? row.colorterm : "(unset)") +
                             " NO_COLOR=" + (row.no_color ? row.no_color : "(unset)") +
                             (row.tmux ? " in tmux" : "") + (row.sty ? " in screen" : "");
    // EXPECT rather than ASSERT: a failing row doesn't stop the rows after it.
    EXPECT_EQ(got.family, row.family) << name;
    EXPECT_EQ(got.colors, row.colors) << name;
    EXPECT_EQ(got.background_erase, row.background_erase) << name;
  }
}

// mlterm says TERM=xterm and sets MLTERM; a terminal started from it
// inherits MLTERM, so a TERM of another family wins.
TEST(ChooseCapabilitiesTest, MltermByItsNameOrItsVariable) {
  struct Case {
    const char* term;
    const char* mlterm;
    const char* tmux;
    TerminalFamily family;
  };
  const char* in_tmux = "/tmp/tmux-0/default,1,0";
  // The last four rows depend on the order of checks in FamilyOf: linux, screen, xterm-kitty and
  // rxvt are matched before MLTERM is looked at. xterm-kitty also starts with "xterm", so testing
  // MLTERM earlier would turn it into kMlterm.
  const Case cases[] = {
      {"xterm", "3.9.3", nullptr, TerminalFamily::kMlterm},
      {"xterm-256color", "3.9.3", nullptr, TerminalFamily::kMlterm},
      {"mlterm", nullptr, nullptr, TerminalFamily::kMlterm},
      {"mlterm-256color", "3.9.3", nullptr, TerminalFamily::kMlterm},
      {"xterm-256color", "", nullptr, TerminalFamily::kXterm},
      {"xterm-kitty", "3.9.3", nullptr, TerminalFamily::kKitty},
      {"rxvt-unicode", "3.9.3", nullptr, TerminalFamily::kRxvt},
      {"screen", "3.9.3", in_tmux, TerminalFamily::kTmux},
      {"linux", "3.9.3", nullptr, TerminalFamily::kLinuxConsole},
  };
  for (const Case& c : cases) {
    // `sty` stays null, so the "screen" case with TMUX set resolves to kTmux.
    const TerminalNames names{.term = c.term, .tmux = c.tmux, .mlterm = c.mlterm};
    // One entry serves every case because the family is chosen from the names alone.
    EXPECT_EQ(ChooseCapabilities(names, &kXterm256).family, c.family)
        << c.term << " MLTERM=" << (c.mlterm ? c.mlterm : "(unset)");
  }
  EXPECT_TRUE(platform::terminal::BlockCursorsOnly(TerminalFamily::kMlterm));
  EXPECT_FALSE(platform::terminal::BlockCursorsOnly(TerminalFamily::kXterm));
}

TEST(ChooseCapabilitiesTest, LineDrawingOnlyWhereTheEntryHasIt) {
  // This TERM matches no known prefix and gives kOther, so no family rule is involved.
  const TerminalNames names{.term = "dumb-ish"};
  EXPECT_FALSE(ChooseCapabilities(names, &kNoLineDrawing).line_drawing);
  EXPECT_TRUE(ChooseCapabilities(names, &kVt100).line_drawing);
  // Without an entry the set is assumed to be there, for every family; only an entry can turn it
  // off.
  EXPECT_TRUE(ChooseCapabilities(names, nullptr).line_drawing);
}

}  // namespace
