// SPDX-License-Identifier: MIT
#include "screen/get_key.h"

#include <string>

#include "console/console.h"
#include "screen/screen_routines.h"

namespace {

// Knows the capitals only; GetKey upper-cases the key before asking, so y, n and q pass too.
bool Accepted(unsigned char code) {
  return code == '\r' || code == '\x1b' || code == 'Y' || code == 'N' || code == 'Q';
}

}  // namespace

std::int16_t LastKey;

void ResetGetKey() {
  LastKey = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetGetKey(), true);
}  // namespace

void GetKey() {
  Console::MoveCursor(std::nullopt, std::nullopt, 0);
  // Cleared first, so no earlier answer shows during the wait.
  LastKey = 0;
  std::string key;
  do {
    ShowStatusLine();
    // May be empty; the loop tests for that before it looks at key[0], and asks again.
    key = Console::UpperCase(Console::ReadKeyChar());
  } while (key.empty() || !Accepted(static_cast<unsigned char>(key[0])));
  LastKey = static_cast<unsigned char>(key[0]);
  Console::SetColor(7, 0);
}
