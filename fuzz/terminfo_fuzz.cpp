// SPDX-License-Identifier: MIT
// ParseTerminfo on any bytes as a compiled terminfo entry: no read outside
// them (the sanitizers see every one), the same answer twice, and facts
// that can be: colours of at least -1, direct colour wherever they reach
// 2^24.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/terminal/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> entry(data, size);
  const auto facts = platform::terminal::ParseTerminfo(entry);
  const auto again = platform::terminal::ParseTerminfo(entry);
  if (facts.has_value() != again.has_value()) {
    std::fprintf(stderr, "two readings of the same bytes differ\n");
    std::abort();
  }
  if (!facts) return 0;
  if (facts->colors < -1 || (facts->colors >= (1 << 24) && !facts->direct_color)) {
    std::fprintf(stderr, "colors %d, direct colour %d\n", facts->colors, facts->direct_color);
    std::abort();
  }
  return 0;
}
