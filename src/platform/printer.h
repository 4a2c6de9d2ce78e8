// SPDX-License-Identifier: MIT
// The first printer, as the print job sees it: a status byte and a
// character path in the manner of the PC's BIOS printer service, and a text
// channel for whole lines. Which printer is behind it (a printer port, the
// print spooler, none) is chosen at its first use.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Bits of the status byte.
inline constexpr std::uint8_t kPrinterTimeOut = 0x01;
inline constexpr std::uint8_t kPrinterIoError = 0x08;
inline constexpr std::uint8_t kPrinterSelected = 0x10;
inline constexpr std::uint8_t kPrinterOutOfPaper = 0x20;
inline constexpr std::uint8_t kPrinterAcknowledge = 0x40;
inline constexpr std::uint8_t kPrinterNotBusy = 0x80;
// Not busy and selected, nothing else: a printer ready to print.
inline constexpr std::uint8_t kPrinterReady = kPrinterNotBusy | kPrinterSelected;

class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  virtual ~Printer() = default;

  virtual std::uint8_t Status() = 0;
  // Sends one byte on the character path; returns the status after it.
  virtual std::uint8_t PrintCharacter(std::uint8_t character) = 0;
  // Sends bytes on the text channel, unchanged; false when they could not
  // be delivered.
  virtual bool SendText(std::string_view bytes) = 0;
  // The print job is complete: a printer that collects a job hands it on.
  // False when the job could not be delivered; a printer that delivers as
  // it goes has nothing left to fail here.
  virtual bool EndJob() { return true; }
};

// No printer at all: never ready, and nothing is delivered.
class NoPrinter final : public Printer {
 public:
  std::uint8_t Status() override { return kPrinterIoError; }
  std::uint8_t PrintCharacter(std::uint8_t /*character*/) override { return kPrinterIoError; }
  bool SendText(std::string_view /*bytes*/) override { return false; }
};

}  // namespace platform
