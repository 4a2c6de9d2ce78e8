// SPDX-License-Identifier: MIT
// The print spooler reached through libcups in this process, for a program
// linked to the shared C library: the device helper, and the tests. Every
// question runs on a thread of its own, which takes no signals, and is
// given up at its deadline; a thread that is late is left to finish alone.
#pragma once

#include "platform/printer/spooler_printer.h"

namespace platform::printer {

const SpoolerLink& SpoolerInProcess();

}  // namespace platform::printer
