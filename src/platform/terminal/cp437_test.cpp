#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::terminal::Cp437ToUnicode;
using platform::terminal::UnicodeToCp437;

TEST(Cp437Test, EveryCodeButZeroHasAGlyphThatIsNoControlCharacter) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code;
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
  }
  EXPECT_EQ(Cp437ToUnicode(0), U'\0');
}

TEST(Cp437Test, KnownGlyphs) {
  const std::pair<int, char32_t> cases[] = {
      {0x01, U'\u263A'}, {0x0B, U'\u2642'}, {0x0C, U'\u2640'}, {0x10, U'\u25BA'},
      {0x11, U'\u25C4'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xDA, U'\u250C'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [code, glyph] : cases) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), glyph) << "code " << code;
  }
}

TEST(Cp437Test, UnicodeBackToCp437RoundTripsAndRefusesTheRest) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code);
  }
  for (const char32_t none : {U'\0', U'\u20AC', U'\u00C0', U'\U0001F600', U'\x07', U'\x80'}) {
    EXPECT_EQ(UnicodeToCp437(none), std::nullopt) << static_cast<int>(none);
  }
}

TEST(Cp437Test, Utf8Encoding) {
  std::string out;
  for (const char32_t c : {U'A', U'\u00E9', U'\u263A', U'\U0001F600'}) {
    platform::terminal::AppendUtf8(out, c);
  }
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80");
}

}  // namespace
