// The program's first printer, chosen once at start: the print spooler's
// default destination, else a raw printer port, else no printer.
#pragma once

#include <memory>

#include "platform/printer.h"

namespace platform::printer {

std::unique_ptr<Printer> OpenFirstPrinter();

}  // namespace platform::printer
