// SPDX-License-Identifier: MIT
#include "platform/terminal/console_font.h"

#include <optional>

#include "platform/terminal/cp437.h"

namespace platform::terminal {

MappedGlyphs GlyphsMappedInPlace(std::span<const FontMapPair> pairs) {
  MappedGlyphs mapped;
  for (const FontMapPair& pair : pairs) {
    const std::optional<std::uint8_t> code = UnicodeToCp437(pair.code_point);
    if (code && pair.font_position == *code) mapped.set(*code);
  }
  // Code 0 has no glyph of its own and is drawn as a space.
  mapped.set(0, mapped.test(' '));
  return mapped;
}

}  // namespace platform::terminal
