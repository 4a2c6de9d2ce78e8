// SPDX-License-Identifier: MIT
#include "console/conversions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace Console {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the run of digits at `pos`.
std::size_t DigitsAt(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return end - pos;
}

// `number` when it is a sign and up to fifteen digits, which a double holds
// exactly: counted here, without strtod (the menu reads one at every key).
std::optional<double> ExactWhole(std::string_view number) {
  constexpr std::size_t kExactDigits = 15;
  const bool negative = !number.empty() && number.front() == '-';
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) number.remove_prefix(1);
  if (number.empty() || number.size() > kExactDigits) return std::nullopt;
  std::int64_t whole = 0;
  for (const char c : number) {
    if (!IsDigit(c)) return std::nullopt;
    whole = whole * 10 + (c - '0');
  }
  const auto value = static_cast<double>(whole);
  return negative ? -value : value;
}

}  // namespace

std::string NumberText(std::int32_t number) {
  std::string digits = std::to_string(number);
  return number >= 0 ? " " + digits : digits;
}

double TextNumber(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  const std::size_t start = pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  const std::size_t whole_digits = DigitsAt(text, pos);
  pos += whole_digits;
  std::size_t fraction_digits = 0;
  if (pos < text.size() && text[pos] == '.') {
    fraction_digits = DigitsAt(text, pos + 1);
    if (whole_digits + fraction_digits > 0) pos += 1 + fraction_digits;
  }
  if (whole_digits + fraction_digits == 0) return 0.0;
  // An exponent counts only when at least one digit follows it.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exponent = pos + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponent_digits = DigitsAt(text, exponent);
    if (exponent_digits > 0) pos = exponent + exponent_digits;
  }
  if (const std::optional<double> whole = ExactWhole(text.substr(start, pos - start))) {
    return *whole;
  }
  // The scan above has fixed the exact extent, so strtod sees nothing it
  // could read differently (no hex, no "inf", no locale).
  const std::string number(text.substr(start, pos - start));
  double value = std::strtod(number.c_str(), nullptr);
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);
  return value;
}

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction < 0.5) return lower;
  if (fraction > 0.5) return lower + 1.0;
  // Even when half of it is whole (exact: halving a double loses nothing
  // here), without fmod, the one function that linked libm into the program.
  return std::floor(lower / 2.0) * 2.0 == lower ? lower : lower + 1.0;
}

namespace {

// RoundHalfEven, held within the range of the integer type.
template <typename Integer>
Integer RoundClamped(double value) {
  const double rounded = RoundHalfEven(value);
  if (std::isnan(rounded)) return 0;
  if (rounded <= std::numeric_limits<Integer>::min()) return std::numeric_limits<Integer>::min();
  if (rounded >= std::numeric_limits<Integer>::max()) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(rounded);
}

}  // namespace

std::int16_t RoundToInt16(double value) {
  return RoundClamped<std::int16_t>(value);
}

std::int32_t RoundToInt32(double value) {
  return RoundClamped<std::int32_t>(value);
}

std::string TrimBlanks(std::string_view text, Side side) {
  if (side == Side::kLeft) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
  }
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace Console
