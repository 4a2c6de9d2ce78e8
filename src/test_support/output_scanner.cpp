// SPDX-License-Identifier: MIT
#include "test_support/output_scanner.h"

#include <array>
#include <cstdio>

namespace test_support {

// Walks output one byte at a time through a state machine and describes the first byte that breaks
// the rules. Scan passes each byte to Step, which picks the handler for the current state; a
// handler accepts the byte or calls Fail, which keeps the reason and returns to text. The state
// lasts between calls to Scan, so a sequence split over two reads is judged whole, and Finish must
// follow the last read to catch one left open. Printable makes the bytes readable in the messages.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so a real ESC byte, shown as \x1b, differs from those four
    // characters in the output, shown as \x5cx1b.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
      out += hex.data();
    }
  }
  return out;
}

std::string OutputScanner::Scan(std::string_view bytes, std::uint64_t offset) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (Step(static_cast<unsigned char>(bytes[i]))) continue;
    // Shows up to 40 bytes before the fault. The test keeps the unsigned subtraction from wrapping
    // when i is below 40.
    const std::size_t from = i < 40 ? 0 : i - 40;
    return "a raw control byte " + Printable(bytes.substr(i, 1)) + " at output offset " +
           std::to_string(offset + i) + " (" + why_ + "), around it: \"" +
           Printable(bytes.substr(from, i - from)) + "[" + Printable(bytes.substr(i, 1)) + "]" +
           Printable(bytes.substr(i + 1, 40)) + "\"";
  }
  return "";
}

std::string OutputScanner::Finish() {
  const State state = state_;
  state_ = State::kText;
  if (state == State::kText) return "";
  return state == State::kUtf8 ? "the output ends inside a UTF-8 character"
                               : "the output ends inside an escape sequence";
}

// Keeps only the pointer, so pass a string literal. The false result lets handlers write `return
// Fail(...)`.
bool OutputScanner::Fail(const char* why) {
  why_ = why;
  state_ = State::kText;
  return false;
}

bool OutputScanner::Step(unsigned char byte) {
  switch (state_) {
    case State::kText:
      return Text(byte);
    case State::kUtf8:
      return Utf8Continuation(byte);
    case State::kEscape:
      return Escape(byte);
    case State::kCsi:
    case State::kCsiIntermediate:
      return Csi(byte);
    case State::kDesignation:
      state_ = State::kText;
      return byte >= 0x30 && byte <= 0x7E ? true : Fail("a character-set designation broken off");
    case State::kG0Switch:
      state_ = State::kText;
      return byte == '0' || byte == 'B' ? true : Fail("a switch of G0 to neither set");
    case State::kString:
      if (byte == 0x1B) {
        state_ = State::kStringEscape;
        return true;
      }
      // BEL is refused here, so only ESC and a backslash can end a control string.
      return byte >= 0x20 && byte < 0x7F ? true : Fail("a control string broken off");
    case State::kStringEscape:
      state_ = State::kText;
      return byte == '\\' ? true : Fail("a control string without its ST");
  }
  return Fail("no state");
}

bool OutputScanner::Text(unsigned char byte) {
  if (byte == 0x1B) {
    state_ = State::kEscape;
    return true;
  }
  if (byte < 0x20 || byte == 0x7F) {
    return rules_.controls.find(static_cast<char>(byte)) != std::string_view::npos
               ? true
               : Fail("a C0 control in the text");
  }
  if (byte < 0x80) return true;
  if (!rules_.utf8) return byte >= 0xA0 ? true : Fail("a C1 control in the text");
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte leads start at 0xC2.
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1FU;
    continuation_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0FU;
    continuation_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_point_ = byte & 0x07U;
    continuation_ = 3;
  } else {
    return Fail("a byte that starts no UTF-8 character");
  }
  state_ = State::kUtf8;
  return true;
}

bool OutputScanner::Utf8Continuation(unsigned char byte) {
  if ((byte & 0xC0) != 0x80) return Fail("a UTF-8 sequence cut short");
  code_point_ = (code_point_ << 6) | (byte & 0x3FU);
  if (--continuation_ > 0) return true;
  state_ = State::kText;
  // A C1 control can also come as two bytes: C2 9B gives (2 << 6) | 0x1B = 0x9B, which is refused.
  return code_point_ >= 0x80 && code_point_ < 0xA0 ? Fail("a C1 control") : true;
}

// A byte after an ESC.
bool OutputScanner::Escape(unsigned char byte) {
  using Escapes = OutputRules::Escapes;
  // Text is the default, so two-byte sequences such as ESC 7 end here; the branches for longer
  // ones set another state.
  state_ = State::kText;
  if (byte == '[') {
    state_ = State::kCsi;
    return true;
  }
  if (rules_.escapes == Escapes::kCsiAndG0Switch && byte == '(') {
    state_ = State::kG0Switch;
    return true;
  }
  if (rules_.escapes != Escapes::kAny) return Fail("an ESC that starts no CSI sequence");
  if (byte >= 0x20 && byte <= 0x2F) {
    state_ = State::kDesignation;
    return true;
  }
  if (byte == '7' || byte == '8' || byte == '=' || byte == '>') return true;
  if (byte == 'P' || byte == ']') {
    state_ = State::kString;
    return true;
  }
  return Fail("an ESC that starts no sequence the renderer sends");
}

// A byte of a CSI sequence: parameters, then intermediates, then one final
// byte.
bool OutputScanner::Csi(unsigned char byte) {
  // Parameters count only before any intermediate; a digit after one falls through to the
  // final-byte test and fails.
  if (state_ == State::kCsi && byte >= 0x30 && byte <= 0x3F) return true;
  if (byte >= 0x20 && byte <= 0x2F) {
    state_ = State::kCsiIntermediate;
    return true;
  }
  state_ = State::kText;
  return byte >= 0x40 && byte <= 0x7E ? true : Fail("a control sequence broken off");
}

std::string OutputFault(std::string_view output, const OutputRules& rules) {
  OutputScanner scanner(rules);
  std::string fault = scanner.Scan(output);
  // Finish is asked only when the scan found nothing, so the first fault is the one reported.
  return fault.empty() ? scanner.Finish() : fault;
}

}  // namespace test_support
