// SPDX-License-Identifier: MIT
// The key decoder on any bytes, split into reads with quiet times between
// them: each event is a PC key the keyboard has, lock bits or a reply, and
// what it holds of an unfinished sequence stays bounded.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "fuzz_input.h"
#include "platform/pc_keys.h"
#include "platform/terminal/key_decoder.h"

namespace {

using platform::terminal::InputEvent;
using platform::terminal::KeyDecoder;

[[noreturn]] void Fail(const char* what, int a, int b) {
  std::fprintf(stderr, "key decoder: %s (%d, %d)\n", what, a, b);
  std::abort();
}

void CheckEvent(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kKey: {
      const platform::PcKey key = event.key;
      if (key.character != 0 && key.scan != 0)
        Fail("a character key with a scan code", key.character, key.scan);
      if (key.character == 0 && !platform::scan::IsNamedScanCode(key.scan))
        Fail("an unknown scan code", 0, key.scan);
      return;
    }
    case InputEvent::Kind::kLocksOnly:
      if (!event.locks) Fail("lock bits without lock bits", 0, 0);
      return;
    case InputEvent::Kind::kKittyFlagsReply:
    case InputEvent::Kind::kDeviceAttributesReply:
      return;
    case InputEvent::Kind::kCursorStyleReply:
      if (event.cursor_style < 0 || event.cursor_style > 6) {
        Fail("a cursor style DECSCUSR has not", event.cursor_style, 0);
      }
      return;
  }
  Fail("an event of no kind", static_cast<int>(event.kind), 0);
}

// The quiet before a read: none, within the lone-Escape wait, within a
// reply's, past it, or past a paste's quiet time.
std::int64_t QuietBefore(fuzz::FuzzInput& input) {
  switch (input.Int(0, 4)) {
    case 0:
      return 0;
    case 1:
      return input.Range(1, KeyDecoder::kLoneEscapeMs - 1);
    case 2:
      return input.Range(KeyDecoder::kLoneEscapeMs, KeyDecoder::kReplyQuietMs - 1);
    case 3:
      return input.Range(KeyDecoder::kReplyQuietMs, KeyDecoder::kPasteQuietMs - 1);
    default:
      return input.Range(KeyDecoder::kPasteQuietMs, 2 * KeyDecoder::kPasteQuietMs);
  }
}

// A read never leaves more than one sequence's worth (the ESC before an
// rxvt Alt sequence included) pending.
constexpr std::size_t kMostPending = KeyDecoder::kMaxSequenceBytes + 1;

void CheckState(const KeyDecoder& decoder, std::int64_t now_ms,
                const std::vector<InputEvent>& events) {
  for (const InputEvent& event : events) CheckEvent(event);
  if (decoder.PendingSize() > kMostPending) {
    Fail("pending bytes past the bound", static_cast<int>(decoder.PendingSize()), 0);
  }
  const std::optional<std::int64_t> deadline = decoder.PendingDeadline();
  if (deadline && (*deadline < now_ms || *deadline > now_ms + KeyDecoder::kReplyQuietMs)) {
    Fail("a deadline past a reply's wait", static_cast<int>(*deadline - now_ms), 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  // A terminal of one byte a character, sometimes.
  static const platform::terminal::HighByteCharacters kLatin1 =
      platform::terminal::TypedHighBytes("ISO-8859-1");
  KeyDecoder::Options options;
  options.linux_console = input.Bool();
  if (input.Bool()) options.high_bytes = kLatin1;
  KeyDecoder decoder(options);
  std::vector<InputEvent> events;
  std::int64_t now_ms = 1000;
  if (input.Bool()) decoder.ExpectReplies(now_ms);
  while (!input.Empty()) {
    now_ms += QuietBefore(input);
    // The device calls Timeout when the deadline passes before more bytes
    // come; sometimes the bytes and the deadline arrive together instead.
    const std::optional<std::int64_t> deadline = decoder.PendingDeadline();
    if (deadline && now_ms >= *deadline && input.Bool()) {
      decoder.Timeout(now_ms, events);
      CheckState(decoder, now_ms, events);
      events.clear();
    }
    decoder.Feed(input.Take(static_cast<std::size_t>(input.Int(0, 80))), now_ms, events);
    CheckState(decoder, now_ms, events);
    events.clear();
  }
  now_ms += KeyDecoder::kPasteQuietMs;
  decoder.Timeout(now_ms, events);
  CheckState(decoder, now_ms, events);
  return 0;
}
