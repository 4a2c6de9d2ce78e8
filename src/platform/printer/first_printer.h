// SPDX-License-Identifier: MIT
// The program's first printer, chosen once, at its first use: the print
// spooler's default destination, else a raw printer port, else no printer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "platform/printer/printer_status.h"
#include "platform/printer/spooler_printer.h"

namespace platform::printer {

enum class PrinterChoice : std::uint8_t { kSpooler, kPort, kNone };

// The spooler when it has a default destination; else a port that opened.
// A spooler without a default destination still beats no printer: it reads
// not ready until one is set, and is ready from then on.
PrinterChoice ChooseFirstPrinter(SpoolerAnswer spooler, bool port_opened);

struct PrinterPort {
  std::string path;
  PortKind kind = PortKind::kParallel;
};

// Where the first printer is looked for.
struct PrinterPlaces {
  std::vector<PrinterPort> ports = {{"/dev/lp0", PortKind::kParallel},
                                    {"/dev/usb/lp0", PortKind::kUsb}};
  // The first use of the printer waits no longer for a spooler to answer.
  std::chrono::milliseconds spooler_answer{100};
};

// Asks the spooler through `spooler_link` (which outlives the printer) and
// opens a port now, on the calling thread. Never fails: without a spooler or
// a port it is a NoPrinter. Ports are opened only when the spooler cannot
// print, since opening one claims it.
std::unique_ptr<Printer> OpenFirstPrinterNow(const SpoolerLink& spooler_link,
                                             const PrinterPlaces& places = {});

// The same choice, put off to the printer's first use (the first status
// test of a print job): a run that never prints neither loads libcups nor
// asks the spooler, and start-up waits for neither.
std::unique_ptr<Printer> OpenFirstPrinter(const SpoolerLink& spooler_link,
                                          const PrinterPlaces& places = {});

// A printer that calls `choose` at its first use, once, on a thread that
// takes no signals, and goes to the printer it returns (no printer for
// nullptr or an exception).
std::unique_ptr<Printer> OpenFirstPrinter(std::function<std::unique_ptr<Printer>()> choose);

}  // namespace platform::printer
