// SPDX-License-Identifier: MIT
// The Linux console's font as the renderer needs it, from the kernel's map
// of the font (GIO_UNIMAP: each code point the console can show, with the
// position of the font that shows it). Pure: the terminal device reads the
// map.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>

namespace platform::terminal {

// One pair of the console font's map.
struct FontMapPair {
  char32_t code_point = 0;
  std::uint16_t font_position = 0;
};

// For each code of code page 437, whether the console shows its glyph
// (Cp437Glyph) right when sent the glyph's own code point.
using MappedGlyphs = std::bitset<256>;

// The codes whose glyph's code point the map sends to the code's own
// position in the font; code 0, a blank, where the space's goes to the
// space's. A glyph the map lacks, or sends elsewhere, is left out: the
// console would show another glyph, or its replacement character.
MappedGlyphs GlyphsMappedInPlace(std::span<const FontMapPair> pairs);

// Whether the font is in code page 437 order: the smiley, code 1, at
// position 1.
inline bool InCp437Order(const MappedGlyphs& mapped) {
  return mapped.test(1);
}

}  // namespace platform::terminal
