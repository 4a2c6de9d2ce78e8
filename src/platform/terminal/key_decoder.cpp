#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/terminal/cp437.h"

namespace platform::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";

constexpr bool IsParameterByte(char c) {
  return c >= 0x30 && c <= 0x3F;
}
constexpr bool IsIntermediateByte(char c) {
  return c >= 0x20 && c <= 0x2F;
}
constexpr bool IsFinalByte(char c) {
  return c >= 0x40 && c <= 0x7E;
}

constexpr PcKey Extended(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}
constexpr PcKey Character(int code) {
  return {static_cast<std::uint8_t>(code), 0};
}

// --- Keys and their modified forms ---

enum class NamedKey : std::uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kEnter,
  kTab,
  kBackspace,
  kEscape
};

constexpr NamedKey FunctionKey(int number) {
  return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + number - 1);
}

struct ModifiedKeys {
  PcKey plain;
  PcKey shift;
  PcKey ctrl;
  PcKey alt;
};

// The BIOS enhanced keyboard's codes. Where it has none for a combination the
// column repeats the unmodified key, which is what the BIOS gives.
constexpr std::array<ModifiedKeys, 26> MakeNamedKeys() {
  std::array<ModifiedKeys, 26> keys{{
      {Extended(72), Extended(72), Extended(141), Extended(152)},  // Up
      {Extended(80), Extended(80), Extended(145), Extended(160)},  // Down
      {Extended(75), Extended(75), Extended(115), Extended(155)},  // Left
      {Extended(77), Extended(77), Extended(116), Extended(157)},  // Right
      {Extended(71), Extended(71), Extended(119), Extended(151)},  // Home
      {Extended(79), Extended(79), Extended(117), Extended(159)},  // End
      {Extended(73), Extended(73), Extended(132), Extended(153)},  // PgUp
      {Extended(81), Extended(81), Extended(118), Extended(161)},  // PgDn
      {Extended(82), Extended(82), Extended(146), Extended(162)},  // Ins
      {Extended(83), Extended(83), Extended(147), Extended(163)},  // Del
  }};
  for (int f = 1; f <= 10; ++f) {
    keys[static_cast<std::size_t>(FunctionKey(f))] = {Extended(58 + f), Extended(83 + f),
                                                      Extended(93 + f), Extended(103 + f)};
  }
  keys[static_cast<std::size_t>(NamedKey::kF11)] = {Extended(133), Extended(135), Extended(137),
                                                    Extended(139)};
  keys[static_cast<std::size_t>(NamedKey::kF12)] = {Extended(134), Extended(136), Extended(138),
                                                    Extended(140)};
  keys[static_cast<std::size_t>(NamedKey::kEnter)] = {Character(13), Character(13), Character(10),
                                                      Extended(28)};
  keys[static_cast<std::size_t>(NamedKey::kTab)] = {Character(9), Extended(15), Extended(148),
                                                    Extended(165)};
  keys[static_cast<std::size_t>(NamedKey::kBackspace)] = {Character(8), Character(8),
                                                          Character(127), Extended(14)};
  keys[static_cast<std::size_t>(NamedKey::kEscape)] = {Character(27), Character(27), Character(27),
                                                       Extended(1)};
  return keys;
}

constexpr auto kNamedKeys = MakeNamedKeys();

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool caps_lock = false;
};

Modifiers operator|(Modifiers a, Modifiers b) {
  return {.shift = a.shift || b.shift,
          .alt = a.alt || b.alt,
          .ctrl = a.ctrl || b.ctrl,
          .caps_lock = a.caps_lock || b.caps_lock};
}

constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;
constexpr int kMetaBit = 8;  // xterm's Meta in the legacy forms; kitty calls it Super
constexpr int kKittyMetaBit = 32;
constexpr int kCapsLockBit = 64;
constexpr int kNumLockBit = 128;

// A PC has no Meta or Super key; xterm's Meta and kitty's Meta act as Alt.
constexpr int kLegacyAltBits = kAltBit | kMetaBit | kKittyMetaBit;
constexpr int kKittyAltBits = kAltBit | kKittyMetaBit;

// The modifier parameter is 1 + the bits; larger ones are not modifiers.
constexpr int kMaxModifier = 256;
int ModifierBits(int parameter) {
  return parameter < 1 ? 0 : parameter - 1;
}

Modifiers ModifiersOf(int bits, int alt_bits) {
  return {.shift = (bits & kShiftBit) != 0,
          .alt = (bits & alt_bits) != 0,
          .ctrl = (bits & kCtrlBit) != 0,
          .caps_lock = (bits & kCapsLockBit) != 0};
}

LockBits LocksOf(int bits) {
  return {.caps_lock = (bits & kCapsLockBit) != 0, .num_lock = (bits & kNumLockBit) != 0};
}

// Alt takes precedence over Ctrl and Ctrl over Shift, as in the BIOS.
PcKey NamedPcKey(NamedKey key, Modifiers mods) {
  const ModifiedKeys& codes = kNamedKeys[static_cast<std::size_t>(key)];
  if (mods.alt) return codes.alt;
  if (mods.ctrl) return codes.ctrl;
  if (mods.shift) return codes.shift;
  return codes.plain;
}

// Scan codes of the letter keys A-Z, which Alt+letter reports.
constexpr std::array<std::uint8_t, 26> kLetterScans = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                       36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                       31, 20, 22, 47, 17, 45, 21, 44};

std::optional<PcKey> AltCode(char32_t c) {
  if (c >= 'a' && c <= 'z') return Extended(kLetterScans[c - 'a']);
  if (c >= 'A' && c <= 'Z') return Extended(kLetterScans[c - 'A']);
  if (c >= '1' && c <= '9') return Extended(static_cast<int>(120 + (c - '1')));
  if (c == '0') return Extended(129);
  if (c == '-') return Extended(130);
  if (c == '=') return Extended(131);
  return std::nullopt;
}

std::optional<PcKey> ControlCode(char32_t c) {
  if (c >= 'a' && c <= 'z') return Character(static_cast<int>(c - 'a' + 1));
  if (c >= 'A' && c <= 'Z') return Character(static_cast<int>(c - 'A' + 1));
  switch (c) {
    case ' ':  // terminals send Ctrl-Space as NUL too
    case '@':
    case '2':
      return Extended(3);
    case '[':
      return Character(27);
    case '\\':
      return Character(28);
    case ']':
      return Character(29);
    case '^':
    case '6':
      return Character(30);
    case '-':
    case '_':
      return Character(31);
    default:
      return std::nullopt;
  }
}

// A typed character as code page 437; none for what it cannot show.
std::optional<PcKey> CharacterKey(char32_t c) {
  if (c == 0) return Extended(3);
  if (c < 0x7F) return Character(static_cast<int>(c));
  if (const std::optional<std::uint8_t> code = UnicodeToCp437(c)) return Character(*code);
  return std::nullopt;
}

// A key that types a character. `shifted` is the character Shift gives, when
// the terminal said (0 otherwise).
std::optional<PcKey> TextPcKey(char32_t code, char32_t shifted, Modifiers mods) {
  if (mods.alt) {
    if (const std::optional<PcKey> key = AltCode(code)) return key;
  }
  if (mods.ctrl) {
    if (const std::optional<PcKey> key = ControlCode(code)) return key;
  }
  char32_t c = code;
  if (c >= 'a' && c <= 'z') {
    if (mods.shift != mods.caps_lock) c = c - 'a' + 'A';
  } else if (mods.shift && shifted != 0) {
    c = shifted;
  }
  return CharacterKey(c);
}

// The key of one byte outside any sequence (with Alt when ESC came before it).
std::optional<PcKey> ByteKey(char byte, Modifiers mods) {
  switch (byte) {
    case '\r':
    case '\n':
      return NamedPcKey(NamedKey::kEnter, mods);
    case '\t':
      return NamedPcKey(NamedKey::kTab, mods);
    case '\x7f':
    case '\b':
      return NamedPcKey(NamedKey::kBackspace, mods);
    case kEsc:
      return NamedPcKey(NamedKey::kEscape, mods);
    default:
      break;
  }
  const auto code = static_cast<std::uint8_t>(byte);
  if (code < 0x20) return code == 0 ? Extended(3) : Character(code);
  return TextPcKey(code, 0, mods);
}

void Emit(std::vector<InputEvent>& out, std::optional<PcKey> key, std::optional<LockBits> locks) {
  if (key) {
    out.push_back({.kind = InputEvent::Kind::kKey, .key = *key, .locks = locks});
  } else if (locks) {
    out.push_back({.kind = InputEvent::Kind::kLocksOnly, .key = {}, .locks = locks});
  }
}

// --- Sequence parameters ---

constexpr int kAbsent = -1;
constexpr int kReleaseEvent = 3;

// The parameters of a sequence: fields split by ';', each split into parts by
// ':' (kitty's alternate keys, event type and text).
class Parameters {
 public:
  static constexpr std::size_t kMaxFields = 4;
  static constexpr std::size_t kMaxParts = 8;

  Parameters() {
    for (auto& field : values_) field.fill(kAbsent);
  }

  // False when `text` holds anything but digits, ';' and ':'.
  bool Parse(std::string_view text) {
    std::size_t field = 0;
    std::size_t part = 0;
    for (const char c : text) {
      if (c >= '0' && c <= '9') {
        if (field < kMaxFields && part < kMaxParts) {
          int& value = values_[field][part];
          // Numbers saturate: nothing a terminal sends is this large.
          if (value == kAbsent) value = 0;
          if (value <= kValueCap) value = value * 10 + (c - '0');
        }
      } else if (c == ';') {
        ++field;
        part = 0;
      } else if (c == ':') {
        ++part;
      } else {
        return false;
      }
    }
    field_count_ = text.empty() ? 0 : field + 1;
    return true;
  }

  int Get(std::size_t field, std::size_t part = 0) const {
    return field < kMaxFields && part < kMaxParts ? values_[field][part] : kAbsent;
  }
  std::size_t FieldCount() const { return field_count_; }

 private:
  static constexpr int kValueCap = 10'000'000;
  std::array<std::array<int, kMaxParts>, kMaxFields> values_{};
  std::size_t field_count_ = 0;
};

// A key in a legacy form (CSI 1;5D, CSI 5;5~, SS3 5P, rxvt's CSI 7^): the
// modifier parameter, when there is one, is xterm's and kitty's 1 + bits with
// kitty's lock bits and event type.
void EmitLegacyKey(std::optional<NamedKey> key, Modifiers implied, const Parameters& parameters,
                   std::size_t modifier_field, std::vector<InputEvent>& out) {
  const int modifier = parameters.Get(modifier_field);
  if (modifier > kMaxModifier) return;
  int bits = 0;
  std::optional<LockBits> locks;
  if (modifier != kAbsent) {
    bits = ModifierBits(modifier);
    locks = LocksOf(bits);
  }
  if (parameters.Get(modifier_field, 1) == kReleaseEvent || !key) {
    Emit(out, std::nullopt, locks);
    return;
  }
  Emit(out, NamedPcKey(*key, implied | ModifiersOf(bits, kLegacyAltBits)), locks);
}

// --- The kitty keyboard protocol ---

constexpr int kKittyCapsLock = 57358;
constexpr int kKittyNumLock = 57360;
constexpr int kKittyPause = 57362;
constexpr int kKittyFirstPrivate = 57344;
constexpr int kKittyLastPrivate = 63743;
constexpr int kLastCodePoint = 0x10FFFF;

// Keys whose code is a control character, in kitty's form and xterm's
// modifyOtherKeys.
std::optional<NamedKey> ControlCodeKey(int code) {
  switch (code) {
    case 13:
      return NamedKey::kEnter;
    case 9:
      return NamedKey::kTab;
    case 8:
    case 127:
      return NamedKey::kBackspace;
    case 27:
      return NamedKey::kEscape;
    default:
      return std::nullopt;
  }
}

// Kitty's functional keys in the private use area: the keypad gives its
// characters and navigation keys; lock, modifier, media and F13+ keys give
// no PC key, and Pause gives one only with Ctrl (Ctrl-Break).
std::optional<PcKey> KittyPrivateKey(int code, Modifiers mods) {
  constexpr int kKeypad0 = 57399;
  constexpr int kKeypad9 = 57408;
  constexpr std::string_view kKeypadOperators = "./*-+";  // 57409-57413
  if (code == kKittyPause) return mods.ctrl ? std::optional<PcKey>(PcKey{0, 0}) : std::nullopt;
  if (code >= kKeypad0 && code <= kKeypad9) return Character('0' + code - kKeypad0);
  if (code >= 57409 && code <= 57413) {
    return Character(kKeypadOperators[static_cast<std::size_t>(code - 57409)]);
  }
  switch (code) {
    case 57414:
      return NamedPcKey(NamedKey::kEnter, mods);
    case 57415:
      return Character('=');
    case 57416:
      return Character(',');
    case 57417:
      return NamedPcKey(NamedKey::kLeft, mods);
    case 57418:
      return NamedPcKey(NamedKey::kRight, mods);
    case 57419:
      return NamedPcKey(NamedKey::kUp, mods);
    case 57420:
      return NamedPcKey(NamedKey::kDown, mods);
    case 57421:
      return NamedPcKey(NamedKey::kPageUp, mods);
    case 57422:
      return NamedPcKey(NamedKey::kPageDown, mods);
    case 57423:
      return NamedPcKey(NamedKey::kHome, mods);
    case 57424:
      return NamedPcKey(NamedKey::kEnd, mods);
    case 57425:
      return NamedPcKey(NamedKey::kInsert, mods);
    case 57426:
      return NamedPcKey(NamedKey::kDelete, mods);
    default:
      return std::nullopt;
  }
}

// The key of a kitty or modifyOtherKeys code, without the text field.
std::optional<PcKey> CodeKey(int code, int shifted, Modifiers mods) {
  if (const std::optional<NamedKey> key = ControlCodeKey(code)) return NamedPcKey(*key, mods);
  if (code >= kKittyFirstPrivate && code <= kKittyLastPrivate) return KittyPrivateKey(code, mods);
  return TextPcKey(static_cast<char32_t>(code), shifted > 0 ? static_cast<char32_t>(shifted) : 0,
                   mods);
}

// CSI code[:shifted[:base]] ; modifiers[:event] ; text u
void EmitKittyKey(const Parameters& parameters, bool alt_prefix, std::vector<InputEvent>& out) {
  const int code = parameters.Get(0);
  const int modifier = parameters.Get(1);
  if (code <= 0 || code > kLastCodePoint || modifier > kMaxModifier) return;
  const int bits = ModifierBits(modifier == kAbsent ? 1 : modifier);
  LockBits locks = LocksOf(bits);
  const int event = parameters.Get(1, 1);
  // A lock key's own press carries the state from before it toggled.
  if (event == kAbsent || event == 1) {
    if (code == kKittyCapsLock) locks.caps_lock = !locks.caps_lock;
    if (code == kKittyNumLock) locks.num_lock = !locks.num_lock;
  }
  if (event == kReleaseEvent) {
    Emit(out, std::nullopt, locks);
    return;
  }
  Modifiers mods = ModifiersOf(bits, kKittyAltBits);
  mods.alt = mods.alt || alt_prefix;

  const bool text_key =
      !ControlCodeKey(code) && !(code >= kKittyFirstPrivate && code <= kKittyLastPrivate);
  bool has_text = false;
  for (std::size_t part = 0; part < Parameters::kMaxParts; ++part) {
    has_text = has_text || parameters.Get(2, part) > 0;
  }
  if (!text_key || !has_text || mods.alt || mods.ctrl) {
    Emit(out, CodeKey(code, parameters.Get(0, 1), mods), locks);
    return;
  }
  // The associated text is what the key typed, with the layout applied.
  bool emitted = false;
  for (std::size_t part = 0; part < Parameters::kMaxParts; ++part) {
    const int c = parameters.Get(2, part);
    if (c <= 0) continue;
    if (const std::optional<PcKey> key = CharacterKey(static_cast<char32_t>(c))) {
      Emit(out, key, locks);
      emitted = true;
    }
  }
  if (!emitted) Emit(out, std::nullopt, locks);
}

// --- Control sequences ---

// What CSI n ~ stands for. rxvt and the Linux console send Shift-F3 to
// Shift-F10 as F13 to F20 (25~ to 34~); their Shift-F1 and Shift-F2 are
// the same bytes as F11 and F12.
struct TildeKey {
  NamedKey key = NamedKey::kHome;
  bool shift = false;
};

std::optional<TildeKey> TildeKeyOf(int number) {
  switch (number) {
    case 1:
    case 7:
      return TildeKey{NamedKey::kHome};
    case 2:
      return TildeKey{NamedKey::kInsert};
    case 3:
      return TildeKey{NamedKey::kDelete};
    case 4:
    case 8:
      return TildeKey{NamedKey::kEnd};
    case 5:
      return TildeKey{NamedKey::kPageUp};
    case 6:
      return TildeKey{NamedKey::kPageDown};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return TildeKey{FunctionKey(number - 10)};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return TildeKey{FunctionKey(number - 11)};
    case 23:
      return TildeKey{NamedKey::kF11};
    case 24:
      return TildeKey{NamedKey::kF12};
    case 25:
    case 26:
      return TildeKey{FunctionKey(number - 22), true};
    case 28:
    case 29:
      return TildeKey{FunctionKey(number - 23), true};
    case 31:
    case 32:
    case 33:
    case 34:
      return TildeKey{FunctionKey(number - 24), true};
    default:
      return std::nullopt;
  }
}

std::optional<NamedKey> LetterKey(char final_byte) {
  switch (final_byte) {
    case 'A':
      return NamedKey::kUp;
    case 'B':
      return NamedKey::kDown;
    case 'C':
      return NamedKey::kRight;
    case 'D':
      return NamedKey::kLeft;
    case 'H':
      return NamedKey::kHome;
    case 'F':
      return NamedKey::kEnd;
    case 'P':
      return NamedKey::kF1;
    case 'Q':
      return NamedKey::kF2;
    case 'R':
      return NamedKey::kF3;
    case 'S':
      return NamedKey::kF4;
    default:
      return std::nullopt;
  }
}

// rxvt's lower-case arrows: CSI a-d are Shift-arrows, SS3 a-d Ctrl-arrows.
std::optional<NamedKey> RxvtArrow(char final_byte) {
  switch (final_byte) {
    case 'a':
      return NamedKey::kUp;
    case 'b':
      return NamedKey::kDown;
    case 'c':
      return NamedKey::kRight;
    case 'd':
      return NamedKey::kLeft;
    default:
      return std::nullopt;
  }
}

enum class ScanStatus : std::uint8_t { kComplete, kNeedMore, kBroken, kOverlong };

struct CsiScan {
  ScanStatus status = ScanStatus::kNeedMore;
  std::size_t length = 0;  // the whole sequence, or the part before the byte that broke it
  char private_marker = 0;
  std::string_view parameters;
  std::string_view intermediates;
  char final_byte = 0;
};

// rxvt ends its Shift forms (CSI 2$) with '$', otherwise an intermediate
// byte; DECRQM replies, the other users of '$', have a '?' and two fields.
bool IsRxvtShiftEnd(const CsiScan& scan, std::size_t intermediates_so_far, char c) {
  return c == '$' && intermediates_so_far == 0 && scan.private_marker == 0 &&
         !scan.parameters.empty() && scan.parameters.find(';') == std::string_view::npos;
}

// `input` starts with ESC [.
CsiScan ScanCsi(std::string_view input) {
  CsiScan scan;
  const std::size_t limit = std::min(input.size(), KeyDecoder::kMaxSequenceBytes);
  std::size_t i = 2;
  if (i < limit && input[i] >= '<' && input[i] <= '?') scan.private_marker = input[i++];
  const std::size_t parameters_begin = i;
  while (i < limit && IsParameterByte(input[i])) ++i;
  scan.parameters = input.substr(parameters_begin, i - parameters_begin);
  const std::size_t intermediates_begin = i;
  while (i < limit && IsIntermediateByte(input[i]) &&
         !IsRxvtShiftEnd(scan, i - intermediates_begin, input[i])) {
    ++i;
  }
  scan.intermediates = input.substr(intermediates_begin, i - intermediates_begin);
  if (i == limit) {
    scan.status =
        i == KeyDecoder::kMaxSequenceBytes ? ScanStatus::kOverlong : ScanStatus::kNeedMore;
    scan.length = i;
    return scan;
  }
  const char c = input[i];
  if (IsFinalByte(c) || IsRxvtShiftEnd(scan, scan.intermediates.size(), c)) {
    scan.status = ScanStatus::kComplete;
    scan.final_byte = c;
    scan.length = i + 1;
  } else {
    scan.status = ScanStatus::kBroken;
    scan.length = i;
  }
  return scan;
}

enum class CsiEffect : std::uint8_t { kNone, kPasteStarts };

CsiEffect EmitCsi(const CsiScan& scan, bool alt_prefix, bool linux_console,
                  std::vector<InputEvent>& out) {
  Parameters parameters;
  if (!parameters.Parse(scan.parameters)) return CsiEffect::kNone;
  if (scan.private_marker == '?' && scan.intermediates.empty()) {
    if (scan.final_byte == 'u') {
      out.push_back({.kind = InputEvent::Kind::kKittyFlagsReply,
                     .key = {},
                     .locks = std::nullopt,
                     .kitty_flags = std::max(parameters.Get(0), 0)});
    } else if (scan.final_byte == 'c') {
      out.push_back(
          {.kind = InputEvent::Kind::kDeviceAttributesReply, .key = {}, .locks = std::nullopt});
    }
    return CsiEffect::kNone;
  }
  // Other private sequences are replies nobody asked for (secondary device
  // attributes, mouse reports); intermediates only come in replies too.
  if (scan.private_marker != 0 || !scan.intermediates.empty()) return CsiEffect::kNone;

  const Modifiers prefix{.alt = alt_prefix};
  const std::size_t fields = parameters.FieldCount();
  const char final_byte = scan.final_byte;
  if (const std::optional<NamedKey> key = LetterKey(final_byte)) {
    // The Linux console's Pause key; that console sends F1 as CSI [A.
    if (final_byte == 'P' && linux_console && fields == 0) return CsiEffect::kNone;
    // The first field is 1 in the modifier forms; anything else is a
    // report (a cursor position ends in R) and no key.
    const int first = parameters.Get(0);
    if (fields > 2 || (first != kAbsent && first != 1)) return CsiEffect::kNone;
    EmitLegacyKey(key, prefix, parameters, 1, out);
    return CsiEffect::kNone;
  }
  if (final_byte == 'Z') {
    if (fields <= 2)
      EmitLegacyKey(NamedKey::kTab, prefix | Modifiers{.shift = true}, parameters, 1, out);
    return CsiEffect::kNone;
  }
  if (const std::optional<NamedKey> arrow = RxvtArrow(final_byte)) {
    if (fields == 0) Emit(out, NamedPcKey(*arrow, prefix), std::nullopt);
    return CsiEffect::kNone;
  }
  if (final_byte == 'u') {
    EmitKittyKey(parameters, alt_prefix, out);
    return CsiEffect::kNone;
  }

  const int number = parameters.Get(0);
  if (final_byte == '~') {
    if (number == 200 && fields == 1) return CsiEffect::kPasteStarts;
    // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
    if (number == 27 && fields == 3) {
      const int modifier = parameters.Get(1);
      if (modifier > kMaxModifier || parameters.Get(2) > kLastCodePoint) return CsiEffect::kNone;
      const int bits = ModifierBits(modifier);
      const std::optional<LockBits> locks =
          modifier == kAbsent ? std::nullopt : std::optional<LockBits>(LocksOf(bits));
      Emit(out, CodeKey(parameters.Get(2), 0, prefix | ModifiersOf(bits, kLegacyAltBits)), locks);
      return CsiEffect::kNone;
    }
    const std::optional<TildeKey> key = TildeKeyOf(number);
    if (key && fields <= 2) {
      EmitLegacyKey(key->key, prefix | Modifiers{.shift = key->shift}, parameters, 1, out);
    }
    return CsiEffect::kNone;
  }
  // rxvt: CSI n ^ with Ctrl, CSI n @ with Ctrl and Shift, CSI n $ with Shift.
  if (final_byte == '^' || final_byte == '@' || final_byte == '$') {
    const std::optional<TildeKey> key = TildeKeyOf(number);
    if (!key || fields != 1) return CsiEffect::kNone;
    Modifiers mods = prefix;
    mods.ctrl = final_byte != '$';
    mods.shift = key->shift || final_byte != '^';
    Emit(out, NamedPcKey(key->key, mods), std::nullopt);
  }
  return CsiEffect::kNone;
}

// SS3 final, or konsole's SS3 modifier final (SS3 5P is Ctrl-F1).
void EmitSs3(char final_byte, const Parameters& parameters, bool alt_prefix,
             std::vector<InputEvent>& out) {
  const Modifiers prefix{.alt = alt_prefix};
  const std::size_t modifier_field = parameters.FieldCount() >= 2 ? 1 : 0;
  if (const std::optional<NamedKey> key = LetterKey(final_byte)) {
    EmitLegacyKey(key, prefix, parameters, modifier_field, out);
    return;
  }
  if (const std::optional<NamedKey> arrow = RxvtArrow(final_byte)) {
    Emit(out, NamedPcKey(*arrow, prefix | Modifiers{.ctrl = true}), std::nullopt);
    return;
  }
  if (final_byte == 'M') {
    Emit(out, NamedPcKey(NamedKey::kEnter, prefix), std::nullopt);
    return;
  }
  // The keypad in application mode: SS3 j-y are * + , - . / and the digits.
  if (final_byte >= 'j' && final_byte <= 'y') {
    constexpr std::string_view kKeypad = "*+,-./0123456789";
    Emit(out, Character(kKeypad[static_cast<std::size_t>(final_byte - 'j')]), std::nullopt);
    return;
  }
  if (final_byte == 'X') Emit(out, Character('='), std::nullopt);
}

// --- UTF-8 ---

enum class Utf8Status : std::uint8_t { kComplete, kNeedMore, kInvalid };

struct Utf8Read {
  Utf8Status status = Utf8Status::kInvalid;
  std::size_t length = 0;
  char32_t code_point = 0;
};

// `input` starts with a byte of 0x80 or more. Overlong forms, surrogates and
// code points past U+10FFFF are invalid.
Utf8Read ReadUtf8(std::string_view input) {
  const auto lead = static_cast<std::uint8_t>(input[0]);
  std::size_t length = 0;
  char32_t code_point = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= input.size()) return {.status = Utf8Status::kNeedMore};
    const auto byte = static_cast<std::uint8_t>(input[i]);
    if (byte < low || byte > high) return {};
    low = 0x80;
    high = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3Fu);
  }
  return {.status = Utf8Status::kComplete, .length = length, .code_point = code_point};
}

// One UTF-8 character. An invalid one loses only its first byte, so the
// bytes after it are decoded again.
std::size_t DecodeUtf8(std::string_view input, bool at_deadline, std::vector<InputEvent>& out) {
  const Utf8Read read = ReadUtf8(input);
  switch (read.status) {
    case Utf8Status::kComplete:
      if (const std::optional<std::uint8_t> code = UnicodeToCp437(read.code_point)) {
        Emit(out, Character(*code), std::nullopt);
      }
      return read.length;
    case Utf8Status::kNeedMore:
      return at_deadline ? 1 : 0;
    case Utf8Status::kInvalid:
      break;
  }
  return 1;
}

}  // namespace

KeyDecoder::KeyDecoder(Options options) : options_(options) {}

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ms, std::vector<InputEvent>& out) {
  // Bytes after the deadline do not continue what was pending.
  if (deadline_ms_ && now_ms >= *deadline_ms_) ResolvePending(out);
  if (bytes.empty()) return;
  if (in_paste_ && now_ms - paste_heard_ms_ >= kPasteQuietMs) ClosePaste(bytes);
  if (pending_.empty()) {
    const std::size_t used = Decode(bytes, false, out);
    pending_.assign(bytes.substr(used));
  } else {
    pending_.append(bytes);
    const std::size_t used = Decode(pending_, false, out);
    pending_.erase(0, used);
  }
  if (in_paste_) {
    paste_heard_ms_ = now_ms;
    deadline_ms_.reset();
  } else if (!pending_.empty() || discarding_) {
    deadline_ms_ = now_ms + kLoneEscapeMs;
  } else {
    deadline_ms_.reset();
  }
}

void KeyDecoder::Timeout(std::int64_t now_ms, std::vector<InputEvent>& out) {
  if (deadline_ms_ && now_ms >= *deadline_ms_) ResolvePending(out);
}

std::optional<std::int64_t> KeyDecoder::PendingDeadline() const {
  return deadline_ms_;
}

void KeyDecoder::ResolvePending(std::vector<InputEvent>& out) {
  Decode(pending_, true, out);
  pending_.clear();
  in_paste_ = false;
  discarding_ = false;
  deadline_ms_.reset();
}

void KeyDecoder::ClosePaste(std::string_view bytes) {
  in_paste_ = false;
  // A start of the end marker left from the paste goes on as a sequence, so
  // that the marker's rest, arriving now, is dropped with it rather than
  // typed. Anything else unfinished inside the paste is dropped.
  const bool marker_goes_on = !pending_.empty() && kPasteEnd.starts_with(pending_) &&
                              (pending_.size() > 1 || bytes.starts_with('['));
  if (!marker_goes_on) pending_.clear();
}

std::size_t KeyDecoder::Decode(std::string_view input, bool at_deadline,
                               std::vector<InputEvent>& out) {
  std::size_t position = 0;
  while (position < input.size()) {
    const std::size_t used = DecodeOne(input.substr(position), at_deadline, out);
    if (used == 0) break;
    position += used;
  }
  return position;
}

std::size_t KeyDecoder::DecodeOne(std::string_view input, bool at_deadline,
                                  std::vector<InputEvent>& out) {
  const char byte = input[0];
  if (discarding_) {
    if (IsParameterByte(byte) || IsIntermediateByte(byte)) return 1;
    discarding_ = false;
    if (IsFinalByte(byte)) return 1;
  }
  if (in_paste_) return DecodePaste(input, at_deadline, out);
  if (byte == kEsc) return DecodeEscape(input, at_deadline, out);
  if (static_cast<std::uint8_t>(byte) >= 0x80) return DecodeUtf8(input, at_deadline, out);
  Emit(out, ByteKey(byte, {}), std::nullopt);
  return 1;
}

std::size_t KeyDecoder::DecodeEscape(std::string_view input, bool at_deadline,
                                     std::vector<InputEvent>& out) {
  if (input.size() == 1) {
    if (!at_deadline) return 0;
    Emit(out, Character(27), std::nullopt);
    return 1;
  }
  const char next = input[1];
  if (next == '[') return DecodeCsi(input, false, at_deadline, out);
  if (next == 'O') return DecodeSs3(input, false, at_deadline, out);
  if (next == kEsc) {
    if (input.size() == 2 && !at_deadline) return 0;
    // rxvt sends Alt with a cursor or function key as ESC and the key's sequence.
    if (input.size() > 2 && (input[2] == '[' || input[2] == 'O')) {
      // Unfinished at the deadline: an Escape, then ESC [ or ESC O as Alt.
      if (input.size() == 3 && at_deadline) {
        Emit(out, Character(27), std::nullopt);
        return 1;
      }
      const std::string_view sequence = input.substr(1);
      const std::size_t used = input[2] == '[' ? DecodeCsi(sequence, true, at_deadline, out)
                                               : DecodeSs3(sequence, true, at_deadline, out);
      return used == 0 ? 0 : used + 1;
    }
    Emit(out, Character(27), std::nullopt);
    return 1;
  }
  // Alt with a character beyond ASCII has no BIOS code: the character alone.
  if (static_cast<std::uint8_t>(next) >= 0x80) return 1;
  Emit(out, ByteKey(next, {.alt = true}), std::nullopt);
  return 2;
}

std::size_t KeyDecoder::DecodeCsi(std::string_view input, bool alt_prefix, bool at_deadline,
                                  std::vector<InputEvent>& out) {
  if (input.size() == 2) {
    if (!at_deadline) return 0;
    Emit(out, ByteKey('[', {.alt = true}), std::nullopt);
    return 2;
  }
  // The Linux console's F1-F5: CSI [A to CSI [E.
  if (input[2] == '[') {
    if (input.size() == 3) return at_deadline ? 3 : 0;
    const char c = input[3];
    if (c >= 'A' && c <= 'E') {
      Emit(out, NamedPcKey(FunctionKey(c - 'A' + 1), {.alt = alt_prefix}), std::nullopt);
      return 4;
    }
    return IsFinalByte(c) ? 4 : 3;
  }
  const CsiScan scan = ScanCsi(input);
  switch (scan.status) {
    case ScanStatus::kNeedMore:
      return at_deadline ? input.size() : 0;
    case ScanStatus::kOverlong:
      discarding_ = true;
      return scan.length;
    case ScanStatus::kBroken:
      return scan.length;
    case ScanStatus::kComplete:
      break;
  }
  if (EmitCsi(scan, alt_prefix, options_.linux_console, out) == CsiEffect::kPasteStarts) {
    in_paste_ = true;
  }
  return scan.length;
}

std::size_t KeyDecoder::DecodeSs3(std::string_view input, bool alt_prefix, bool at_deadline,
                                  std::vector<InputEvent>& out) {
  if (input.size() == 2) {
    if (!at_deadline) return 0;
    Emit(out, ByteKey('O', {.alt = true}), std::nullopt);
    return 2;
  }
  const std::size_t limit = std::min(input.size(), kMaxSequenceBytes);
  std::size_t i = 2;
  while (i < limit && IsParameterByte(input[i])) ++i;
  if (i == kMaxSequenceBytes) {
    discarding_ = true;
    return i;
  }
  if (i == input.size()) return at_deadline ? input.size() : 0;
  const char c = input[i];
  if (IsFinalByte(c)) {
    Parameters parameters;
    if (parameters.Parse(input.substr(2, i - 2))) EmitSs3(c, parameters, alt_prefix, out);
    return i + 1;
  }
  // ESC O and then no sequence: Alt-O typed before that byte.
  if (i == 2) {
    Emit(out, ByteKey('O', {.alt = true}), std::nullopt);
    return 2;
  }
  return i;
}

// Pasted text arrives as typed characters. Its control characters (line
// ends, tabs, escapes) are not keys: a pasted line end must not submit.
std::size_t KeyDecoder::DecodePaste(std::string_view input, bool at_deadline,
                                    std::vector<InputEvent>& out) {
  const char byte = input[0];
  if (byte == kEsc) {
    if (input.starts_with(kPasteEnd)) {
      in_paste_ = false;
      return kPasteEnd.size();
    }
    if (input.size() < kPasteEnd.size() && kPasteEnd.starts_with(input)) {
      return at_deadline ? input.size() : 0;
    }
    return 1;
  }
  const auto code = static_cast<std::uint8_t>(byte);
  if (code < 0x20 || code == 0x7F) return 1;
  if (code >= 0x80) return DecodeUtf8(input, at_deadline, out);
  Emit(out, Character(code), std::nullopt);
  return 1;
}

}  // namespace platform::terminal
