// SPDX-License-Identifier: MIT
// The X server's lock indicators through the device helper: the helper
// connects to the X server DISPLAY names, says the keyboard status byte
// once it has, and again at each change.
#pragma once

#include "platform/helper/helper_process.h"
#include "platform/terminal/lock_keys.h"

namespace platform::helper {

// A source for each connection, or nothing when DISPLAY is not set or there
// is no helper.
terminal::LockKeyReader::SourceMaker X11IndicatorsThroughHelper(HelperLocation helper);

}  // namespace platform::helper
