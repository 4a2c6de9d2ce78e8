// SPDX-License-Identifier: MIT
// What the program and the device helper say to each other, known to both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::helper::wire {

// The helper's tasks, its first argument.
inline constexpr std::string_view kSoundCardTask = "sound-card";
inline constexpr std::string_view kSpoolerAskTask = "spooler-ask";
inline constexpr std::string_view kSpoolerStatusTask = "spooler-status";
inline constexpr std::string_view kSpoolerSubmitTask = "spooler-submit";
inline constexpr std::string_view kX11IndicatorsTask = "x11-indicators";

// The sound card: one change to the helper, in this machine's byte order;
// a frequency of 0 ends the tone.
struct ToneRecord {
  std::int64_t at_ns;
  std::int32_t frequency_hz;
  std::int32_t unused;
};
static_assert(sizeof(ToneRecord) == 16);
// From the helper, once the open has ended: one of these, once, and
// nothing more.
inline constexpr char kCardOpened = 'o';
inline constexpr char kCardNoDevice = 'n';

// The spooler: the helper's first line, once libcups is loaded (or found
// missing); the deadline is counted from it. Then the answer, a line each.
inline constexpr std::string_view kSpoolerReady = "ready";
inline constexpr std::string_view kDefault = "default";
inline constexpr std::string_view kNoDefault = "no-default";
inline constexpr std::string_view kNoSpooler = "no-spooler";
inline constexpr std::string_view kFound = "found";  // then the state, accepting, the name
inline constexpr std::string_view kNotFound = "not-found";
inline constexpr std::string_view kLate = "late";
inline constexpr std::string_view kSubmitted = "submitted";
inline constexpr std::string_view kRefused = "refused";
inline constexpr std::string_view kNoAnswer = "no-answer";
// The longest line the helper may send, its end not counted: the longest
// it sends is a destination's name (CUPS allows 127 bytes, and as many for
// an instance after a '/'); every other line is a word or a number. The
// rest is margin. A longer line is the helper's fault, which ends it.
inline constexpr std::size_t kMostLineBytes = 1024;

// The X server's indicators: the keyboard status byte (Caps Lock 64, Num
// Lock 32, no other bit) once connected, and again at each change, so never
// the same byte twice in a row.
inline constexpr std::uint8_t kIndicatorBits = 64 | 32;

}  // namespace platform::helper::wire
