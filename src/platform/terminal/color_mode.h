// Which colours the terminal is sent, chosen from the environment.
#pragma once

#include <cstdint>

namespace platform::terminal {

enum class ColorMode : std::uint8_t { kMonochrome, kAnsi16, kTrueColor };

// From the environment values (nullptr = unset): NO_COLOR set and non-empty
// gives monochrome; the Linux console (TERM linux or linux-...) the 16 ANSI
// colours, since it turns 24-bit colours into the wrong ones; COLORTERM
// truecolor or 24bit the exact 24-bit palette; anything else the 16 ANSI
// colours, which every colour terminal has.
ColorMode ChooseColorMode(const char* no_color, const char* term, const char* colorterm);

}  // namespace platform::terminal
