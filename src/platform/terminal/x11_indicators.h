// SPDX-License-Identifier: MIT
// The X server's lock indicators through libX11, loaded at run time, for a
// program linked to the shared C library: the device helper
// (platform/helper), and the tests.
#pragma once

#include <memory>

#include "platform/terminal/lock_keys.h"

namespace platform::terminal {

// The indicators of the X server DISPLAY names; nullptr when DISPLAY is not
// set.
std::unique_ptr<IndicatorSource> X11Indicators();

}  // namespace platform::terminal
