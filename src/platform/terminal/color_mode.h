// SPDX-License-Identifier: MIT
// Which colours the terminal is sent.
#pragma once

#include <cstdint>

namespace platform::terminal {

// kMonochrome: no colour, the looks of a monochrome PC display (bold,
// underline, reverse). kAnsi8: the 8 ANSI colours, bright foregrounds
// through bold. kAnsi16: the 16 ANSI colours (SGR 90-97 for the bright
// ones). kTrueColor: the exact 24-bit PC palette.
enum class ColorMode : std::uint8_t { kMonochrome, kAnsi8, kAnsi16, kTrueColor };

}  // namespace platform::terminal
