// SPDX-License-Identifier: MIT
#include "platform/printer/printer_status.h"

#include "platform/printer.h"

namespace platform::printer {

namespace {
// The register's bits 7 to 3 carry the status; 2 to 0 are unused.
constexpr int kParallelStatusBits = 0xF8;
// Acknowledge (bit 6) and error (bit 3) read 0 when active.
constexpr int kParallelActiveLow = 0x48;
// Paper empty, select and not error: all the USB byte defines.
constexpr int kUsbStatusBits = 0x38;
constexpr int kUsbActiveLow = 0x08;
constexpr const char* kStopped = "5";
constexpr const char* kAccepting = "true";
}  // namespace

std::uint8_t PortStatus(PortKind kind, int raw) {
  switch (kind) {
    case PortKind::kParallel:
      return static_cast<std::uint8_t>((raw & kParallelStatusBits) ^ kParallelActiveLow);
    case PortKind::kUsb:
      return static_cast<std::uint8_t>(kPrinterNotBusy | ((raw & kUsbStatusBits) ^ kUsbActiveLow));
  }
  return kPrinterIoError;
}

std::uint8_t SpoolerStatus(const DestinationState& destination) {
  const bool ready = destination.found && destination.printer_state != kStopped &&
                     destination.accepting_jobs == kAccepting;
  return ready ? kPrinterReady : kPrinterIoError;
}

}  // namespace platform::printer
