#include "platform/printer/first_printer.h"

namespace platform::printer {

std::unique_ptr<Printer> OpenFirstPrinter() {
  return std::make_unique<NoPrinter>();
}

}  // namespace platform::printer
