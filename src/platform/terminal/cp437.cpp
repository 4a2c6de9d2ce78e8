// SPDX-License-Identifier: MIT
#include "platform/terminal/cp437.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace platform::terminal {

namespace {

// Code page 437 as the PC's character generator draws it: the glyphs of the
// control range 01-1F and 7F included. Code 0 has no glyph.
// clang-format off
constexpr std::array<char16_t, 256> kGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// clang-format on

// Unicode back to code page 437, sorted by code point for a binary search.
constexpr std::array<std::pair<char16_t, std::uint8_t>, 255> MakeReverse() {
  std::array<std::pair<char16_t, std::uint8_t>, 255> reverse{};
  for (int code = 1; code < 256; ++code) {
    reverse[static_cast<std::size_t>(code - 1)] = {kGlyphs[static_cast<std::size_t>(code)],
                                                   static_cast<std::uint8_t>(code)};
  }
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

constexpr auto kReverse = MakeReverse();

// The nearest ASCII to each glyph, by look, row by row of 16 codes; the
// ASCII range 20-7E stands for itself.
// clang-format off
constexpr std::string_view kNearestAsciiRows[] = {
    " oO*****#o#>+dd*", "><|!PS-|^v><L-^v",                      // 00-1F
    "CueaaaaceeeiiiAA", "EaAooouuyOUcLYPf", "aiounNao?--?\?!<>",  // 80-AF
    "###|++++++|+++++", "++++-++++++++=++", "+++++++++++#####",  // B0-DF
    "aBGnEoutOOOd8oen", "=+><()/~o..vn2# ",                      // E0-FF
};
// clang-format on

constexpr std::array<char, 256> MakeNearestAscii() {
  std::array<char, 256> nearest{};
  for (std::size_t code = 0x20; code < 0x7F; ++code) nearest[code] = static_cast<char>(code);
  nearest[0x7F] = '^';  // the house
  std::size_t code = 0;
  for (const std::string_view row : kNearestAsciiRows) {
    if (code == 0x20) code = 0x80;
    for (const char c : row) nearest[code++] = c;
  }
  return nearest;
}

constexpr auto kNearestAscii = MakeNearestAscii();

// The box characters B3-DA as the DEC line-drawing set draws them: each by
// the arms it has, double lines as single ones.
constexpr std::string_view kBoxLetters = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
constexpr std::uint8_t kFirstBox = 0xB3;

// Other glyphs the line-drawing set has, or comes nearest to.
// clang-format off
constexpr std::pair<std::uint8_t, char> kLineDrawingExtras[] = {
    {0x04, '`'},                            // the diamond
    {0x9C, '}'},                            // the pound sign
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},  // the three shades, as its checkerboard
    {0xE3, '{'},                            // pi
    {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'},  // plus-minus, greater and less or equal
    {0xF8, 'f'},                            // the degree sign
    {0xF9, '~'}, {0xFA, '~'},               // the two centred dots
};
// clang-format on

bool IsBoxCharacter(std::uint8_t code) {
  return code >= kFirstBox && code < kFirstBox + kBoxLetters.size();
}

// Bytes that terminals show alike with ASCII or the line-drawing set in G0:
// the DEC set replaces 5F-7E, and the Linux console's also the arrows and
// block it puts on + , - . and 0. GR bytes come from G1 and are not touched.
bool SameInBothSets(std::uint8_t byte) {
  if (byte >= 0xA0) return true;
  if (byte < 0x20 || byte >= 0x5F) return false;
  return !(byte >= '+' && byte <= '.') && byte != '0';
}

// A byte that screen content may put on the terminal: no C0 control, no
// DEL, none of 80-9F (the C1 controls of ISO 8859 terminals).
bool IsPrintableByte(std::uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
}

GlyphBytes Byte(std::uint8_t byte) {
  const char text = static_cast<char>(byte);
  return {GlyphText(std::string_view(&text, 1)),
          SameInBothSets(byte) ? GlyphSet::kEither : GlyphSet::kAscii};
}

GlyphBytes LineDrawing(char letter) {
  return {GlyphText(std::string_view(&letter, 1)), GlyphSet::kLineDrawing};
}

// A character set as iconv(3) converts to it, one glyph at a time; an
// unknown one has no glyph beyond ASCII.
class Charset {
 public:
  explicit Charset(std::string_view codeset)
      : iconv_(iconv_open(std::string(codeset).c_str(), "UTF-8")) {}
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;
  ~Charset() {
    if (open()) iconv_close(iconv_);
  }

  // The one printable byte that stands for `code_point`, if there is one.
  // Longer forms (multibyte and stateful character sets) are refused: they
  // may be wide, or shift the terminal into another set.
  std::optional<std::uint8_t> Byte(char32_t code_point) const {
    if (!open()) return std::nullopt;
    std::string in;
    AppendUtf8(in, code_point);
    std::array<char, 8> out{};
    char* in_next = in.data();
    std::size_t in_left = in.size();
    char* out_next = out.data();
    std::size_t out_left = out.size();
    iconv(iconv_, nullptr, nullptr, nullptr, nullptr);
    const bool converted =
        iconv(iconv_, &in_next, &in_left, &out_next, &out_left) != static_cast<std::size_t>(-1) &&
        iconv(iconv_, nullptr, nullptr, &out_next, &out_left) != static_cast<std::size_t>(-1);
    if (!converted || in_left != 0 || out_left != out.size() - 1) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(out[0]);
    if (!IsPrintableByte(byte)) return std::nullopt;
    return byte;
  }

 private:
  // iconv_open's failure value is (iconv_t)-1, a number made a pointer.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  bool open() const { return iconv_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t iconv_;
};

GlyphBytes EightBitGlyph(std::uint8_t code, const Charset& charset, bool line_drawing) {
  const char32_t glyph = Cp437Glyph(code);
  if (glyph >= 0x20 && glyph < 0x7F) return Byte(static_cast<std::uint8_t>(glyph));
  if (line_drawing && IsBoxCharacter(code)) {
    return LineDrawing(kBoxLetters[static_cast<std::size_t>(code - kFirstBox)]);
  }
  if (!IsBoxCharacter(code)) {
    if (const auto byte = charset.Byte(glyph)) return Byte(*byte);
  }
  if (line_drawing) {
    for (const auto& [extra, letter] : kLineDrawingExtras) {
      if (extra == code) return LineDrawing(letter);
    }
  }
  return Byte(static_cast<std::uint8_t>(kNearestAscii[code]));
}

}  // namespace

char32_t Cp437Glyph(std::uint8_t code) {
  return code == 0 ? U' ' : kGlyphs[code];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point == 0 || code_point > 0xFFFF) return std::nullopt;
  const auto wanted = static_cast<char16_t>(code_point);
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), wanted,
                                   [](const auto& entry, char16_t c) { return entry.first < c; });
  if (it == kReverse.end() || it->first != wanted) return std::nullopt;
  return it->second;
}

HighByteCharacters TypedHighBytes(std::string_view codeset) {
  HighByteCharacters characters;
  const iconv_t to_unicode = iconv_open("UTF-32LE", std::string(codeset).c_str());
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (to_unicode == reinterpret_cast<iconv_t>(-1)) return characters;
  for (std::size_t index = 0; index < characters.size(); ++index) {
    char in = static_cast<char>(0x80 + index);
    std::array<unsigned char, 8> out{};
    char* in_next = &in;
    std::size_t in_left = 1;
    char* out_next = reinterpret_cast<char*>(out.data());
    std::size_t out_left = out.size();
    iconv(to_unicode, nullptr, nullptr, nullptr, nullptr);
    const bool converted =
        iconv(to_unicode, &in_next, &in_left, &out_next, &out_left) != static_cast<std::size_t>(-1);
    if (!converted || in_left != 0 || out_left != out.size() - 4) continue;
    char32_t code_point = 0;
    for (std::size_t i = 4; i-- > 0;) code_point = (code_point << 8U) | out[i];
    characters[index] = UnicodeToCp437(code_point);
  }
  iconv_close(to_unicode);
  return characters;
}

bool IsUtf8Codeset(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset) {
    if (c != '-' && c != '_')
      letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return letters == "utf8";
}

std::string_view CharacterSetLocale(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (name != nullptr && *name != '\0') return name;
  }
  return {};
}

bool LocaleNameSaysUtf8(std::string_view name) {
  // language[_territory][.codeset][@modifier]: everything after an '@' is
  // the modifier.
  name = name.substr(0, name.find('@'));
  const std::size_t dot = name.find('.');
  return dot != std::string_view::npos && IsUtf8Codeset(name.substr(dot + 1));
}

namespace {

constexpr GlyphTable MakeUtf8Glyphs() {
  GlyphTable table{};
  for (std::size_t code = 0; code < table.size(); ++code) {
    char32_t point = code == 0 ? U' ' : kGlyphs[code];
    // Screen content never sends a control character, whatever the table says.
    if (point < 0x20 || (point >= 0x7F && point < 0xA0)) point = U'?';
    table[code].bytes = Utf8Text(point);
  }
  return table;
}

constexpr GlyphTable kUtf8Glyphs = MakeUtf8Glyphs();

}  // namespace

const GlyphTable& Utf8Glyphs() {
  return kUtf8Glyphs;
}

GlyphTable GlyphsFor(std::string_view codeset, bool line_drawing) {
  if (IsUtf8Codeset(codeset)) return kUtf8Glyphs;
  GlyphTable table;
  const Charset charset(codeset);
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    table[byte] = EightBitGlyph(byte, charset, line_drawing);
  }
  return table;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  out += std::string_view(Utf8Text(code_point));
}

std::string PrintJobText(std::string_view cp437_job) {
  constexpr unsigned char kLineFeed = 10;
  constexpr unsigned char kFormFeed = 12;
  constexpr unsigned char kCarriageReturn = 13;
  std::string text;
  text.reserve(cp437_job.size() * 3);
  for (const char byte : cp437_job) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == kCarriageReturn || code == kLineFeed || code == kFormFeed) {
      text += byte;
    } else {
      AppendUtf8(text, Cp437Glyph(code));
    }
  }
  return text;
}

}  // namespace platform::terminal
