// SPDX-License-Identifier: MIT
// A raw printer port (/dev/lp0, /dev/usb/lp0) as the first printer: the
// status register mapped to the status byte, and characters and text
// written unchanged, as the code page 437 bytes they are.
//
// The port is opened non-blocking with LPABORT set, so that a printer that
// is off line fails at once instead of blocking, and every write has a
// deadline: a printer that stops taking bytes gives the time-out bit and
// never holds up the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/printer.h"
#include "platform/printer/printer_status.h"

namespace platform::printer {

// Reads the port's raw status value (the register for LPGETSTATUS); nullopt
// when it cannot be read.
using PortStatusQuery = std::function<std::optional<int>(int fd)>;

// LPGETSTATUS on `fd`.
std::optional<int> ReadLpStatus(int fd);

// How long a write may go without progress before it times out.
inline constexpr std::chrono::milliseconds kPortWriteDeadline{3000};

class PortPrinter final : public Printer {
 public:
  // The port at `path`, or nullptr when it cannot be opened for writing.
  static std::unique_ptr<PortPrinter> Open(
      const std::string& path, PortKind kind, PortStatusQuery query = ReadLpStatus,
      std::chrono::milliseconds write_deadline = kPortWriteDeadline);
  ~PortPrinter() override;

  // The mapped status; 08h (I/O error) when it cannot be read.
  std::uint8_t Status() override;
  // Writes the byte, then answers the status, with time-out (01h) when the
  // port took nothing before the deadline, out of paper (20h) on ENOSPC and
  // I/O error (08h) on any other failure.
  std::uint8_t PrintCharacter(std::uint8_t character) override;
  // False unless every byte was written.
  bool SendText(std::string_view bytes) override;
  // Bytes reach the port as they are written, and a refusal is answered
  // then; nothing is left to fail at the end of the job, so EndJob keeps the
  // default: delivered.

 private:
  PortPrinter(int fd, PortKind kind, PortStatusQuery query,
              std::chrono::milliseconds write_deadline);
  // Writes all of `bytes`; 0, or the status bit of the failure.
  std::uint8_t Write(std::string_view bytes);

  int fd_ = -1;
  PortKind kind_ = PortKind::kParallel;
  PortStatusQuery query_;
  std::chrono::milliseconds write_deadline_;
};

}  // namespace platform::printer
