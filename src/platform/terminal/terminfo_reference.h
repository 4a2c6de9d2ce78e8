// SPDX-License-Identifier: MIT
// The tests' reference for the terminfo reader: the same facts read through
// ncurses' libtinfo (setupterm), which the program itself does not link.
#pragma once

#include <optional>

#include "platform/terminal/terminal_family.h"

namespace platform::terminal {

// What setupterm and tigetflag/tigetnum/tigetstr say of `term`'s entry,
// with the environment as it is; nothing when setupterm refuses it.
std::optional<TerminfoFacts> ReadWithLibtinfo(const char* term);

}  // namespace platform::terminal
