// SPDX-License-Identifier: MIT
#include "platform/terminal/key_tables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "platform/pc_keys.h"
#include "platform/terminal/cp437.h"

namespace platform::terminal::keys {

namespace {

using namespace platform::scan;

constexpr PcKey Ext(std::uint8_t scan) {
  return ExtendedKey(scan);
}
constexpr PcKey Chr(std::uint8_t code) {
  return CharacterKey(code);
}

// --- Modifiers ---

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool caps_lock = false;
};

constexpr Modifiers operator|(Modifiers a, Modifiers b) {
  return {.shift = a.shift || b.shift,
          .alt = a.alt || b.alt,
          .ctrl = a.ctrl || b.ctrl,
          .caps_lock = a.caps_lock || b.caps_lock};
}

constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kCtrlShift{.shift = true, .ctrl = true};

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

// --- Keys and how Shift, Ctrl and Alt change them ---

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
  kEscape,
  kKeypad0,
  kKeypad1,
  kKeypad2,
  kKeypad3,
  kKeypad4,
  kKeypad5,
  kKeypad6,
  kKeypad7,
  kKeypad8,
  kKeypad9,
  kKeypadStar,
  kKeypadPlus,
  kKeypadComma,
  kKeypadMinus,
  kKeypadPeriod,
  kKeypadSlash,
  kKeypadEquals,
};

struct ModifiedKeys {
  NamedKey key;
  PcKey plain;
  PcKey shift;
  PcKey ctrl;
  PcKey alt;
};

// A keypad key types its character whatever the modifiers.
constexpr ModifiedKeys Keypad(NamedKey key, char c) {
  const PcKey typed = Chr(static_cast<std::uint8_t>(c));
  return {key, typed, typed, typed, typed};
}

// The BIOS enhanced keyboard's codes, in the order of NamedKey. Where it has
// none for a combination the column repeats the unmodified key, which is what
// the BIOS gives.
constexpr auto kModifiedKeys = std::to_array<ModifiedKeys>({
    // {key, plain, with Shift, with Ctrl, with Alt}
    {NamedKey::kUp, Ext(kUp), Ext(kUp), Ext(kCtrlUp), Ext(kAltUp)},
    {NamedKey::kDown, Ext(kDown), Ext(kDown), Ext(kCtrlDown), Ext(kAltDown)},
    {NamedKey::kLeft, Ext(kLeft), Ext(kLeft), Ext(kCtrlLeft), Ext(kAltLeft)},
    {NamedKey::kRight, Ext(kRight), Ext(kRight), Ext(kCtrlRight), Ext(kAltRight)},
    {NamedKey::kHome, Ext(kHome), Ext(kHome), Ext(kCtrlHome), Ext(kAltHome)},
    {NamedKey::kEnd, Ext(kEnd), Ext(kEnd), Ext(kCtrlEnd), Ext(kAltEnd)},
    {NamedKey::kPageUp, Ext(kPgUp), Ext(kPgUp), Ext(kCtrlPgUp), Ext(kAltPgUp)},
    {NamedKey::kPageDown, Ext(kPgDn), Ext(kPgDn), Ext(kCtrlPgDn), Ext(kAltPgDn)},
    {NamedKey::kInsert, Ext(kIns), Ext(kIns), Ext(kCtrlIns), Ext(kAltIns)},
    {NamedKey::kDelete, Ext(kDel), Ext(kDel), Ext(kCtrlDel), Ext(kAltDel)},
    {NamedKey::kF1, Ext(kF1), Ext(kShiftF1), Ext(kCtrlF1), Ext(kAltF1)},
    {NamedKey::kF2, Ext(kF2), Ext(kShiftF2), Ext(kCtrlF2), Ext(kAltF2)},
    {NamedKey::kF3, Ext(kF3), Ext(kShiftF3), Ext(kCtrlF3), Ext(kAltF3)},
    {NamedKey::kF4, Ext(kF4), Ext(kShiftF4), Ext(kCtrlF4), Ext(kAltF4)},
    {NamedKey::kF5, Ext(kF5), Ext(kShiftF5), Ext(kCtrlF5), Ext(kAltF5)},
    {NamedKey::kF6, Ext(kF6), Ext(kShiftF6), Ext(kCtrlF6), Ext(kAltF6)},
    {NamedKey::kF7, Ext(kF7), Ext(kShiftF7), Ext(kCtrlF7), Ext(kAltF7)},
    {NamedKey::kF8, Ext(kF8), Ext(kShiftF8), Ext(kCtrlF8), Ext(kAltF8)},
    {NamedKey::kF9, Ext(kF9), Ext(kShiftF9), Ext(kCtrlF9), Ext(kAltF9)},
    {NamedKey::kF10, Ext(kF10), Ext(kShiftF10), Ext(kCtrlF10), Ext(kAltF10)},
    {NamedKey::kF11, Ext(kF11), Ext(kShiftF11), Ext(kCtrlF11), Ext(kAltF11)},
    {NamedKey::kF12, Ext(kF12), Ext(kShiftF12), Ext(kCtrlF12), Ext(kAltF12)},
    {NamedKey::kEnter, Chr(character::kEnter), Chr(character::kEnter), Chr(character::kCtrlEnter),
     Ext(kAltEnter)},
    {NamedKey::kTab, Chr(character::kTab), Ext(kShiftTab), Ext(kCtrlTab), Ext(kAltTab)},
    {NamedKey::kBackspace, Chr(character::kBackspace), Chr(character::kBackspace),
     Chr(character::kCtrlBackspace), Ext(kAltBackspace)},
    {NamedKey::kEscape, Chr(character::kEscape), Chr(character::kEscape), Chr(character::kEscape),
     Ext(kAltEscape)},
    Keypad(NamedKey::kKeypad0, '0'),
    Keypad(NamedKey::kKeypad1, '1'),
    Keypad(NamedKey::kKeypad2, '2'),
    Keypad(NamedKey::kKeypad3, '3'),
    Keypad(NamedKey::kKeypad4, '4'),
    Keypad(NamedKey::kKeypad5, '5'),
    Keypad(NamedKey::kKeypad6, '6'),
    Keypad(NamedKey::kKeypad7, '7'),
    Keypad(NamedKey::kKeypad8, '8'),
    Keypad(NamedKey::kKeypad9, '9'),
    Keypad(NamedKey::kKeypadStar, '*'),
    Keypad(NamedKey::kKeypadPlus, '+'),
    Keypad(NamedKey::kKeypadComma, ','),
    Keypad(NamedKey::kKeypadMinus, '-'),
    Keypad(NamedKey::kKeypadPeriod, '.'),
    Keypad(NamedKey::kKeypadSlash, '/'),
    Keypad(NamedKey::kKeypadEquals, '='),
});

constexpr bool InNamedKeyOrder() {
  for (std::size_t i = 0; i < kModifiedKeys.size(); ++i) {
    if (static_cast<std::size_t>(kModifiedKeys[i].key) != i) return false;
  }
  return kModifiedKeys.size() == static_cast<std::size_t>(NamedKey::kKeypadEquals) + 1;
}
static_assert(InNamedKeyOrder(), "one row for each NamedKey, in its order");

// Alt takes precedence over Ctrl and Ctrl over Shift, as in the BIOS.
PcKey NamedPcKey(NamedKey key, Modifiers mods) {
  const ModifiedKeys& codes = kModifiedKeys[static_cast<std::size_t>(key)];
  if (mods.alt) return codes.alt;
  if (mods.ctrl) return codes.ctrl;
  if (mods.shift) return codes.shift;
  return codes.plain;
}

// The entry of a table whose `code` is `code`, or null.
template <typename Entry, std::size_t kSize, typename Code>
constexpr const Entry* Find(const std::array<Entry, kSize>& table, Code code) {
  const auto it = std::find_if(table.begin(), table.end(),
                               [code](const Entry& entry) { return entry.code == code; });
  return it == table.end() ? nullptr : &*it;
}

// --- Typed characters ---

struct CharacterCode {
  char32_t code;
  PcKey key;
};

// Alt with a key of the top row; the letters are in kAltLetters.
constexpr auto kAltTopRow = std::to_array<CharacterCode>({
    {'1', Ext(kAlt1)},
    {'2', Ext(kAlt2)},
    {'3', Ext(kAlt3)},
    {'4', Ext(kAlt4)},
    {'5', Ext(kAlt5)},
    {'6', Ext(kAlt6)},
    {'7', Ext(kAlt7)},
    {'8', Ext(kAlt8)},
    {'9', Ext(kAlt9)},
    {'0', Ext(kAlt0)},
    {'-', Ext(kAltMinus)},
    {'=', Ext(kAltEquals)},
});

// Ctrl with a character other than a letter.
constexpr auto kControlCharacters = std::to_array<CharacterCode>({
    {' ', Ext(kCtrlSpace)},  // terminals send Ctrl-Space as NUL too
    {'@', Ext(kCtrlSpace)},
    {'2', Ext(kCtrlSpace)},
    {'[', Chr(character::Ctrl('['))},
    {'\\', Chr(character::Ctrl('\\'))},
    {']', Chr(character::Ctrl(']'))},
    {'^', Chr(character::Ctrl('^'))},
    {'6', Chr(character::Ctrl('^'))},
    {'-', Chr(character::Ctrl('_'))},
    {'_', Chr(character::Ctrl('_'))},
});

// Every extended key the tables give is one pc_keys.h names, so that the
// decoder's tests and its fuzz target know it.
constexpr bool Named(PcKey key) {
  return key.character != 0 || platform::scan::IsNamedScanCode(key.scan);
}
constexpr bool EveryExtendedKeyNamed() {
  for (const ModifiedKeys& keys : kModifiedKeys) {
    if (!Named(keys.plain) || !Named(keys.shift) || !Named(keys.ctrl) || !Named(keys.alt)) {
      return false;
    }
  }
  for (const CharacterCode& code : kAltTopRow) {
    if (!Named(code.key)) return false;
  }
  for (const CharacterCode& code : kControlCharacters) {
    if (!Named(code.key)) return false;
  }
  for (const std::uint8_t scan : kAltLetters) {
    if (!platform::scan::IsNamedScanCode(scan)) return false;
  }
  return Named(platform::kCtrlBreakKey);
}
static_assert(EveryExtendedKeyNamed(), "a key the tables give has no name in pc_keys.h");

constexpr bool IsLowerLetter(char32_t c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool IsUpperLetter(char32_t c) {
  return c >= 'A' && c <= 'Z';
}
constexpr char32_t LowerCase(char32_t c) {
  return IsUpperLetter(c) ? c - 'A' + 'a' : c;
}

std::optional<PcKey> AltCode(char32_t c) {
  const char32_t lower = LowerCase(c);
  if (IsLowerLetter(lower)) return Ext(kAltLetters[lower - 'a']);
  if (const CharacterCode* entry = Find(kAltTopRow, c)) return entry->key;
  return std::nullopt;
}

std::optional<PcKey> ControlCode(char32_t c) {
  const char32_t lower = LowerCase(c);
  if (IsLowerLetter(lower)) return Chr(static_cast<std::uint8_t>(lower - 'a' + 1));
  if (const CharacterCode* entry = Find(kControlCharacters, c)) return entry->key;
  return std::nullopt;
}

// A typed character as code page 437; none for what it cannot show. A
// character that a key typed is text: one whose code is a control code is a
// glyph, never the key of that code.
std::optional<PcKey> TypedKey(char32_t c) {
  if (c == 0) return Ext(kCtrlSpace);
  if (c < 0x7F) return TextCharacterKey(static_cast<std::uint8_t>(c));
  if (const std::optional<std::uint8_t> code = UnicodeToCp437(c)) return TextCharacterKey(*code);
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
  if (IsLowerLetter(c)) {
    if (mods.shift != mods.caps_lock) c = c - 'a' + 'A';
  } else if (mods.shift && shifted != 0) {
    c = shifted;
  }
  return TypedKey(c);
}

// --- Control characters that are keys ---

struct CodeKey {
  int code;
  NamedKey key;
};

// Bytes outside a sequence.
constexpr auto kByteKeys = std::to_array<CodeKey>({
    {'\r', NamedKey::kEnter},
    {'\n', NamedKey::kEnter},
    {'\t', NamedKey::kTab},
    {'\x7f', NamedKey::kBackspace},
    {'\b', NamedKey::kBackspace},
    {'\x1b', NamedKey::kEscape},
});

// Key codes in kitty's form and xterm's modifyOtherKeys; a line feed is no
// key there.
constexpr auto kControlCodeKeys = std::to_array<CodeKey>({
    {13, NamedKey::kEnter},
    {9, NamedKey::kTab},
    {8, NamedKey::kBackspace},
    {127, NamedKey::kBackspace},
    {27, NamedKey::kEscape},
});

// --- Sequence parameters ---

constexpr int kAbsent = -1;
constexpr int kReleaseEvent = 3;
constexpr int kLastCodePoint = 0x10FFFF;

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
        AddDigit(field, part, c - '0');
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

  void AddDigit(std::size_t field, std::size_t part, int digit) {
    if (field >= kMaxFields || part >= kMaxParts) return;
    int& value = values_[field][part];
    // Numbers saturate: nothing a terminal sends is this large.
    if (value == kAbsent) value = 0;
    if (value <= kValueCap) value = value * 10 + digit;
  }

  std::array<std::array<int, kMaxParts>, kMaxFields> values_{};
  std::size_t field_count_ = 0;
};

void Emit(std::vector<InputEvent>& out, std::optional<PcKey> key, std::optional<LockBits> locks) {
  if (key) {
    out.push_back({.kind = InputEvent::Kind::kKey, .key = *key, .locks = locks});
  } else if (locks) {
    out.push_back({.kind = InputEvent::Kind::kLocksOnly, .key = {}, .locks = locks});
  }
}

// --- The kitty keyboard protocol ---

constexpr int kKittyCapsLock = 57358;
constexpr int kKittyNumLock = 57360;
constexpr int kKittyPause = 57362;
constexpr int kKittyFirstPrivate = 57344;
constexpr int kKittyLastPrivate = 63743;

// Kitty's functional keys in the private use area that are PC keys: the
// keypad's characters and navigation keys. The lock, modifier, media and
// F13+ keys give none, and Pause one only with Ctrl (Ctrl-Break).
constexpr auto kKittyPrivateKeys = std::to_array<CodeKey>({
    {57399, NamedKey::kKeypad0},      {57400, NamedKey::kKeypad1},
    {57401, NamedKey::kKeypad2},      {57402, NamedKey::kKeypad3},
    {57403, NamedKey::kKeypad4},      {57404, NamedKey::kKeypad5},
    {57405, NamedKey::kKeypad6},      {57406, NamedKey::kKeypad7},
    {57407, NamedKey::kKeypad8},      {57408, NamedKey::kKeypad9},
    {57409, NamedKey::kKeypadPeriod}, {57410, NamedKey::kKeypadSlash},
    {57411, NamedKey::kKeypadStar},   {57412, NamedKey::kKeypadMinus},
    {57413, NamedKey::kKeypadPlus},   {57414, NamedKey::kEnter},
    {57415, NamedKey::kKeypadEquals}, {57416, NamedKey::kKeypadComma},
    {57417, NamedKey::kLeft},         {57418, NamedKey::kRight},
    {57419, NamedKey::kUp},           {57420, NamedKey::kDown},
    {57421, NamedKey::kPageUp},       {57422, NamedKey::kPageDown},
    {57423, NamedKey::kHome},         {57424, NamedKey::kEnd},
    {57425, NamedKey::kInsert},       {57426, NamedKey::kDelete},
});

bool IsKittyPrivate(int code) {
  return code >= kKittyFirstPrivate && code <= kKittyLastPrivate;
}

std::optional<PcKey> KittyPrivateKey(int code, Modifiers mods) {
  if (code == kKittyPause) return mods.ctrl ? std::optional<PcKey>(kCtrlBreakKey) : std::nullopt;
  if (const CodeKey* entry = Find(kKittyPrivateKeys, code)) return NamedPcKey(entry->key, mods);
  return std::nullopt;
}

// The key of a kitty or modifyOtherKeys code, without the text field.
std::optional<PcKey> KeyOfCode(int code, int shifted, Modifiers mods) {
  if (const CodeKey* entry = Find(kControlCodeKeys, code)) return NamedPcKey(entry->key, mods);
  if (IsKittyPrivate(code)) return KittyPrivateKey(code, mods);
  return TextPcKey(static_cast<char32_t>(code), shifted > 0 ? static_cast<char32_t>(shifted) : 0,
                   mods);
}

// The lock bits a kitty key carried. A lock key's own press carries the
// state from before it toggled.
LockBits KittyLocks(int code, int bits, int event) {
  LockBits locks = LocksOf(bits);
  if (event == kAbsent || event == 1) {
    if (code == kKittyCapsLock) locks.caps_lock = !locks.caps_lock;
    if (code == kKittyNumLock) locks.num_lock = !locks.num_lock;
  }
  return locks;
}

bool HasText(const Parameters& parameters) {
  for (std::size_t part = 0; part < Parameters::kMaxParts; ++part) {
    if (parameters.Get(2, part) > 0) return true;
  }
  return false;
}

// The associated text is what the key typed, with the layout applied.
void EmitKittyText(const Parameters& parameters, LockBits locks, std::vector<InputEvent>& out) {
  bool emitted = false;
  for (std::size_t part = 0; part < Parameters::kMaxParts; ++part) {
    const int c = parameters.Get(2, part);
    if (c <= 0) continue;
    if (const std::optional<PcKey> key = TypedKey(static_cast<char32_t>(c))) {
      Emit(out, key, locks);
      emitted = true;
    }
  }
  if (!emitted) Emit(out, std::nullopt, locks);
}

// CSI code[:shifted[:base]] ; modifiers[:event] ; text u
void EmitKittyKey(const Parameters& parameters, Modifiers prefix, std::vector<InputEvent>& out) {
  const int code = parameters.Get(0);
  const int modifier = parameters.Get(1);
  if (code <= 0 || code > kLastCodePoint || modifier > kMaxModifier) return;
  const int bits = ModifierBits(modifier == kAbsent ? 1 : modifier);
  const int event = parameters.Get(1, 1);
  const LockBits locks = KittyLocks(code, bits, event);
  if (event == kReleaseEvent) {
    Emit(out, std::nullopt, locks);
    return;
  }
  const Modifiers mods = ModifiersOf(bits, kKittyAltBits) | prefix;
  const bool text_key = !Find(kControlCodeKeys, code) && !IsKittyPrivate(code);
  if (!text_key || !HasText(parameters) || mods.alt || mods.ctrl) {
    Emit(out, KeyOfCode(code, parameters.Get(0, 1), mods), locks);
    return;
  }
  EmitKittyText(parameters, locks, out);
}

// CSI 27 ; modifiers ; code ~
void EmitModifyOtherKeys(const Parameters& parameters, Modifiers prefix,
                         std::vector<InputEvent>& out) {
  const int modifier = parameters.Get(1);
  const int code = parameters.Get(2);
  if (modifier > kMaxModifier || code > kLastCodePoint) return;
  const int bits = ModifierBits(modifier);
  const std::optional<LockBits> locks =
      modifier == kAbsent ? std::nullopt : std::optional<LockBits>(LocksOf(bits));
  Emit(out, KeyOfCode(code, 0, prefix | ModifiersOf(bits, kLegacyAltBits)), locks);
}

// --- Sequences ---

// How a sequence's parameters are read; m is the modifier parameter (1 +
// Shift 1, Alt 2, Ctrl 4, Meta 8, and kitty's lock bits), optionally with
// kitty's event type after a colon.
enum class Form : std::uint8_t {
  kModifiable,         // CSI n ; m F, where m may be left out (and n too where it is 1)
  kBare,               // CSI F with no parameters
  kNumberOnly,         // CSI n F with the one number
  kSs3Modifiable,      // SS3 F, SS3 m F or SS3 1 ; m F
  kParametersIgnored,  // SS3 ... F
  kModifyOtherKeys,    // CSI 27 ; m ; code ~
  kKitty,              // CSI code ; m ; text u
  kPasteStarts,        // CSI 200 ~
};

struct FieldCounts {
  std::size_t least;
  std::size_t most;
};

// How many fields each form has; any other count is no key.
constexpr FieldCounts FieldCountsOf(Form form) {
  switch (form) {
    case Form::kModifiable:
      return {0, 2};
    case Form::kBare:
      return {0, 0};
    case Form::kNumberOnly:
    case Form::kPasteStarts:
      return {1, 1};
    case Form::kModifyOtherKeys:
      return {3, 3};
    case Form::kSs3Modifiable:
    case Form::kParametersIgnored:
    case Form::kKitty:
      break;
  }
  return {0, std::numeric_limits<std::size_t>::max()};
}

// What the table's number may be besides a number.
constexpr int kAnyNumber = -2;
constexpr int kOneOrAbsent = -3;  // the xterm forms of a letter key: CSI A and CSI 1;5A

// A row of a sequence table: {final byte, number} to the form of the
// parameters and, for the forms that are keys, the key with the modifiers
// the sequence itself stands for.
struct SequenceKey {
  char final_byte = 0;
  int number = kAnyNumber;  // the first parameter
  Form form = Form::kModifiable;
  NamedKey key = NamedKey::kUp;
  Modifiers implied;
};

constexpr bool NumberMatches(int wanted, int number) {
  if (wanted == kAnyNumber) return true;
  if (wanted == kOneOrAbsent) return number == 1 || number == kAbsent;
  return number == wanted;
}

template <std::size_t kSize>
constexpr const SequenceKey* FindSequence(const std::array<SequenceKey, kSize>& table,
                                          char final_byte, int number) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const SequenceKey& entry) {
    return entry.final_byte == final_byte && NumberMatches(entry.number, number);
  });
  return it == table.end() ? nullptr : &*it;
}

// No two rows of a table may match the same sequence.
template <std::size_t kSize>
constexpr bool EachSequenceOnce(const std::array<SequenceKey, kSize>& table) {
  for (std::size_t i = 0; i < kSize; ++i) {
    for (std::size_t j = i + 1; j < kSize; ++j) {
      const SequenceKey& a = table[i];
      const SequenceKey& b = table[j];
      const bool both_exact = a.number >= kAbsent && b.number >= kAbsent;
      if (a.final_byte == b.final_byte && (!both_exact || a.number == b.number)) return false;
    }
  }
  return true;
}

// The keys with a letter for the final byte: xterm, VTE, konsole, alacritty,
// kitty, tmux (CSI A, CSI 1;5A), kitty's F1-F4, rxvt's Shift-arrows.
constexpr auto kCsiLetterKeys = std::to_array<SequenceKey>({
    {'A', kOneOrAbsent, Form::kModifiable, NamedKey::kUp, {}},
    {'B', kOneOrAbsent, Form::kModifiable, NamedKey::kDown, {}},
    {'C', kOneOrAbsent, Form::kModifiable, NamedKey::kRight, {}},
    {'D', kOneOrAbsent, Form::kModifiable, NamedKey::kLeft, {}},
    {'H', kOneOrAbsent, Form::kModifiable, NamedKey::kHome, {}},
    {'F', kOneOrAbsent, Form::kModifiable, NamedKey::kEnd, {}},
    {'P', kOneOrAbsent, Form::kModifiable, NamedKey::kF1, {}},
    {'Q', kOneOrAbsent, Form::kModifiable, NamedKey::kF2, {}},
    {'R', kOneOrAbsent, Form::kModifiable, NamedKey::kF3, {}},
    {'S', kOneOrAbsent, Form::kModifiable, NamedKey::kF4, {}},
    {'Z', kAnyNumber, Form::kModifiable, NamedKey::kTab, kShift},
    {'a', kAbsent, Form::kBare, NamedKey::kUp, kShift},
    {'b', kAbsent, Form::kBare, NamedKey::kDown, kShift},
    {'c', kAbsent, Form::kBare, NamedKey::kRight, kShift},
    {'d', kAbsent, Form::kBare, NamedKey::kLeft, kShift},
    {'u', kAnyNumber, Form::kKitty, {}, {}},
});

// CSI n ~. rxvt and the Linux console send Shift-F3 to Shift-F10 as F13 to
// F20 (25~ to 34~); their Shift-F1 and Shift-F2 are the same bytes as F11
// and F12.
constexpr auto kTildeKeys = std::to_array<SequenceKey>({
    {'~', 1, Form::kModifiable, NamedKey::kHome, {}},
    {'~', 7, Form::kModifiable, NamedKey::kHome, {}},
    {'~', 2, Form::kModifiable, NamedKey::kInsert, {}},
    {'~', 3, Form::kModifiable, NamedKey::kDelete, {}},
    {'~', 4, Form::kModifiable, NamedKey::kEnd, {}},
    {'~', 8, Form::kModifiable, NamedKey::kEnd, {}},
    {'~', 5, Form::kModifiable, NamedKey::kPageUp, {}},
    {'~', 6, Form::kModifiable, NamedKey::kPageDown, {}},
    {'~', 11, Form::kModifiable, NamedKey::kF1, {}},
    {'~', 12, Form::kModifiable, NamedKey::kF2, {}},
    {'~', 13, Form::kModifiable, NamedKey::kF3, {}},
    {'~', 14, Form::kModifiable, NamedKey::kF4, {}},
    {'~', 15, Form::kModifiable, NamedKey::kF5, {}},
    {'~', 17, Form::kModifiable, NamedKey::kF6, {}},
    {'~', 18, Form::kModifiable, NamedKey::kF7, {}},
    {'~', 19, Form::kModifiable, NamedKey::kF8, {}},
    {'~', 20, Form::kModifiable, NamedKey::kF9, {}},
    {'~', 21, Form::kModifiable, NamedKey::kF10, {}},
    {'~', 23, Form::kModifiable, NamedKey::kF11, {}},
    {'~', 24, Form::kModifiable, NamedKey::kF12, {}},
    {'~', 25, Form::kModifiable, NamedKey::kF3, kShift},
    {'~', 26, Form::kModifiable, NamedKey::kF4, kShift},
    {'~', 28, Form::kModifiable, NamedKey::kF5, kShift},
    {'~', 29, Form::kModifiable, NamedKey::kF6, kShift},
    {'~', 31, Form::kModifiable, NamedKey::kF7, kShift},
    {'~', 32, Form::kModifiable, NamedKey::kF8, kShift},
    {'~', 33, Form::kModifiable, NamedKey::kF9, kShift},
    {'~', 34, Form::kModifiable, NamedKey::kF10, kShift},
});

// CSI 27;m;code~ and CSI 200~ share the final byte with the keys.
constexpr auto kTildeOthers = std::to_array<SequenceKey>({
    {'~', 27, Form::kModifyOtherKeys, {}, {}},
    {'~', 200, Form::kPasteStarts, {}, {}},
});

// rxvt's modified forms of the CSI n ~ keys: CSI n ^ with Ctrl, CSI n @ with
// Ctrl and Shift, CSI n $ with Shift.
struct RxvtForm {
  char final_byte;
  Modifiers implied;
};
constexpr auto kRxvtForms =
    std::to_array<RxvtForm>({{'^', kCtrl}, {'@', kCtrlShift}, {'$', kShift}});

constexpr auto MakeCsiKeys() {
  std::array<SequenceKey, kCsiLetterKeys.size() + kTildeOthers.size() +
                              (1 + kRxvtForms.size()) * kTildeKeys.size()>
      keys{};
  std::size_t n = 0;
  for (const SequenceKey& key : kCsiLetterKeys) keys[n++] = key;
  for (const SequenceKey& key : kTildeOthers) keys[n++] = key;
  for (const SequenceKey& key : kTildeKeys) keys[n++] = key;
  for (const RxvtForm& form : kRxvtForms) {
    for (const SequenceKey& key : kTildeKeys) {
      keys[n++] = {form.final_byte, key.number, Form::kNumberOnly, key.key,
                   key.implied | form.implied};
    }
  }
  return keys;
}

constexpr auto kCsiKeys = MakeCsiKeys();
static_assert(EachSequenceOnce(kCsiKeys));

// SS3 keys: xterm's application cursor mode and F1-F4, konsole's modifier
// forms (SS3 5P is Ctrl-F1), rxvt's Ctrl-arrows and the keypad in
// application mode.
constexpr auto kSs3Keys = std::to_array<SequenceKey>({
    {'A', kAnyNumber, Form::kSs3Modifiable, NamedKey::kUp, {}},
    {'B', kAnyNumber, Form::kSs3Modifiable, NamedKey::kDown, {}},
    {'C', kAnyNumber, Form::kSs3Modifiable, NamedKey::kRight, {}},
    {'D', kAnyNumber, Form::kSs3Modifiable, NamedKey::kLeft, {}},
    {'H', kAnyNumber, Form::kSs3Modifiable, NamedKey::kHome, {}},
    {'F', kAnyNumber, Form::kSs3Modifiable, NamedKey::kEnd, {}},
    {'P', kAnyNumber, Form::kSs3Modifiable, NamedKey::kF1, {}},
    {'Q', kAnyNumber, Form::kSs3Modifiable, NamedKey::kF2, {}},
    {'R', kAnyNumber, Form::kSs3Modifiable, NamedKey::kF3, {}},
    {'S', kAnyNumber, Form::kSs3Modifiable, NamedKey::kF4, {}},
    {'a', kAnyNumber, Form::kParametersIgnored, NamedKey::kUp, kCtrl},
    {'b', kAnyNumber, Form::kParametersIgnored, NamedKey::kDown, kCtrl},
    {'c', kAnyNumber, Form::kParametersIgnored, NamedKey::kRight, kCtrl},
    {'d', kAnyNumber, Form::kParametersIgnored, NamedKey::kLeft, kCtrl},
    {'M', kAnyNumber, Form::kParametersIgnored, NamedKey::kEnter, {}},
    {'j', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypadStar, {}},
    {'k', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypadPlus, {}},
    {'l', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypadComma, {}},
    {'m', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypadMinus, {}},
    {'n', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypadPeriod, {}},
    {'o', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypadSlash, {}},
    {'p', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad0, {}},
    {'q', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad1, {}},
    {'r', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad2, {}},
    {'s', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad3, {}},
    {'t', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad4, {}},
    {'u', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad5, {}},
    {'v', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad6, {}},
    {'w', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad7, {}},
    {'x', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad8, {}},
    {'y', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypad9, {}},
    {'X', kAnyNumber, Form::kParametersIgnored, NamedKey::kKeypadEquals, {}},
});
static_assert(EachSequenceOnce(kSs3Keys));

// The Linux console's F1-F5: CSI [A to CSI [E.
constexpr auto kLinuxConsoleFunctionKeys = std::to_array<NamedKey>(
    {NamedKey::kF1, NamedKey::kF2, NamedKey::kF3, NamedKey::kF4, NamedKey::kF5});

// A key in a modifiable form: the modifier parameter, when there is one, is
// xterm's and kitty's 1 + bits with kitty's lock bits and event type.
void EmitModifiableKey(const SequenceKey& entry, Modifiers prefix, const Parameters& parameters,
                       std::size_t modifier_field, std::vector<InputEvent>& out) {
  const int modifier = parameters.Get(modifier_field);
  if (modifier > kMaxModifier) return;
  int bits = 0;
  std::optional<LockBits> locks;
  if (modifier != kAbsent) {
    bits = ModifierBits(modifier);
    locks = LocksOf(bits);
  }
  if (parameters.Get(modifier_field, 1) == kReleaseEvent) {
    Emit(out, std::nullopt, locks);
    return;
  }
  Emit(out, NamedPcKey(entry.key, prefix | entry.implied | ModifiersOf(bits, kLegacyAltBits)),
       locks);
}

CsiEffect EmitSequence(const SequenceKey& entry, const Parameters& parameters, Modifiers prefix,
                       std::vector<InputEvent>& out) {
  const std::size_t fields = parameters.FieldCount();
  const FieldCounts counts = FieldCountsOf(entry.form);
  if (fields < counts.least || fields > counts.most) return CsiEffect::kNone;
  switch (entry.form) {
    case Form::kModifiable:
      EmitModifiableKey(entry, prefix, parameters, 1, out);
      break;
    case Form::kSs3Modifiable:
      EmitModifiableKey(entry, prefix, parameters, fields >= 2 ? 1 : 0, out);
      break;
    case Form::kBare:
    case Form::kNumberOnly:
    case Form::kParametersIgnored:
      Emit(out, NamedPcKey(entry.key, prefix | entry.implied), std::nullopt);
      break;
    case Form::kModifyOtherKeys:
      EmitModifyOtherKeys(parameters, prefix, out);
      break;
    case Form::kKitty:
      EmitKittyKey(parameters, prefix, out);
      break;
    case Form::kPasteStarts:
      return CsiEffect::kPasteStarts;
  }
  return CsiEffect::kNone;
}

// CSI ? flags u and CSI ? ... c; other replies are dropped.
void EmitReply(char final_byte, const Parameters& parameters, std::vector<InputEvent>& out) {
  if (final_byte == 'u') {
    out.push_back({.kind = InputEvent::Kind::kKittyFlagsReply,
                   .key = {},
                   .locks = std::nullopt,
                   .kitty_flags = std::max(parameters.Get(0), 0)});
  } else if (final_byte == 'c') {
    out.push_back(
        {.kind = InputEvent::Kind::kDeviceAttributesReply, .key = {}, .locks = std::nullopt});
  }
}

}  // namespace

std::optional<PcKey> ByteKey(char byte, bool alt) {
  const Modifiers mods{.alt = alt};
  const auto code = static_cast<std::uint8_t>(byte);
  if (const CodeKey* entry = Find(kByteKeys, code)) return NamedPcKey(entry->key, mods);
  if (code == 0) return Ext(kCtrlSpace);
  if (code < 0x20) return Chr(code);
  return TextPcKey(code, 0, mods);
}

std::optional<PcKey> LinuxConsoleFunctionKey(char final_byte, bool alt) {
  if (final_byte < 'A' || final_byte > 'E') return std::nullopt;
  return NamedPcKey(kLinuxConsoleFunctionKeys[static_cast<std::size_t>(final_byte - 'A')],
                    {.alt = alt});
}

CsiEffect EmitCsi(const CsiSequence& sequence, bool alt_prefix, bool linux_console,
                  std::vector<InputEvent>& out) {
  Parameters parameters;
  if (!parameters.Parse(sequence.parameters)) return CsiEffect::kNone;
  if (sequence.private_marker == '?' && sequence.intermediates.empty()) {
    EmitReply(sequence.final_byte, parameters, out);
    return CsiEffect::kNone;
  }
  // Other private sequences are replies nobody asked for (secondary device
  // attributes, mouse reports); intermediates only come in replies too.
  if (sequence.private_marker != 0 || !sequence.intermediates.empty()) return CsiEffect::kNone;
  // The Linux console's Pause key; that console sends F1 as CSI [A.
  if (linux_console && sequence.final_byte == 'P' && parameters.FieldCount() == 0) {
    return CsiEffect::kNone;
  }
  const SequenceKey* entry = FindSequence(kCsiKeys, sequence.final_byte, parameters.Get(0));
  if (entry == nullptr) return CsiEffect::kNone;
  return EmitSequence(*entry, parameters, {.alt = alt_prefix}, out);
}

void EmitSs3(std::string_view parameter_bytes, char final_byte, bool alt_prefix,
             std::vector<InputEvent>& out) {
  Parameters parameters;
  if (!parameters.Parse(parameter_bytes)) return;
  const SequenceKey* entry = FindSequence(kSs3Keys, final_byte, parameters.Get(0));
  if (entry != nullptr) EmitSequence(*entry, parameters, {.alt = alt_prefix}, out);
}

void EmitDcs(std::string_view content, std::vector<InputEvent>& out) {
  // DECRQSS's answer to a request it took; then DECSCUSR's setting, one
  // digit and SP q.
  constexpr std::string_view kValidRequest = "1$r";
  if (!content.starts_with(kValidRequest)) return;
  const std::string_view setting = content.substr(kValidRequest.size());
  if (setting.size() == 3 && setting[0] >= '0' && setting[0] <= '6' && setting.substr(1) == " q") {
    out.push_back({.kind = InputEvent::Kind::kCursorStyleReply,
                   .key = {},
                   .locks = std::nullopt,
                   .kitty_flags = 0,
                   .cursor_style = setting[0] - '0'});
  }
}

}  // namespace platform::terminal::keys
