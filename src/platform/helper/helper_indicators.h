// SPDX-License-Identifier: MIT
// The X server's lock indicators through the device helper: the helper
// connects to the X server DISPLAY names, says the keyboard status byte
// once it has, and again at each change.
#pragma once

#include <optional>
#include <string>

#include "platform/terminal/lock_keys.h"

namespace platform::helper {

// A source for each connection, or nothing when DISPLAY is not set or there
// is no helper (nullopt).
terminal::LockKeyReader::SourceMaker X11IndicatorsThroughHelper(
    std::optional<std::string> helper_path);

}  // namespace platform::helper
