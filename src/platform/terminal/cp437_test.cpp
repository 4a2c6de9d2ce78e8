// SPDX-License-Identifier: MIT
#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using platform::terminal::Cp437Glyph;
using platform::terminal::GlyphBytes;
using platform::terminal::GlyphSet;
using platform::terminal::GlyphsFor;
using platform::terminal::GlyphText;
using platform::terminal::PrintJobText;
using platform::terminal::UnicodeToCp437;

// A GlyphBytes written without a set, such as {"A"}, is kEither by default, so the tables below
// name a set only where it is kAscii or kLines.
constexpr GlyphSet kEither = GlyphSet::kEither;
constexpr GlyphSet kAscii = GlyphSet::kAscii;
constexpr GlyphSet kLines = GlyphSet::kLineDrawing;

}  // namespace

namespace platform::terminal {

// googletest finds this by argument-dependent lookup, so it has to stand in the namespace of
// GlyphBytes. A failed comparison then reads, for example, "\xE9" in either.
void PrintTo(const GlyphBytes& glyph, std::ostream* out) {
  *out << '"';
  for (const char c : glyph.bytes) {
    // Where char is signed, 0xE9 would be a negative number, fail the range test for the wrong
    // reason and print as FFFFFFE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      *out << c;
    } else {
      *out << "\\x" << std::hex << std::uppercase << int{byte} << std::dec;
    }
  }
  // Indexed by the enumerator's value, so the order must follow the declaration of GlyphSet:
  // kEither 0, kAscii 1, kLineDrawing 2.
  const char* sets[] = {"either", "ASCII", "line drawing"};
  *out << "\" in " << sets[static_cast<int>(glyph.set)];
}

}  // namespace platform::terminal

namespace {

TEST(Cp437Test, EveryCodeButZeroHasAGlyphThatIsNoControlCharacter) {
  std::set<char32_t> seen;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code;
    // The reverse lookup depends on distinct glyphs: with two codes on one code point,
    // UnicodeToCp437 could return only one of them.
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
  }
  // Code 0 shares the blank with 0x20, which is why the loop leaves it out: it would count as a
  // repeat.
  EXPECT_EQ(Cp437Glyph(0), U' ');
}

TEST(Cp437Test, KnownGlyphs) {
  // Several of these have look-alikes elsewhere in Unicode: E1 is the sharp s and not the Greek
  // beta, E6 the micro sign U+00B5 and not the Greek mu U+03BC, and F9 and FA are two different
  // dots.
  const std::pair<int, char32_t> cases[] = {
      {0x01, U'\u263A'}, {0x0B, U'\u2642'}, {0x0C, U'\u2640'}, {0x10, U'\u25BA'},
      {0x11, U'\u25C4'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xDA, U'\u250C'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [code, glyph] : cases) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(code)), glyph) << "code " << code;
  }
}

TEST(Cp437Test, UnicodeBackToCp437RoundTripsAndRefusesTheRest) {
  // Starts at 1 since code 0 cannot come back: its blank is U+0020, which maps to 0x20.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437Glyph(static_cast<std::uint8_t>(code))), code);
  }
  // U+0000 and U+1F600 are refused before the search; without the upper limit the latter would be
  // cut to U+F600 by the cast to char16_t. The others miss in the binary search: U+0007 is the
  // control character, while the glyph of code 07 is the bullet U+2022.
  for (const char32_t none : {U'\0', U'\u20AC', U'\u00C0', U'\U0001F600', U'\x07', U'\x80'}) {
    EXPECT_EQ(UnicodeToCp437(none), std::nullopt) << static_cast<int>(none);
  }
}

TEST(Cp437Test, Utf8Encoding) {
  std::string out;
  // One character for each UTF-8 length, from one byte to four. For U+00E9 the two bytes are 0xC0
  // | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9.
  for (const char32_t c : {U'A', U'\u00E9', U'\u263A', U'\U0001F600'}) {
    platform::terminal::AppendUtf8(out, c);
  }
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x98\xBA\xF0\x9F\x98\x80");
}

TEST(Cp437Test, PrintJobTextIsUtf8WithThePrinterControlsKept) {
  struct Case {
    const char* name;
    std::string job;
    std::string text;
  };
  // The job with code 0 gives its length, because a string built from a bare literal would end at
  // the first zero byte. In the row of control pictures, 07 and 1B become a bullet and an arrow:
  // only codes 10, 12 and 13 pass through as controls.
  const Case cases[] = {
      {"plain text", "AK - Alaska", "AK - Alaska"},
      {"line ends", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"form feed", "x\f", "x\f"},
      {"code 0 is a blank", std::string("a\0b", 3), "a b"},
      {"line drawing", "\xC9\xCD\xBB\xB3\xC4", "\u2554\u2550\u2557\u2502\u2500"},
      {"pictures of the control range", "\x01\x03\x07\x1B\x7F", "\u263A\u2665\u2022\u2190\u2302"},
      {"upper half", "\x82\xE1\xFF", "\u00E9\u00DF\u00A0"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintJobText(c.job), c.text) << c.name;
}

TEST(GlyphsForTest, Utf8AsciiAndLatin1) {
  struct Case {
    int code;
    GlyphBytes utf8;
    GlyphBytes latin1;
    GlyphBytes ascii;
  };
  // clang-format off
  const Case cases[] = {
      {'A',  {"A"},                     {"A"},            {"A"}},
      {'a',  {"a"},                     {"a", kAscii},    {"a", kAscii}},
      {'-',  {"-"},                     {"-", kAscii},    {"-", kAscii}},
      {0x00, {" "},                     {" "},            {" "}},
      {0x82, {"\xC3\xA9"},              {"\xE9"},         {"e", kAscii}},   // é
      {0x81, {"\xC3\xBC"},              {"\xFC"},         {"u", kAscii}},   // ü
      {0x9C, {"\xC2\xA3"},              {"\xA3"},         {"}", kLines}},   // £
      {0xC4, {"\xE2\x94\x80"},          {"q", kLines},    {"q", kLines}},   // ─
      {0xB3, {"\xE2\x94\x82"},          {"x", kLines},    {"x", kLines}},   // │
      {0xDA, {"\xE2\x94\x8C"},          {"l", kLines},    {"l", kLines}},   // ┌
      {0xC5, {"\xE2\x94\xBC"},          {"n", kLines},    {"n", kLines}},   // ┼
      {0xCD, {"\xE2\x95\x90"},          {"q", kLines},    {"q", kLines}},   // ═
      {0xBA, {"\xE2\x95\x91"},          {"x", kLines},    {"x", kLines}},   // ║
      {0xC9, {"\xE2\x95\x94"},          {"l", kLines},    {"l", kLines}},   // ╔
      {0xBC, {"\xE2\x95\x9D"},          {"j", kLines},    {"j", kLines}},   // ╝
      {0xCC, {"\xE2\x95\xA0"},          {"t", kLines},    {"t", kLines}},   // ╠
      {0xD1, {"\xE2\x95\xA4"},          {"w", kLines},    {"w", kLines}},   // ╤
      {0xCE, {"\xE2\x95\xAC"},          {"n", kLines},    {"n", kLines}},   // ╬
      {0xB0, {"\xE2\x96\x91"},          {"a", kLines},    {"a", kLines}},   // ░
      {0xB1, {"\xE2\x96\x92"},          {"a", kLines},    {"a", kLines}},   // ▒
      {0xB2, {"\xE2\x96\x93"},          {"a", kLines},    {"a", kLines}},   // ▓
      {0xDB, {"\xE2\x96\x88"},          {"#"},            {"#"}},           // █
      {0x18, {"\xE2\x86\x91"},          {"^"},            {"^"}},           // ↑
      {0x19, {"\xE2\x86\x93"},          {"v", kAscii},    {"v", kAscii}},   // ↓
      {0x1A, {"\xE2\x86\x92"},          {">"},            {">"}},           // →
      {0x1B, {"\xE2\x86\x90"},          {"<"},            {"<"}},           // ←
      {0x01, {"\xE2\x98\xBA"},          {"o", kAscii},    {"o", kAscii}},   // ☺
      {0x10, {"\xE2\x96\xBA"},          {">"},            {">"}},           // ►
      {0xE3, {"\xCF\x80"},              {"{", kLines},    {"{", kLines}},   // π
      {0xF8, {"\xC2\xB0"},              {"\xB0"},         {"f", kLines}},   // °
      {0xFA, {"\xC2\xB7"},              {"\xB7"},         {"~", kLines}},   // ·
      {0xFE, {"\xE2\x96\xA0"},          {"#"},            {"#"}},           // ■
      {0xFF, {"\xC2\xA0"},              {"\xA0"},         {" "}},           // no-break space
  };
  // clang-format on
  const auto utf8 = GlyphsFor("UTF-8", true);
  const auto latin1 = GlyphsFor("ISO-8859-1", true);
  // The name glibc reports for plain ASCII in the C locale. No glyph beyond ASCII converts to it,
  // so each one falls through to the line-drawing set or the nearest ASCII: the pound sign, 0xA3
  // in ISO-8859-1, becomes '}' here.
  const auto ascii = GlyphsFor("ANSI_X3.4-1968", true);
  for (const Case& c : cases) {
    const auto code = static_cast<std::size_t>(c.code);
    EXPECT_EQ(utf8[code], c.utf8) << "UTF-8, code " << c.code;
    // Compares the set as well as the bytes, so a right byte marked with the wrong set fails too.
    EXPECT_EQ(latin1[code], c.latin1) << "ISO-8859-1, code " << c.code;
    EXPECT_EQ(ascii[code], c.ascii) << "ASCII, code " << c.code;
  }
}

// Typed bytes of a one-byte character set, as code page 437: what it has,
// and nothing for C1 controls, for bytes that are no whole character
// (UTF-8's) or for a character set iconv does not know.
TEST(TypedHighBytesTest, ReadInTheTerminalsCharacterSet) {
  // The table begins at byte 0x80, so 0xE9 is read at index 105. A byte below 0x80 would wrap to
  // an index far outside it.
  const auto at = [](const platform::terminal::HighByteCharacters& characters, int byte) {
    return characters[static_cast<std::size_t>(byte - 0x80)];
  };
  const auto latin1 = platform::terminal::TypedHighBytes("ISO-8859-1");
  // The expected numbers are code page 437 codes in decimal: 130 is 0x82, 156 is 0x9C and 164 is
  // 0xA4.
  EXPECT_EQ(at(latin1, 0xE9), 130);  // e acute
  EXPECT_EQ(at(latin1, 0xA3), 156);  // pound sign
  EXPECT_EQ(at(latin1, 0xF1), 164);  // n tilde
  // This byte does convert, to the C1 control U+0085, but the reverse table has no such code
  // point.
  EXPECT_EQ(at(latin1, 0x85), std::nullopt);
  EXPECT_EQ(at(latin1, 0xC0), std::nullopt) << "code page 437 has no A grave";
  const auto latin9 = platform::terminal::TypedHighBytes("ISO-8859-15");
  EXPECT_EQ(at(latin9, 0xE9), 130);
  EXPECT_EQ(at(latin9, 0xA4), std::nullopt) << "the euro sign";
  // Two ways to an empty table: for UTF-8 the converter opens, but a high byte alone is no whole
  // character and each conversion fails; for the unknown name iconv_open itself fails and the
  // table is returned as it was created.
  for (const char* codeset : {"UTF-8", "NO-SUCH-CHARSET"}) {
    const auto none = platform::terminal::TypedHighBytes(codeset);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      EXPECT_EQ(at(none, byte), std::nullopt) << codeset << " byte " << byte;
    }
  }
}

TEST(GlyphsForTest, WithoutLineDrawingBoxesAndShadesAreAscii) {
  const auto latin1 = GlyphsFor("ISO-8859-1", false);
  // Box characters skip the character set and go straight to the nearest ASCII, while é and £
  // still come from ISO-8859-1. '+', '-', '|' and 'n' are marked kAscii because a line-drawing set
  // may redraw them; '=' and '#' look the same in both.
  const std::pair<int, GlyphBytes> cases[] = {
      {0xDA, {"+", kAscii}}, {0xC4, {"-", kAscii}}, {0xCD, {"="}}, {0xB3, {"|", kAscii}},
      {0xBA, {"|", kAscii}}, {0xCE, {"+", kAscii}}, {0xB1, {"#"}}, {0xE3, {"n", kAscii}},
      {0x82, {"\xE9"}},      {0x9C, {"\xA3"}},
  };
  for (const auto& [code, bytes] : cases) {
    EXPECT_EQ(latin1[static_cast<std::size_t>(code)], bytes) << "code " << code;
  }
}

TEST(GlyphsForTest, CodesetNamesOfUtf8) {
  for (const char* name : {"UTF-8", "utf-8", "UTF8", "utf8"}) {
    EXPECT_TRUE(platform::terminal::IsUtf8Codeset(name)) << name;
  }
  // The name is compared whole once '-' and '_' are removed and the letters lowered, so "UTF-8x"
  // becomes "utf8x" and does not match.
  for (const char* name : {"", "ISO-8859-1", "ANSI_X3.4-1968", "UTF-16", "UTF-8x"}) {
    EXPECT_FALSE(platform::terminal::IsUtf8Codeset(name)) << name;
  }
}

TEST(GlyphsForTest, TheLocaleOfTheCharacterSetAndWhetherItsNameSaysUtf8) {
  using platform::terminal::CharacterSetLocale;
  EXPECT_EQ(CharacterSetLocale("C.UTF-8", "de_DE.ISO-8859-1", "fr_FR.UTF-8"), "C.UTF-8");
  // An empty variable counts as unset, so the next one in order decides.
  EXPECT_EQ(CharacterSetLocale("", "de_DE.ISO-8859-1", "fr_FR.UTF-8"), "de_DE.ISO-8859-1");
  EXPECT_EQ(CharacterSetLocale(nullptr, nullptr, "fr_FR.UTF-8"), "fr_FR.UTF-8");
  EXPECT_EQ(CharacterSetLocale(nullptr, "", nullptr), "");
  for (const char* name : {"C.UTF-8", "en_US.utf8", "de_DE.UTF-8@euro", "xx_YY.Utf-8"}) {
    EXPECT_TRUE(platform::terminal::LocaleNameSaysUtf8(name)) << name;
  }
  for (const char* name : {"", "C", "POSIX", "UTF-8", "en_US", "en_US.ISO-8859-1",
                           "de_DE@euro.UTF-8", "en_US.UTF-16", "en_US."}) {
    EXPECT_FALSE(platform::terminal::LocaleNameSaysUtf8(name)) << name;
  }
}

// Character sets that would give a byte the terminal misreads, or more than
// one byte a cell: the nearest ASCII instead.
TEST(GlyphsForTest, OtherCharsetsGiveOnlyTheirSafeSingleBytes) {
  struct Case {
    const char* codeset;
    int code;
    // Only the bytes are compared, not the set. The 'a' expected for code E0 is the letter for
    // alpha, not the line-drawing checkerboard.
    std::string bytes;
  };
  const Case cases[] = {
      {"CP1252", 0x07, "*"},         // the bullet is 0x95 there, a C1 control elsewhere
      {"CP1252", 0x82, "\xE9"},      // é
      {"ISO-8859-7", 0xE0, "\xE1"},  // α
      {"ISO-8859-15", 0x9C, "\xA3"}, {"KOI8-R", 0xDF, "#"},  // ▀ is 0x8B there
      {"KOI8-R", 0xFF, " "},                                 // and the no-break space 0x9A
      {"EUC-JP", 0xE0, "a"},                                 // two bytes, and wide
      {"ISO-2022-JP", 0xE0, "a"},                            // shifts into another set
      {"NO-SUCH-SET", 0x82, "e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphsFor(c.codeset, true)[static_cast<std::size_t>(c.code)].bytes, c.bytes)
        << c.codeset << ", code " << c.code;
  }
}

// Whatever the character set: one printable byte a cell, never a control
// (C0, DEL, 80-9F), a byte the line-drawing set changes always marked with
// its set, and the line-drawing set only where it may be used.
TEST(GlyphsForTest, EveryCodeInEveryCharsetIsOneSafeByte) {
  // UTF-8 is not in the list, since its glyphs may take more than one byte.
  for (const char* codeset : {"ISO-8859-1", "ANSI_X3.4-1968", "ISO-8859-15", "ISO-8859-5", "CP1252",
                              "KOI8-R", "EUC-JP", "ISO-2022-JP", "NO-SUCH-SET"}) {
    for (const bool line_drawing : {true, false}) {
      const auto table = GlyphsFor(codeset, line_drawing);
      for (int code = 0; code < 256; ++code) {
        const GlyphBytes& glyph = table[static_cast<std::size_t>(code)];
        const std::string where = std::string(codeset) +
                                  (line_drawing ? "" : " (no line drawing)") + ", code " +
                                  std::to_string(code);
        // An ASSERT, because the checks after it read the first byte and mean nothing if there is
        // none or more than one.
        ASSERT_EQ(glyph.bytes.size(), 1u) << where;
        const auto byte = static_cast<unsigned char>(glyph.bytes[0]);
        EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || byte >= 0xA0) << where << ": " << int{byte};
        // The DEC set replaces 5F-7E: 'q' (0x71), for example, is a horizontal line there. Marked
        // kEither, it could be shown under the wrong set.
        if (byte >= 0x5F && byte < 0x7F) {
          EXPECT_NE(glyph.set, kEither) << where;
        }
        if (!line_drawing) {
          EXPECT_NE(glyph.set, kLines) << where;
        }
        // Only question marks, and the glyphs no ASCII comes near, give '?'.
        if (byte == '?') {
          // A8, AB and AC are the inverted question mark, the half and the quarter, whose
          // nearest-ASCII entries are '?'. Any other code giving '?' has lost its glyph.
          EXPECT_TRUE(code == '?' || code == 0xA8 || code == 0xAB || code == 0xAC) << where;
        }
      }
    }
  }
}

TEST(GlyphsForTest, Utf8IsEveryGlyphAsItIs) {
  // The line-drawing argument has no effect here: for UTF-8, GlyphsFor returns the table built at
  // compile time before looking at it.
  const auto table = GlyphsFor("UTF-8", true);
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    std::string expected;
    platform::terminal::AppendUtf8(expected, Cp437Glyph(byte));
    // The parentheses around the GlyphBytes value keep the preprocessor from taking the comma
    // inside its braces as one between macro arguments.
    EXPECT_EQ(table[byte], (GlyphBytes{GlyphText(expected), kEither})) << "code " << code;
  }
}

}  // namespace
