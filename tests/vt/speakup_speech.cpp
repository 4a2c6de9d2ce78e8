// SPDX-License-Identifier: MIT
#include "vt/speakup_speech.h"

#include <cctype>

namespace vt_test {

namespace {

// Two independent single passes over bytes: one strips synthesizer commands from a stream, the
// other reduces text to a comparable form; neither fails on malformed input.
constexpr char kCommand = '\x01';

bool IsCommandLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '@';
}

}  // namespace

std::string SoftSynthText(std::string_view stream) {
  std::string text;
  for (std::size_t at = 0; at < stream.size(); ++at) {
    const char c = stream[at];
    if (c == kCommand) {
      std::size_t end = at + 1;
      if (end < stream.size() && (stream[end] == '+' || stream[end] == '-')) ++end;
      while (end < stream.size() && std::isdigit(static_cast<unsigned char>(stream[end])) != 0) {
        ++end;
      }
      // Without a closing letter `at` stays put, so \x01 followed by "12" gives " 12": only the
      // \x01 is replaced.
      if (end < stream.size() && IsCommandLetter(stream[end])) {
        at = end;
        continue;
      }
    }
    // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and turn into spaces.
    const auto byte = static_cast<unsigned char>(c);
    text += byte < 0x20 || byte == 0x7F ? ' ' : c;
  }
  return text;
}

std::string SaidForm(std::string_view text) {
  std::string form;
  for (const char c : text) {
    switch (c) {
      case '/':
        form += "slash";
        continue;
      case '$':
        form += "dollar";
        continue;
      case '%':
        form += "percent";
        continue;
      case '&':
        form += "and";
        continue;
      case '@':
        form += "at";
        continue;
      default:
        break;
    }
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of multibyte characters are dropped here; "(Y/N)?" becomes "yslashn".
    if (byte < 0x80 && std::isalnum(byte) != 0) form += static_cast<char>(std::tolower(byte));
  }
  return form;
}

}  // namespace vt_test
