// SPDX-License-Identifier: MIT
// The framing of terminal input: where each key, sequence, control string
// and character begins and ends, the lone-Escape rule, pastes, and what an
// unfinished, overlong or broken sequence loses. What a framed sequence
// means is in key_tables.
#include "platform/terminal/key_decoder.h"

#include <algorithm>

#include "platform/pc_keys.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/key_tables.h"

namespace platform::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr char kCan = '\x18';
constexpr char kSub = '\x1a';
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

// The byte after ESC that opens a control string: DCS (P), SOS (X), OSC
// (]), PM (^) or APC (_).
constexpr bool IsStringIntroducer(char c) {
  return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_';
}

// CSI and a private-parameter marker, or a control string: a terminal's
// reply, never a key.
bool StartsReply(std::string_view input) {
  if (input.size() < 2 || input[0] != kEsc) return false;
  if (IsStringIntroducer(input[1])) return true;
  return input.size() >= 3 && input[1] == '[' && input[2] >= '<' && input[2] <= '?';
}

// The first byte or two of a reply, or a key of their own.
bool MayStartReply(std::string_view input) {
  return input == "\x1b" || input == "\x1b[";
}

void EmitKey(std::vector<InputEvent>& out, std::optional<PcKey> key) {
  if (key) out.push_back({.kind = InputEvent::Kind::kKey, .key = *key, .locks = std::nullopt});
}

void EmitEscape(std::vector<InputEvent>& out) {
  EmitKey(out, CharacterKey(character::kEscape));
}

// --- Control sequences ---

enum class ScanStatus : std::uint8_t { kComplete, kNeedMore, kBroken, kOverlong };

struct CsiScan {
  ScanStatus status = ScanStatus::kNeedMore;
  std::size_t length = 0;  // the whole sequence, or the part before the byte that broke it
  keys::CsiSequence sequence;
};

// rxvt ends its Shift forms (CSI 2$) with '$', otherwise an intermediate
// byte; DECRQM replies, the other users of '$', have a '?' and two fields.
bool IsRxvtShiftEnd(const keys::CsiSequence& sequence, std::size_t intermediates_so_far, char c) {
  return c == '$' && intermediates_so_far == 0 && sequence.private_marker == 0 &&
         !sequence.parameters.empty() && sequence.parameters.find(';') == std::string_view::npos;
}

// `input` starts with ESC [.
CsiScan ScanCsi(std::string_view input) {
  CsiScan scan;
  keys::CsiSequence& sequence = scan.sequence;
  const std::size_t limit = std::min(input.size(), KeyDecoder::kMaxSequenceBytes);
  std::size_t i = 2;
  if (i < limit && input[i] >= '<' && input[i] <= '?') sequence.private_marker = input[i++];
  const std::size_t parameters_begin = i;
  while (i < limit && IsParameterByte(input[i])) ++i;
  sequence.parameters = input.substr(parameters_begin, i - parameters_begin);
  const std::size_t intermediates_begin = i;
  while (i < limit && IsIntermediateByte(input[i]) &&
         !IsRxvtShiftEnd(sequence, i - intermediates_begin, input[i])) {
    ++i;
  }
  sequence.intermediates = input.substr(intermediates_begin, i - intermediates_begin);
  if (i == limit) {
    scan.status =
        i == KeyDecoder::kMaxSequenceBytes ? ScanStatus::kOverlong : ScanStatus::kNeedMore;
    scan.length = i;
    return scan;
  }
  const char c = input[i];
  if (IsFinalByte(c) || IsRxvtShiftEnd(sequence, sequence.intermediates.size(), c)) {
    scan.status = ScanStatus::kComplete;
    sequence.final_byte = c;
    scan.length = i + 1;
  } else {
    scan.status = ScanStatus::kBroken;
    scan.length = i;
  }
  return scan;
}

// --- Control strings ---

enum class StringStatus : std::uint8_t { kTerminated, kCancelled, kBrokenOff, kNeedMore };

struct StringScan {
  StringStatus status = StringStatus::kNeedMore;
  std::size_t content_end = 0;  // where the string's content stops
  std::size_t length = 0;       // what the string takes, its terminator included
};

// A control string's content from `from` up to `limit`, as a VT terminal
// reads it: ST (ESC \) ends it, and BEL ends an OSC (xterm's form); CAN and
// SUB cancel it and go with it; ESC with any other byte breaks it off, and
// that ESC begins what follows (before another ESC it is lost, as the
// second starts afresh). Every other byte, C0 controls and bytes from 0x80
// up included, is content (a terminal in UTF-8 takes no 8-bit C1, so 0x9C
// is no ST). An ESC that is the last byte so far may be half of ST.
StringScan ScanString(std::string_view input, std::size_t from, std::size_t limit, bool osc) {
  for (std::size_t i = from; i < limit; ++i) {
    const char c = input[i];
    if (c == kEsc) {
      if (i + 1 == input.size()) {
        return {.status = StringStatus::kNeedMore, .content_end = i, .length = i};
      }
      if (input[i + 1] == '\\') {
        return {.status = StringStatus::kTerminated, .content_end = i, .length = i + 2};
      }
      // ESC ESC: the second ESC starts afresh, as in a terminal.
      const std::size_t broken = input[i + 1] == kEsc ? i + 1 : i;
      return {.status = StringStatus::kBrokenOff, .content_end = i, .length = broken};
    }
    if (osc && c == kBel) {
      return {.status = StringStatus::kTerminated, .content_end = i, .length = i + 1};
    }
    if (c == kCan || c == kSub) {
      return {.status = StringStatus::kCancelled, .content_end = i, .length = i + 1};
    }
  }
  return {.status = StringStatus::kNeedMore, .content_end = limit, .length = limit};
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

// One UTF-8 character, which is text: a character whose PC code is a control
// code is its glyph, not a key. An invalid one loses only its first byte, so
// the bytes after it are decoded again.
std::size_t DecodeUtf8(std::string_view input, bool at_deadline, std::vector<InputEvent>& out) {
  const Utf8Read read = ReadUtf8(input);
  switch (read.status) {
    case Utf8Status::kComplete:
      if (const std::optional<std::uint8_t> code = UnicodeToCp437(read.code_point)) {
        EmitKey(out, TextCharacterKey(*code));
      }
      return read.length;
    case Utf8Status::kNeedMore:
      return at_deadline ? 1 : 0;
    case Utf8Status::kInvalid:
      break;
  }
  return 1;
}

// One byte from 0x80 up on a terminal of one byte a character: text, as
// the UTF-8 character is.
std::size_t DecodeHighByte(char byte, const HighByteCharacters& characters,
                           std::vector<InputEvent>& out) {
  const auto index = static_cast<std::size_t>(static_cast<std::uint8_t>(byte) - 0x80);
  if (const std::optional<std::uint8_t> code = characters[index]) {
    EmitKey(out, TextCharacterKey(*code));
  }
  return 1;
}

}  // namespace

KeyDecoder::KeyDecoder(Options options) : options_(options) {}

std::size_t KeyDecoder::DecodeText(std::string_view input, bool at_deadline,
                                   std::vector<InputEvent>& out) const {
  if (options_.high_bytes) return DecodeHighByte(input[0], *options_.high_bytes, out);
  return DecodeUtf8(input, at_deadline, out);
}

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
  } else if (!pending_.empty() || discarding_ != Discarding::kNothing) {
    deadline_ms_ = now_ms + QuietTimeMs(now_ms);
  } else {
    deadline_ms_.reset();
  }
}

std::int64_t KeyDecoder::QuietTimeMs(std::int64_t now_ms) const {
  if (discarding_ == Discarding::kString || discarding_ == Discarding::kOscString) {
    return kReplyQuietMs;
  }
  if (StartsReply(pending_)) return kReplyQuietMs;
  const bool replies_expected = replies_expected_until_ms_ && now_ms < *replies_expected_until_ms_;
  if (replies_expected && MayStartReply(pending_)) return kReplyQuietMs;
  return kLoneEscapeMs;
}

void KeyDecoder::ExpectReplies(std::int64_t now_ms) {
  replies_expected_until_ms_ = now_ms + kRepliesExpectedMs;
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
  discarding_ = Discarding::kNothing;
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
  const std::size_t events_before = out.size();
  std::size_t position = 0;
  while (position < input.size()) {
    const std::size_t used = DecodeOne(input.substr(position), at_deadline, out);
    if (used == 0) break;
    position += used;
  }
  // The device attributes answer the last question: no reply is expected after it.
  if (std::any_of(out.begin() + static_cast<std::ptrdiff_t>(events_before), out.end(),
                  [](const InputEvent& event) {
                    return event.kind == InputEvent::Kind::kDeviceAttributesReply;
                  })) {
    replies_expected_until_ms_.reset();
  }
  return position;
}

std::size_t KeyDecoder::DecodeOne(std::string_view input, bool at_deadline,
                                  std::vector<InputEvent>& out) {
  const char byte = input[0];
  if (discarding_ == Discarding::kSequence) {
    if (IsParameterByte(byte) || IsIntermediateByte(byte)) return 1;
    discarding_ = Discarding::kNothing;
    if (IsFinalByte(byte)) return 1;
  } else if (discarding_ != Discarding::kNothing) {
    // Nothing used and nothing left to drop: an ESC broke the string off.
    const std::size_t used = DiscardString(input, at_deadline);
    if (used > 0 || discarding_ != Discarding::kNothing) return used;
  }
  if (in_paste_) return DecodePaste(input, at_deadline, out);
  if (byte == kEsc) return DecodeEscape(input, at_deadline, out);
  if (static_cast<std::uint8_t>(byte) >= 0x80) return DecodeText(input, at_deadline, out);
  EmitKey(out, keys::ByteKey(byte, false));
  return 1;
}

std::size_t KeyDecoder::DecodeEscape(std::string_view input, bool at_deadline,
                                     std::vector<InputEvent>& out) {
  if (input.size() == 1) {
    if (!at_deadline) return 0;
    EmitEscape(out);
    return 1;
  }
  const char next = input[1];
  if (next == '[') return DecodeCsi(input, false, at_deadline, out);
  if (next == 'O') return DecodeSs3(input, false, at_deadline, out);
  if (next == kEsc) return DecodeEscapeEscape(input, at_deadline, out);
  if (IsStringIntroducer(next)) return DecodeControlString(input, at_deadline, out);
  // Alt with a character beyond ASCII has no BIOS code: the character alone.
  if (static_cast<std::uint8_t>(next) >= 0x80) return 1;
  EmitKey(out, keys::ByteKey(next, true));
  return 2;
}

// rxvt sends Alt with a cursor or function key as ESC and the key's
// sequence; any other ESC ESC is the Escape key and a new start.
std::size_t KeyDecoder::DecodeEscapeEscape(std::string_view input, bool at_deadline,
                                           std::vector<InputEvent>& out) {
  if (input.size() == 2 && !at_deadline) return 0;
  const bool sequence_follows = input.size() > 2 && (input[2] == '[' || input[2] == 'O');
  // Unfinished at the deadline: an Escape, then ESC [ or ESC O as Alt.
  if (!sequence_follows || (input.size() == 3 && at_deadline)) {
    EmitEscape(out);
    return 1;
  }
  const std::string_view sequence = input.substr(1);
  const std::size_t used = input[2] == '[' ? DecodeCsi(sequence, true, at_deadline, out)
                                           : DecodeSs3(sequence, true, at_deadline, out);
  return used == 0 ? 0 : used + 1;
}

std::size_t KeyDecoder::DecodeCsi(std::string_view input, bool alt_prefix, bool at_deadline,
                                  std::vector<InputEvent>& out) {
  if (input.size() == 2) {
    if (!at_deadline) return 0;
    EmitKey(out, keys::ByteKey('[', true));
    return 2;
  }
  // The Linux console's F1-F5: CSI [A to CSI [E.
  if (input[2] == '[') {
    if (input.size() == 3) return at_deadline ? 3 : 0;
    const char c = input[3];
    if (const std::optional<PcKey> key = keys::LinuxConsoleFunctionKey(c, alt_prefix)) {
      EmitKey(out, key);
      return 4;
    }
    return IsFinalByte(c) ? 4 : 3;
  }
  const CsiScan scan = ScanCsi(input);
  switch (scan.status) {
    case ScanStatus::kNeedMore:
      return at_deadline ? input.size() : 0;
    case ScanStatus::kOverlong:
      discarding_ = Discarding::kSequence;
      return scan.length;
    case ScanStatus::kBroken:
      return scan.length;
    case ScanStatus::kComplete:
      break;
  }
  if (keys::EmitCsi(scan.sequence, alt_prefix, options_.linux_console, out) ==
      keys::CsiEffect::kPasteStarts) {
    in_paste_ = true;
  }
  return scan.length;
}

std::size_t KeyDecoder::DecodeSs3(std::string_view input, bool alt_prefix, bool at_deadline,
                                  std::vector<InputEvent>& out) {
  if (input.size() == 2) {
    if (!at_deadline) return 0;
    EmitKey(out, keys::ByteKey('O', true));
    return 2;
  }
  const std::size_t limit = std::min(input.size(), kMaxSequenceBytes);
  std::size_t i = 2;
  while (i < limit && IsParameterByte(input[i])) ++i;
  if (i == kMaxSequenceBytes) {
    discarding_ = Discarding::kSequence;
    return i;
  }
  if (i == input.size()) return at_deadline ? input.size() : 0;
  const char c = input[i];
  if (IsFinalByte(c)) {
    keys::EmitSs3(input.substr(2, i - 2), c, alt_prefix, out);
    return i + 1;
  }
  // ESC O and then no sequence: Alt-O typed before that byte.
  if (i == 2) {
    EmitKey(out, keys::ByteKey('O', true));
    return 2;
  }
  return i;
}

std::size_t KeyDecoder::DecodeControlString(std::string_view input, bool at_deadline,
                                            std::vector<InputEvent>& out) {
  const bool osc = input[1] == ']';
  const std::size_t limit = std::min(input.size(), kMaxSequenceBytes);
  const StringScan scan = ScanString(input, 2, limit, osc);
  switch (scan.status) {
    case StringStatus::kTerminated:
      if (input[1] == 'P') keys::EmitDcs(input.substr(2, scan.content_end - 2), out);
      return scan.length;
    case StringStatus::kCancelled:
    case StringStatus::kBrokenOff:
      // Not a whole answer: nothing of it counts.
      return scan.length;
    case StringStatus::kNeedMore:
      break;
  }
  // Past the bound the rest goes as it comes; nothing of it is held.
  if (scan.length == kMaxSequenceBytes) {
    discarding_ = osc ? Discarding::kOscString : Discarding::kString;
    return scan.length;
  }
  // Unfinished at the deadline, a last ESC too: dropped whole.
  return at_deadline ? input.size() : 0;
}

std::size_t KeyDecoder::DiscardString(std::string_view input, bool at_deadline) {
  const StringScan scan = ScanString(input, 0, input.size(), discarding_ == Discarding::kOscString);
  if (scan.status != StringStatus::kNeedMore) {
    discarding_ = Discarding::kNothing;
    return scan.length;
  }
  // Everything but a last ESC, which waits for its next byte; at the
  // deadline that goes too.
  return at_deadline ? input.size() : scan.length;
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
  if (code >= 0x80) return DecodeText(input, at_deadline, out);
  EmitKey(out, CharacterKey(code));
  return 1;
}

}  // namespace platform::terminal
