// SPDX-License-Identifier: MIT
// The terminal's terminfo entry, read once at start through ncurses'
// libtinfo: only the few capabilities the program asks (terminal_family.h).
#pragma once

#include <optional>

#include "platform/terminal/terminal_family.h"

namespace platform::terminal {

// The entry of `term`; nothing when TERM is unset or has no entry here.
std::optional<TerminfoFacts> ReadTerminfo(const char* term);

}  // namespace platform::terminal
