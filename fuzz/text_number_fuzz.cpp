// SPDX-License-Identifier: MIT
// TextNumber on any text: the result is finite and agrees with a reading of
// the same rules by a regular expression and std::from_chars.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <regex>
#include <string>

#include "console/conversions.h"

namespace {

// Blanks, tabs and line feeds, then a sign, digits with an optional
// fraction (at least one digit in all) and an exponent with at least one digit.
const std::regex kNumber(R"(^[ \t\n]*([+-]?)((\d+\.?\d*|\.\d+)([eE][+-]?\d+)?))");

[[noreturn]] void Fail(const std::string& text, double got, double want) {
  std::fprintf(stderr, "TextNumber(\"%s\") = %.17g, the reference reads %.17g\n", text.c_str(), got,
               want);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double got = Console::TextNumber(text);
  if (!std::isfinite(got)) Fail(text, got, 0.0);

  std::smatch match;
  if (!std::regex_search(text, match, kNumber)) {
    if (got != 0.0) Fail(text, got, 0.0);
    return 0;
  }
  const std::string digits = match[2].str();
  double magnitude = 0.0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (end != digits.data() + digits.size()) Fail(text, got, std::nan(""));
  const bool negative = match[1].str() == "-";
  if (error == std::errc::result_out_of_range) {
    // Too large gives the largest double of the sign; too small, a
    // subnormal or zero (from_chars leaves those to the caller).
    const double largest = std::numeric_limits<double>::max();
    const bool huge = std::fabs(got) == largest;
    const bool tiny = std::fabs(got) < std::numeric_limits<double>::min();
    if (!huge && !tiny) Fail(text, got, negative ? -largest : largest);
    if (got != 0.0 && std::signbit(got) != negative) Fail(text, got, -got);
    return 0;
  }
  const double want = negative ? -magnitude : magnitude;
  if (got != want || std::signbit(got) != std::signbit(want)) Fail(text, got, want);
  return 0;
}
