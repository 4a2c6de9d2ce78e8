// SPDX-License-Identifier: MIT
// Line input: ReadLine on the console with keys from the data, after a
// prompt from anywhere on the screen; and the pure readers of a typed answer
// and of a number picture. Every answer fits the line, the cursor never
// leaves the screen, and a run ends only as the keys run out or Ctrl-C.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/line_input.h"
#include "console/number_picture.h"
#include "console/run_end.h"
#include "fuzz_input.h"
#include "platform/device.h"
#include "platform/pc_keys.h"

namespace {

using platform::PcKey;

[[noreturn]] void Fail(const char* what, long a = 0, long b = 0) {
  std::fprintf(stderr, "line input: %s (%ld, %ld)\n", what, a, b);
  std::abort();
}

void CheckCursor(const platform::TextScreen& screen) {
  if (screen.cursor_row < 1 || screen.cursor_row > platform::kScreenRows ||
      screen.cursor_column < 1 || screen.cursor_column > platform::kScreenColumns + 1) {
    Fail("the cursor is off the screen", screen.cursor_row, screen.cursor_column);
  }
}

// A keyboard that types the data's keys, checking the screen at every key
// taken and every frame shown.
class KeyDevice final : public platform::Device {
 public:
  void Press(PcKey key) { keys_.push_back(key); }

  void Present(const platform::TextScreen& screen) override { CheckCursor(screen); }
  std::optional<PcKey> TakeKey() override {
    CheckCursor(Console::Screen());
    if (keys_.empty()) return std::nullopt;
    const PcKey key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void WaitForKey(platform::WakeOn /*wake*/) override {
    if (keys_.empty()) throw platform::DeviceGone{};
  }

 private:
  std::deque<PcKey> keys_;
};

namespace scan = platform::scan;
namespace character = platform::character;

// The keys the editor acts on, so that the data reaches them often.
constexpr auto kEditKeys = std::to_array<PcKey>({
    platform::CharacterKey(character::kEnter),
    platform::CharacterKey(character::kBackspace),
    platform::CharacterKey(character::kTab),
    platform::CharacterKey(character::kEscape),
    platform::CharacterKey(character::Ctrl('J')),
    platform::CharacterKey(character::Ctrl('R')),
    platform::CharacterKey(character::Ctrl('E')),
    platform::CharacterKey(character::Ctrl('B')),
    platform::CharacterKey(character::Ctrl('F')),
    platform::CharacterKey(','),
    platform::CharacterKey('"'),
    platform::ExtendedKey(scan::kLeft),
    platform::ExtendedKey(scan::kRight),
    platform::ExtendedKey(scan::kHome),
    platform::ExtendedKey(scan::kEnd),
    platform::ExtendedKey(scan::kDel),
    platform::ExtendedKey(scan::kIns),
    platform::ExtendedKey(scan::kCtrlLeft),
    platform::ExtendedKey(scan::kCtrlRight),
    platform::ExtendedKey(scan::kCtrlEnd),
});

PcKey KeyFrom(fuzz::FuzzInput& input) {
  switch (input.Int(0, 3)) {
    case 0:
      return kEditKeys[static_cast<std::size_t>(input.Int(0, kEditKeys.size() - 1))];
    case 1:
      return platform::CharacterKey(static_cast<std::uint8_t>(input.Int(' ', '~')));
    case 2:
      return platform::CharacterKey(static_cast<std::uint8_t>(input.Int(1, 255)));
    default:
      // Any extended key, Ctrl-Break (scan 0) among them.
      return platform::ExtendedKey(input.Byte());
  }
}

void CheckParse(const std::string& line) {
  const std::optional<std::string> answer = Console::ParseLineAnswer(line);
  if (answer && line.find(*answer) == std::string::npos) {
    Fail("an answer that is not part of the line", static_cast<long>(answer->size()));
  }
}

void TypeLines(fuzz::FuzzInput& input) {
  KeyDevice device;
  Console::AttachDevice(device);
  Console::ResetToStartUp();
  Console::MoveCursor(static_cast<std::int16_t>(input.Int(1, platform::kScreenRows)),
                      static_cast<std::int16_t>(input.Int(1, platform::kScreenColumns)));
  const std::string prompt = input.String(200);
  while (!input.Empty()) device.Press(KeyFrom(input));
  try {
    for (;;) {
      const std::string answer = Console::ReadLine(prompt);
      if (answer.size() > Console::kLineInputLength) {
        Fail("an answer longer than a line", static_cast<long>(answer.size()));
      }
      CheckCursor(Console::Screen());
    }
  } catch (const platform::DeviceGone&) {
  } catch (const Console::RunEnded& ended) {
    if (ended.exitStatus != 130) Fail("a run ended other than by Ctrl-C", ended.exitStatus);
  }
  CheckCursor(Console::Screen());
  Console::AttachNullDevice();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  switch (input.Int(0, 2)) {
    case 0:
      CheckParse(std::string(input.Rest()));
      break;
    case 1: {
      const auto number = static_cast<std::int32_t>(input.Range(INT32_MIN, INT32_MAX));
      const std::string picture(input.Rest());
      const std::string shaped = Console::FormatNumberPicture(number, picture);
      if (shaped.size() < picture.size()) Fail("a number picture that lost characters");
      break;
    }
    default:
      TypeLines(input);
      break;
  }
  return 0;
}
