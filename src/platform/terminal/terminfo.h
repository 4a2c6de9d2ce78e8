// SPDX-License-Identifier: MIT
// The terminal's terminfo entry, read once at start straight from its
// compiled file (terminfo(5)): only the few capabilities the program asks
// (terminal_family.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/terminal/terminal_family.h"

namespace platform::terminal {

// The entry of `term`, found as ncurses finds it: in $TERMINFO, then
// $HOME/.terminfo, then each folder of $TERMINFO_DIRS (an empty element
// standing for the system's list), then the system's list (/etc/terminfo,
// /lib/terminfo, /usr/share/terminfo). Nothing when TERM is unset, is no
// plain file name, or has no whole entry in any of them.
std::optional<TerminfoFacts> ReadTerminfo(const char* term);

// The facts of one compiled entry (either number width, with or without
// its extended part); nothing when the bytes are no whole entry.
std::optional<TerminfoFacts> ParseTerminfo(std::span<const std::uint8_t> entry);

// The largest compiled entry: string offsets are 16-bit.
inline constexpr std::size_t kMaxTerminfoBytes = 32768;

}  // namespace platform::terminal
