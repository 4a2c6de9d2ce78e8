// SPDX-License-Identifier: MIT
// The X server's lock indicators through libX11, loaded at run time: the
// device helper's (platform/helper; the program never loads libX11), and
// the tests'.
#pragma once

#include <memory>

#include "platform/terminal/lock_keys.h"

namespace platform::terminal {

// The indicators of the X server DISPLAY names; nullptr when DISPLAY is not
// set.
std::unique_ptr<IndicatorSource> X11Indicators();

}  // namespace platform::terminal
