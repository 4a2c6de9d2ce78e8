// SPDX-License-Identifier: MIT
// The console's own state, shared by its source files and no one else.
#pragma once

#include <cstdint>

#include "platform/device.h"

namespace Console::detail {

struct ConsoleState {
  platform::Device* device = nullptr;
  platform::TextScreen screen;
  std::uint8_t attribute = 7;
  // Set by every change to the model, cleared when the device has shown it.
  bool changed = true;
};

ConsoleState& State();
platform::Device& Device();

// Hands the model to the device if it changed since the last time; called
// before every wait.
void PresentChanges();

// Out-of-range arguments are programming errors: report them as an internal
// error instead of writing outside the screen.
void Require(bool condition, const char* what);

}  // namespace Console::detail
