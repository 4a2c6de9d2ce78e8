// SPDX-License-Identifier: MIT
// The print spooler reached through libcups in this process: the device
// helper's (the program never loads libcups), and the tests'. Every
// question runs on a thread of its own, which takes no signals, and is
// given up at its deadline; a thread that is late is left to finish alone.
#pragma once

#include "platform/printer/spooler_printer.h"

namespace platform::printer {

const SpoolerLink& SpoolerInProcess();

}  // namespace platform::printer
