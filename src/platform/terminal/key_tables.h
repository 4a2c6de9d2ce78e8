// SPDX-License-Identifier: MIT
// What the input the key decoder has framed means: tables from a byte, or
// from a sequence's final byte and number, to a key, and from a key and its
// modifiers to the PC key the BIOS enhanced keyboard gives. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/device.h"
#include "platform/terminal/key_decoder.h"

namespace platform::terminal::keys {

// The key of one byte outside any sequence (with Alt when ESC came before it);
// none for a byte that is no key.
std::optional<PcKey> ByteKey(char byte, bool alt);

// The Linux console's F1-F5, CSI [A to CSI [E; none for another final byte.
std::optional<PcKey> LinuxConsoleFunctionKey(char final_byte, bool alt);

// A whole control sequence: ESC [, a private marker (< = > ?) or 0, the
// parameter bytes, the intermediate bytes and the final byte.
struct CsiSequence {
  char private_marker = 0;
  std::string_view parameters;
  std::string_view intermediates;
  char final_byte = 0;
};

enum class CsiEffect : std::uint8_t { kNone, kPasteStarts };

// Appends what the sequence means: a key, a terminal reply, lock bits alone
// or nothing. Only CSI 200~ has an effect beyond that.
CsiEffect EmitCsi(const CsiSequence& sequence, bool alt_prefix, bool linux_console,
                  std::vector<InputEvent>& out);

// The same for SS3, ESC O: its parameter bytes and final byte.
void EmitSs3(std::string_view parameters, char final_byte, bool alt_prefix,
             std::vector<InputEvent>& out);

// A whole DCS string's content, between ESC P and its terminator: DECRQSS's
// answer about DECSCUSR (1 $ r Ps SP q) is the cursor's style; any other
// string means nothing.
void EmitDcs(std::string_view content, std::vector<InputEvent>& out);

}  // namespace platform::terminal::keys
