// SPDX-License-Identifier: MIT
// A terminal program's output checked byte by byte, across reads, for what a
// terminal would take as a control: the only scanner of output bytes in the
// tests, the soak and the fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

// What output may hold: text in UTF-8 (or an 8-bit set) with no C0 or C1
// control but `controls`, and escape sequences of the kinds `escapes` names.
struct OutputRules {
  enum class Escapes : std::uint8_t {
    kCsiOnly,
    // CSI, and ESC ( 0 and ESC ( B, an 8-bit terminal's switch of G0.
    kCsiAndG0Switch,
    // CSI, any character-set designation, ESC 7, 8, = and >, and control
    // strings (DCS, OSC: the program's questions, the cursor's colour) of
    // printable bytes ended by ST.
    kAny,
  };
  bool utf8 = true;
  std::string_view controls = "\r";
  Escapes escapes = Escapes::kCsiOnly;
};

class OutputScanner {
 public:
  explicit OutputScanner(const OutputRules& rules = {}) : rules_(rules) {}

  // Scans `bytes`, which follow at `offset` in the whole output: empty, or
  // the first fault, with the bytes around it. After a fault the scan goes
  // on from the text state.
  std::string Scan(std::string_view bytes, std::uint64_t offset = 0);
  // At the end of the output: empty, or the fault of a sequence or a
  // character left unfinished.
  std::string Finish();

 private:
  enum class State : std::uint8_t {
    kText,
    kUtf8,
    kEscape,
    kCsi,
    kCsiIntermediate,
    kDesignation,
    kG0Switch,
    kString,
    kStringEscape,
  };

  bool Step(unsigned char byte);
  bool Text(unsigned char byte);
  bool Escape(unsigned char byte);
  bool Csi(unsigned char byte);
  bool Utf8Continuation(unsigned char byte);
  bool Fail(const char* why);

  OutputRules rules_;
  State state_ = State::kText;
  std::uint32_t code_point_ = 0;
  int continuation_ = 0;
  const char* why_ = "";
};

// The whole of `output` under `rules`: empty, or the first fault.
std::string OutputFault(std::string_view output, const OutputRules& rules = {});

// `bytes` with every byte outside printable ASCII (and the backslash) as
// \xNN, for messages.
std::string Printable(std::string_view bytes);

}  // namespace test_support
