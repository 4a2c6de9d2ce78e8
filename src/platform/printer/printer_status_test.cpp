// SPDX-License-Identifier: MIT
#include "platform/printer/printer_status.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/printer.h"

namespace platform::printer {
namespace {

// Checks the two pure mappings, PortStatus and SpoolerStatus, against tables of inputs with the
// status byte expected for each. No device or spooler is involved, so a new case is just another
// row. The row's name is printed when its comparison fails.
struct PortCase {
  const char* name;
  PortKind kind;
  int raw;
  std::uint8_t status;
};

// Parallel busy: 0x58 keeps all its bits under the mask 0xF8, and 0x58 ^ 0x48 = 0x10. USB with
// undefined bits: 0xD8 & 0x38 = 0x18, ^ 0x08 = 0x10, and the fixed not busy bit makes it 0x90.
TEST(PrinterStatusTest, PortRegistersMapToTheStatusByte) {
  const PortCase cases[] = {
      // Parallel port: acknowledge and error are active low, bits 2-0 unused.
      {"parallel ready", PortKind::kParallel, 0xD8, 0x90},
      {"parallel ready, unused bits set", PortKind::kParallel, 0xDF, 0x90},
      {"parallel busy", PortKind::kParallel, 0x58, 0x10},
      {"parallel acknowledging", PortKind::kParallel, 0x98, 0xD0},
      {"parallel out of paper", PortKind::kParallel, 0xF8, 0xB0},
      {"parallel in error", PortKind::kParallel, 0xD0, 0x98},
      {"parallel not selected", PortKind::kParallel, 0xC8, 0x80},
      {"parallel all lines low", PortKind::kParallel, 0x00, 0x48},
      {"parallel only unused bits", PortKind::kParallel, 0x07, 0x48},
      // USB printer class: only paper empty, select and not error exist.
      {"usb ready", PortKind::kUsb, 0x18, 0x90},
      {"usb out of paper", PortKind::kUsb, 0x38, 0xB0},
      {"usb in error", PortKind::kUsb, 0x10, 0x98},
      {"usb not selected", PortKind::kUsb, 0x08, 0x80},
      {"usb nothing set", PortKind::kUsb, 0x00, 0x88},
      {"usb undefined bits ignored", PortKind::kUsb, 0xD8, 0x90},
      {"usb every bit", PortKind::kUsb, 0xFF, 0xB0},
  };
  for (const PortCase& c : cases) {
    // Compared as int so that a failure prints numbers; a std::uint8_t would be shown as a
    // character.
    EXPECT_EQ(static_cast<int>(PortStatus(c.kind, c.raw)), static_cast<int>(c.status)) << c.name;
  }
}

// The last row has a good state and acceptance but found is false, which shows that the flag alone
// is enough to turn a destination down.
TEST(PrinterStatusTest, OnlyAnExistingStartedAcceptingDestinationIsReady) {
  struct Case {
    const char* name;
    DestinationState destination;
    std::uint8_t status;
  };
  const Case cases[] = {
      {"idle, accepting", {true, "3", "true"}, kPrinterReady},
      {"printing, accepting", {true, "4", "true"}, kPrinterReady},
      {"stopped (cupsdisable)", {true, "5", "true"}, kPrinterIoError},
      {"rejecting (cupsreject)", {true, "3", "false"}, kPrinterIoError},
      {"stopped and rejecting", {true, "5", "false"}, kPrinterIoError},
      {"no acceptance reported", {true, "3", ""}, kPrinterIoError},
      {"no destination", {false, "3", "true"}, kPrinterIoError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(SpoolerStatus(c.destination)), static_cast<int>(c.status)) << c.name;
  }
}

}  // namespace
}  // namespace platform::printer
