// SPDX-License-Identifier: MIT
// The bytes a terminal sends in raw mode, turned into PC keyboard keys and the
// terminal's replies.
//
// Pure: no I/O and no clock of its own; the caller passes the time of each
// read. It knows the sequences of xterm (both cursor modes, the modifier
// forms, modifyOtherKeys), VTE, konsole, rxvt, the Linux console, tmux and
// screen, the keypad in application mode, bracketed paste and the kitty
// keyboard protocol. Modified keys give the BIOS enhanced keyboard's code
// where it has one and the unmodified key otherwise, as a PC BIOS does.
//
// A read that ends inside a sequence (or right after a lone ESC) leaves it
// pending: bytes that arrive within kLoneEscapeMs of the last read continue
// it. At the deadline a lone ESC is the Escape key, ESC with one more byte is
// Alt with that byte (ESC O is Alt-O) unless it opens a control string, and
// anything else unfinished is dropped. A terminal's reply (CSI with a
// private-parameter marker, or a control string) waits longer for its rest,
// and is never typed. Malformed
// or unknown sequences are dropped; the byte that broke a sequence off is
// decoded on its own, so no key after it is lost.
//
// No key begins with ESC P, ESC X, ESC ], ESC ^ or ESC _: each opens a
// control string (DCS, SOS, OSC, PM, APC), which runs to its terminator, ST
// (ESC \) or, for OSC, BEL. Such a string is a terminal's answer (a colour,
// the clipboard, the terminal's version, a capability, a graphics reply)
// and is dropped whole, however long; only DECRQSS's answer about the
// cursor's style means something. As a VT terminal reads it, CAN or SUB
// cancels the string and goes with it, and ESC with any byte but '\' breaks
// it off and begins what follows (ESC ESC: the second ESC does). Bytes from
// 0x80 up are content: no 8-bit C1 control ends a string. Alt with P, X, ],
// ^ or _ sent as an ESC prefix is therefore no key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"
#include "platform/terminal/cp437.h"

namespace platform::terminal {

// The lock-key state a kitty-protocol key carried.
struct LockBits {
  bool caps_lock = false;
  bool num_lock = false;
  friend bool operator==(const LockBits&, const LockBits&) = default;
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    kKey,        // `key` is a PC key; `locks` set if the key carried lock bits
    kLocksOnly,  // a key with no PC meaning (a modifier key, a release) that carried lock bits
    kKittyFlagsReply,        // CSI ? flags u: the terminal speaks the kitty keyboard protocol
    kDeviceAttributesReply,  // CSI ? ... c (primary device attributes)
    kCursorStyleReply,       // DCS 1 $ r Ps SP q ST: the cursor's style is `cursor_style`
  };
  Kind kind = Kind::kKey;
  PcKey key;
  std::optional<LockBits> locks;
  int kitty_flags = 0;
  int cursor_style = 0;
};

class KeyDecoder {
 public:
  static constexpr std::int64_t kLoneEscapeMs = 50;
  // No key begins with CSI and a private-parameter marker (< = > ?), nor
  // with a control string's ESC P, ESC X, ESC ], ESC ^ or ESC _: such a
  // sequence is a terminal's reply, which a slow link (SSH, a serial line)
  // may deliver in pieces. It is waited for this long after its last byte,
  // then dropped whole, complete or not; it is never typed.
  static constexpr std::int64_t kReplyQuietMs = 1000;
  // How long after the terminal was asked (ExpectReplies) its answer may
  // still come.
  static constexpr std::int64_t kRepliesExpectedMs = 10000;
  // A paste ends at its end marker, however long it pauses on the way, so
  // its line ends never submit. One whose end marker never comes (lost on
  // the way) is closed by the first read after this much quiet, which is then
  // decoded as typed keys, so that Enter and Escape work again; keys typed
  // sooner still count as pasted. A paste over a slow link can pause for a
  // few seconds. Inside a paste nothing waits for a deadline (a piece of the
  // end marker waits for the next read), so an idle paste costs no wake-ups.
  static constexpr std::int64_t kPasteQuietMs = 5000;
  // Longer than any key or reply a terminal sends. A sequence that reaches
  // this length without its final byte is dropped, up to and including the
  // final byte when it comes. A control string is held up to this length
  // (a DECRQSS answer is far shorter); past it the rest (an OSC 52
  // clipboard of many kilobytes) is dropped as it comes, up to and including
  // its terminator, with nothing of it held.
  static constexpr std::size_t kMaxSequenceBytes = 64;

  struct Options {
    bool linux_console = false;  // CSI P is the Pause key, not F1
    // A terminal of one byte a character (a locale other than UTF-8): each
    // byte from 0x80 up is the character this says, not part of UTF-8.
    std::optional<HighByteCharacters> high_bytes;
  };
  KeyDecoder() = default;
  explicit KeyDecoder(Options options);

  // The bytes of one read() from the terminal, which arrived at `now_ms`
  // (any monotonic milliseconds). Appends every event completed so far.
  // Bytes arriving at or after PendingDeadline resolve what was pending first.
  void Feed(std::string_view bytes, std::int64_t now_ms, std::vector<InputEvent>& out);
  // The terminal was asked questions at `now_ms`, the last of them for its
  // device attributes. Until that reply comes (or kRepliesExpectedMs have
  // passed), a read that ends in ESC or ESC [ may be a reply's first piece,
  // and waits kReplyQuietMs for the rest before it counts as a key.
  void ExpectReplies(std::int64_t now_ms);
  // Called when the deadline below has passed with no new bytes: resolves
  // what is pending (a lone ESC becomes the Escape key).
  void Timeout(std::int64_t now_ms, std::vector<InputEvent>& out);
  // When Timeout must be called if no bytes arrive first; empty when nothing is pending.
  std::optional<std::int64_t> PendingDeadline() const;
  // How many bytes of an unfinished sequence it holds; for tests and the
  // fuzz target, which check that no input makes this grow without bound.
  std::size_t PendingSize() const { return pending_.size(); }

 private:
  // Decodes from the start of `input` and returns how many bytes it used;
  // the rest is an unfinished sequence. With `at_deadline` it uses them all.
  std::size_t Decode(std::string_view input, bool at_deadline, std::vector<InputEvent>& out);
  // One key, reply or dropped run at the start of `input`; 0 when it needs more bytes.
  std::size_t DecodeOne(std::string_view input, bool at_deadline, std::vector<InputEvent>& out);
  std::size_t DecodeEscape(std::string_view input, bool at_deadline, std::vector<InputEvent>& out);
  std::size_t DecodeEscapeEscape(std::string_view input, bool at_deadline,
                                 std::vector<InputEvent>& out);
  std::size_t DecodeCsi(std::string_view input, bool alt_prefix, bool at_deadline,
                        std::vector<InputEvent>& out);
  std::size_t DecodeSs3(std::string_view input, bool alt_prefix, bool at_deadline,
                        std::vector<InputEvent>& out);
  // A control string, from its ESC and introducer; a DCS that is a DECRQSS
  // answer about the cursor's style gives its reply.
  std::size_t DecodeControlString(std::string_view input, bool at_deadline,
                                  std::vector<InputEvent>& out);
  // The rest of a control string past kMaxSequenceBytes, up to its end.
  std::size_t DiscardString(std::string_view input, bool at_deadline);
  // A character beyond ASCII, in UTF-8 or as Options::high_bytes says.
  std::size_t DecodeText(std::string_view input, bool at_deadline,
                         std::vector<InputEvent>& out) const;
  std::size_t DecodePaste(std::string_view input, bool at_deadline, std::vector<InputEvent>& out);
  void ResolvePending(std::vector<InputEvent>& out);
  // How long what is pending may wait for its next byte.
  std::int64_t QuietTimeMs(std::int64_t now_ms) const;
  // Closes a paste whose end marker has not come, before `bytes` are decoded.
  void ClosePaste(std::string_view bytes);

  Options options_{};
  std::string pending_;              // the unfinished tail of the last read
  bool in_paste_ = false;            // between CSI 200~ and CSI 201~
  std::int64_t paste_heard_ms_ = 0;  // when the last read inside the paste came
  // What an overlong sequence or control string is dropped up to: a
  // sequence's final byte, or a string's end (BEL too for OSC).
  enum class Discarding : std::uint8_t { kNothing, kSequence, kString, kOscString };
  Discarding discarding_ = Discarding::kNothing;
  std::optional<std::int64_t> deadline_ms_;
  std::optional<std::int64_t> replies_expected_until_ms_;
};

}  // namespace platform::terminal
