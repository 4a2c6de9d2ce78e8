// SPDX-License-Identifier: MIT
// Code page 437 and Unicode: the one table the terminal device draws cells
// with and converts typed characters by, and the bytes that show each glyph
// on a terminal of a given character set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::terminal {

// What a screen cell holding `code` shows: for 01-1F and 7F the PC's
// pictures (smiley, card suits, arrows, house), never a control character;
// code 0 has no glyph and shows as a blank.
char32_t Cp437Glyph(std::uint8_t code);
// The code whose glyph is `code_point`, if code page 437 has it (U+0000 has
// none).
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);
void AppendUtf8(std::string& out, char32_t code_point);
// A print job of code page 437 bytes as UTF-8 text, so that any printer, raw
// or driver-based, and a browser's print view show the screen's glyphs.
// Carriage return, line feed and form feed stay the controls they are on a
// printer; code 0, which has no glyph, is a blank.
std::string PrintJobText(std::string_view cp437_job);

// Which character set a terminal must have in G0 to show a glyph's bytes
// right. Bytes that the DEC line-drawing set leaves alone (blanks, digits,
// capitals, anything from 0xA0 up, all of UTF-8) show in either.
enum class GlyphSet : std::uint8_t { kEither, kAscii, kLineDrawing };

// What puts each set in G0.
inline constexpr std::string_view kSelectAscii = "\x1b(B";
inline constexpr std::string_view kSelectLineDrawing = "\x1b(0";

// A glyph's bytes, held in place: one byte on an 8-bit terminal, one
// UTF-8 character (at most four bytes) on a UTF-8 one.
class GlyphText {
 public:
  constexpr GlyphText() = default;
  // The first four bytes of `text`.
  constexpr explicit GlyphText(std::string_view text) {
    for (const char c : text.substr(0, kCapacity)) bytes_[size_++] = c;
  }
  // A literal, as tables of glyphs write them.
  template <std::size_t N>
  constexpr GlyphText(const char (&text)[N])  // NOLINT(google-explicit-constructor)
      : GlyphText(std::string_view(text, N - 1)) {}
  constexpr std::size_t size() const { return size_; }
  constexpr const char* data() const { return bytes_.data(); }
  constexpr const char* begin() const { return bytes_.data(); }
  constexpr const char* end() const { return bytes_.data() + size_; }
  constexpr char operator[](std::size_t index) const { return bytes_[index]; }
  constexpr operator std::string_view() const { return {bytes_.data(), size_}; }
  friend constexpr bool operator==(const GlyphText& a, const GlyphText& b) {
    return std::string_view(a) == std::string_view(b);
  }
  friend constexpr bool operator==(const GlyphText& a, std::string_view b) {
    return std::string_view(a) == b;
  }

 private:
  static constexpr std::size_t kCapacity = 4;
  std::array<char, kCapacity> bytes_{};
  std::uint8_t size_ = 0;
};

// `code_point` in UTF-8.
constexpr GlyphText Utf8Text(char32_t code_point) {
  std::array<char, 4> bytes{};
  std::size_t count = 0;
  const auto put = [&bytes, &count](char32_t byte) { bytes[count++] = static_cast<char>(byte); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
  return GlyphText(std::string_view(bytes.data(), count));
}

struct GlyphBytes {
  GlyphText bytes;
  GlyphSet set = GlyphSet::kEither;
  friend bool operator==(const GlyphBytes&, const GlyphBytes&) = default;
};

using GlyphTable = std::array<GlyphBytes, 256>;

// What each byte from 0x80 up types on a terminal whose character set is
// `codeset` (one byte a character): the code page 437 character it is, when
// code page 437 has it; indexed by the byte less 0x80. Empty for a byte that
// is no whole character there, or for a character set iconv does not know.
using HighByteCharacters = std::array<std::optional<std::uint8_t>, 128>;
HighByteCharacters TypedHighBytes(std::string_view codeset);

// Whether a locale's character set (nl_langinfo(CODESET)) is UTF-8.
bool IsUtf8Codeset(std::string_view codeset);

// The locale name the C library takes the character set from: LC_ALL, else
// LC_CTYPE, else LANG, the first that is set and not empty; "" for none.
std::string_view CharacterSetLocale(const char* lc_all, const char* lc_ctype, const char* lang);
// Whether a locale name says its character set is UTF-8: the part after its
// '.' and before any '@' ("en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro").
bool LocaleNameSaysUtf8(std::string_view name);

// What a terminal whose character set is `codeset` is sent for the glyph of
// each code (Cp437Glyph). UTF-8: the glyph in UTF-8. Any other: one byte
// each, the box characters as the DEC line-drawing set has them (double
// lines drawn single), the other glyphs as the character set has them, else
// as the line-drawing set has them (shades, pi, <= and >=), else the nearest
// ASCII. Without `line_drawing` (text that outlives the program's control of
// the terminal), the nearest ASCII stands in for the line-drawing set too.
// Never a control byte (C0, DEL, 0x80-0x9F), whatever the character set says.
GlyphTable GlyphsFor(std::string_view codeset, bool line_drawing);
// GlyphsFor("UTF-8"), made when the program is built: the table a renderer
// starts from, in place of 256 conversions at every start.
const GlyphTable& Utf8Glyphs();

}  // namespace platform::terminal
