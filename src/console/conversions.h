// SPDX-License-Identifier: MIT
// Conversions between numbers and texts, and the small text helpers the
// displays use. Pure functions; texts are code page 437 byte strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Console {

enum class Side : std::uint8_t { kLeft, kRight };

// The decimal digits after a blank (0 and up) or "-" (below 0): 12 -> " 12".
std::string NumberText(std::int32_t number);
// The decimal number at the start of the text after leading blanks, tabs and
// line feeds: a sign, digits, a fraction and an exponent, each optional.
// Reading stops at the first character that cannot continue the number; a
// text without one gives 0.
double TextNumber(std::string_view text);
// The nearest whole number; exactly halfway goes to the even neighbour.
double RoundHalfEven(double value);
// RoundHalfEven, as the 16-bit integer the callers store. Values beyond the
// 16-bit range are clamped to it.
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);
// Only code 32 counts as a blank.
std::string TrimBlanks(std::string_view text, Side side);
// a-z become A-Z; every other code stays.
std::string UpperCase(std::string_view text);

}  // namespace Console
