// SPDX-License-Identifier: MIT
// The printer decisions, free of any device: the status byte each kind of
// printer port reports, and when the spooler's default destination counts as
// ready.
#pragma once

#include <cstdint>
#include <string>

namespace platform::printer {

enum class PortKind : std::uint8_t {
  kParallel,  // /dev/lp0: the parallel port's status register
  kUsb,       // /dev/usb/lp0: the USB printer class's port status byte
};

// The status byte for the raw value LPGETSTATUS reads on a port of `kind`.
// The parallel register has acknowledge and error active low; the USB byte
// defines only paper empty, select and not error, so busy and acknowledge
// cannot be read there and are reported as not busy and clear.
std::uint8_t PortStatus(PortKind kind, int raw);

// The spooler's default destination as the readiness test finds it: the
// values of its printer-state and printer-is-accepting-jobs options.
struct DestinationState {
  bool found = false;
  std::string printer_state;   // "3" idle, "4" processing, "5" stopped
  std::string accepting_jobs;  // "true" or "false"
};

// Ready only for a destination that exists, is not stopped and accepts
// jobs: a stopped queue would hold the job, a rejecting one refuses it.
std::uint8_t SpoolerStatus(const DestinationState& destination);

}  // namespace platform::printer
