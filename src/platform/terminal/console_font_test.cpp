// SPDX-License-Identifier: MIT
#include "platform/terminal/console_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::terminal::FontMapPair;
using platform::terminal::GlyphsMappedInPlace;
using platform::terminal::InCp437Order;
using platform::terminal::MappedGlyphs;

// A few pairs of the kernel's default map for its code page 437 font:
// letters, the space, the smiley, the pointer (two code points for one
// glyph) and the box's line.
const std::vector<FontMapPair> kCp437Pairs = {
    {U' ', 0x20},      {U'Q', 'Q'},       {U'u', 'u'},       {U'\u263A', 0x01},
    {U'\u25B6', 0x10}, {U'\u25BA', 0x10}, {U'\u2500', 0xC4},
};

// `pairs` with `pair` in place of the one for its code point, if any (the
// kernel's map holds a code point once).
std::vector<FontMapPair> With(std::vector<FontMapPair> pairs, FontMapPair pair) {
  for (FontMapPair& earlier : pairs) {
    if (earlier.code_point == pair.code_point) {
      earlier = pair;
      return pairs;
    }
  }
  pairs.push_back(pair);
  return pairs;
}

std::string Codes(const MappedGlyphs& mapped) {
  std::string codes;
  for (std::size_t code = 0; code < mapped.size(); ++code) {
    if (mapped.test(code)) codes += (codes.empty() ? "" : " ") + std::to_string(code);
  }
  return codes;
}

TEST(ConsoleFontTest, AGlyphIsMappedWhereItsCodePointGoesToItsOwnPosition) {
  struct Case {
    const char* name;
    std::vector<FontMapPair> pairs;
    // The codes mapped in place, in decimal.
    std::string mapped;
    bool cp437_order;
  };
  const Case cases[] = {
      // Code 0 is a blank, shown as the space is.
      {"code page 437 order", kCp437Pairs, "0 1 16 32 81 117 196", true},
      // A font with the line at another position: the box goes by position.
      {"the line elsewhere", With(kCp437Pairs, {U'\u2500', 0x2D}), "0 1 16 32 81 117", true},
      {"the line's position holds another glyph", With(kCp437Pairs, {U'\u2550', 0xC4}),
       "0 1 16 32 81 117 196", true},
      // Code page 437 has no euro; the glyph it has at 0x80 is left out.
      {"a code point not in code page 437", With(kCp437Pairs, {U'\u20AC', 0x80}),
       "0 1 16 32 81 117 196", true},
      {"no space: code 0 has no blank either", {{U'\u263A', 0x01}, {U'Q', 'Q'}}, "1 81", true},
      // A Latin-1 font: letters in place, the smiley nowhere.
      {"ISO 8859-1 order", {{U' ', 0x20}, {U'Q', 'Q'}, {U'\u263A', 0xFE}}, "0 32 81", false},
      {"an empty map", {}, "", false},
      // Positions past 255 (a 512-glyph font) are another glyph.
      {"a position past the first 256", {{U'\u263A', 0x101}, {U'Q', 'Q' + 0x100}}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MappedGlyphs mapped = GlyphsMappedInPlace(c.pairs);
    EXPECT_EQ(Codes(mapped), c.mapped);
    EXPECT_EQ(InCp437Order(mapped), c.cp437_order);
  }
}

}  // namespace
