// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_family.h"

#include <array>
#include <cstring>
#include <string_view>

namespace platform::terminal {

namespace {

// What each family needs beyond its terminfo entry, and what it has when
// TERM has no entry on this machine.
struct FamilyTraits {
  TerminalFamily family;
  // Shows SGR 90-97 though its entry says 8 colours (TERM=xterm).
  bool bright_colors;
  // Erases in the current background though its entry has no `bce` (tmux
  // does; its entries come from screen's, which does not).
  bool erases_in_background;
  // Takes 24-bit colour where COLORTERM or the entry says so. The Linux
  // console turns it into the wrong colours and GNU screen 4 drops it.
  bool direct_color;
  // Without an entry: its colours, `bce`, and the line-drawing set.
  int colors_without_entry;
  bool bce_without_entry;
};

// clang-format off
constexpr std::array<FamilyTraits, 8> kFamilies = {{
    {TerminalFamily::kXterm,        true,  false, true,  16, true},
    {TerminalFamily::kRxvt,         true,  false, true,  16, true},
    {TerminalFamily::kKitty,        true,  false, true,  16, true},
    {TerminalFamily::kMlterm,       true,  false, true,  16, true},
    {TerminalFamily::kTmux,         true,  true,  true,  16, true},
    {TerminalFamily::kGnuScreen,    true,  false, false, 8,  false},
    {TerminalFamily::kLinuxConsole, false, false, false, 8,  true},
    // An unknown TERM without an entry is taken for an xterm, as before
    // terminals had entries of their own.
    {TerminalFamily::kOther,        false, false, true,  16, true},
}};
// clang-format on

const FamilyTraits& TraitsOf(TerminalFamily family) {
  for (const FamilyTraits& traits : kFamilies) {
    if (traits.family == family) return traits;
  }
  return kFamilies.back();
}

bool StartsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

bool IsSet(const char* value) {
  return value != nullptr && value[0] != '\0';
}

bool SaysDirectColor(const char* colorterm) {
  return colorterm != nullptr &&
         (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// The TERM prefixes of the xterm family beyond "xterm" itself.
constexpr std::array<std::string_view, 8> kXtermKin = {
    "vte", "gnome", "konsole", "alacritty", "foot", "wezterm", "ghostty", "iterm",
};

}  // namespace

TerminalFamily FamilyOf(const TerminalNames& names) {
  const char* term = names.term;
  if (StartsWith(term, "linux")) return TerminalFamily::kLinuxConsole;
  if (StartsWith(term, "tmux")) return TerminalFamily::kTmux;
  if (StartsWith(term, "screen")) {
    // tmux's own default TERM is screen's; inside tmux, TMUX is set and STY
    // is not (unless GNU screen runs inside tmux, when both are).
    return IsSet(names.tmux) && !IsSet(names.sty) ? TerminalFamily::kTmux
                                                  : TerminalFamily::kGnuScreen;
  }
  if (StartsWith(term, "xterm-kitty")) return TerminalFamily::kKitty;
  if (StartsWith(term, "rxvt")) return TerminalFamily::kRxvt;
  // mlterm says TERM=xterm by default, and names itself in MLTERM.
  if (StartsWith(term, "mlterm") || (IsSet(names.mlterm) && StartsWith(term, "xterm"))) {
    return TerminalFamily::kMlterm;
  }
  if (StartsWith(term, "xterm")) return TerminalFamily::kXterm;
  for (const std::string_view prefix : kXtermKin) {
    if (StartsWith(term, prefix)) return TerminalFamily::kXterm;
  }
  return TerminalFamily::kOther;
}

TerminalCapabilities ChooseCapabilities(const TerminalNames& names, const TerminfoFacts* entry) {
  TerminalCapabilities capabilities;
  capabilities.family = FamilyOf(names);
  const FamilyTraits& traits = TraitsOf(capabilities.family);

  int colors = traits.colors_without_entry;
  capabilities.background_erase = traits.bce_without_entry;
  capabilities.line_drawing = true;
  if (entry != nullptr) {
    colors = entry->colors;
    if (colors == 8 && traits.bright_colors) colors = 16;
    capabilities.background_erase = entry->bce || traits.erases_in_background;
    capabilities.line_drawing = entry->line_drawing;
  }

  if (colors < 8) {
    capabilities.colors = ColorMode::kMonochrome;
  } else if (colors < 16) {
    capabilities.colors = ColorMode::kAnsi8;
  } else {
    capabilities.colors = ColorMode::kAnsi16;
  }
  const bool direct = SaysDirectColor(names.colorterm) || (entry != nullptr && entry->direct_color);
  if (capabilities.colors != ColorMode::kMonochrome && traits.direct_color && direct) {
    capabilities.colors = ColorMode::kTrueColor;
  }
  if (IsSet(names.no_color)) capabilities.colors = ColorMode::kMonochrome;
  return capabilities;
}

bool UsesDecscusr(TerminalFamily family) {
  return family != TerminalFamily::kLinuxConsole;
}

bool AsksCursorStyle(TerminalFamily family) {
  return family == TerminalFamily::kXterm || family == TerminalFamily::kRxvt ||
         family == TerminalFamily::kKitty || family == TerminalFamily::kMlterm ||
         family == TerminalFamily::kTmux;
}

bool SetsCursorColor(TerminalFamily family) {
  return family == TerminalFamily::kRxvt;
}

bool BlockCursorsOnly(TerminalFamily family) {
  return family == TerminalFamily::kMlterm;
}

}  // namespace platform::terminal
