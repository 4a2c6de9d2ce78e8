// Code page 437 and Unicode: the one table the terminal device draws cells
// with and converts typed characters by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::terminal {

// The glyph of a code: for 01-1F and 7F the PC's pictures (smiley, card
// suits, arrows, house), never a control character. Code 0 gives U+0000,
// which has no glyph; it is drawn as a blank.
char32_t Cp437ToUnicode(std::uint8_t code);
// What a screen cell holding `code` shows: its glyph, a blank for code 0.
char32_t Cp437Glyph(std::uint8_t code);
// The code whose glyph is `code_point`, if code page 437 has it (U+0000 has
// none).
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace platform::terminal
