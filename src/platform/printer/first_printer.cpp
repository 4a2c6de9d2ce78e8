// SPDX-License-Identifier: MIT
#include "platform/printer/first_printer.h"

#include <functional>
#include <utility>

#include "platform/printer/port_printer.h"
#include "platform/quiet_thread.h"

namespace platform::printer {

namespace {

// The first printer before its first use: the first operation makes the
// choice, and every operation goes to the printer chosen. A run that never
// prints never loads libcups, nor the TLS, Kerberos and D-Bus libraries it
// brings, which would otherwise be most of the program's memory.
class ChosenAtFirstUse final : public Printer {
 public:
  explicit ChosenAtFirstUse(std::function<std::unique_ptr<Printer>()> choose)
      : choose_(std::move(choose)) {}

  std::uint8_t Status() override { return Chosen().Status(); }
  std::uint8_t PrintCharacter(std::uint8_t character) override {
    return Chosen().PrintCharacter(character);
  }
  bool SendText(std::string_view bytes) override { return Chosen().SendText(bytes); }
  bool EndJob() override { return Chosen().EndJob(); }

 private:
  Printer& Chosen() {
    if (chosen_ == nullptr) chosen_ = Choose();
    return *chosen_;
  }

  // The choice, made on a quiet thread (quiet_thread.h) as every question
  // to the spooler is: it takes no signals, so neither do the threads that
  // libcups and its libraries start from it; and it has a stack of the
  // program's own size and an alternate one, so that loading libcups under
  // a small stack limit neither overflows it nor, if something does, dies
  // without the fault handler giving the terminal back. No printer if the
  // choice failed.
  std::unique_ptr<Printer> Choose() {
    std::unique_ptr<Printer> printer;
    bool chosen = false;
    Thread chooser = QuietThread([this, &printer, &chosen] {
      printer = TryChoosing();
      chosen = true;
    });
    if (chooser.joinable()) chooser.join();
    // No thread to be had: choose here.
    if (!chosen) printer = TryChoosing();
    if (printer == nullptr) printer = std::make_unique<NoPrinter>();
    return printer;
  }

  std::unique_ptr<Printer> TryChoosing() noexcept {
    try {
      return choose_();
    } catch (...) {
      return nullptr;
    }
  }

  std::function<std::unique_ptr<Printer>()> choose_;
  std::unique_ptr<Printer> chosen_;
};

}  // namespace

PrinterChoice ChooseFirstPrinter(SpoolerAnswer spooler, bool port_opened) {
  if (spooler == SpoolerAnswer::kDefaultDestination) return PrinterChoice::kSpooler;
  if (port_opened) return PrinterChoice::kPort;
  if (spooler == SpoolerAnswer::kNoDefaultDestination) return PrinterChoice::kSpooler;
  return PrinterChoice::kNone;
}

std::unique_ptr<Printer> OpenFirstPrinterNow(const SpoolerLink& spooler_link,
                                             const PrinterPlaces& places) {
  const SpoolerAnswer spooler = spooler_link.AskForDefault(places.spooler_answer);
  std::unique_ptr<Printer> port;
  if (spooler != SpoolerAnswer::kDefaultDestination) {
    for (const PrinterPort& place : places.ports) {
      port = PortPrinter::Open(place.path, place.kind);
      if (port) break;
    }
  }
  switch (ChooseFirstPrinter(spooler, port != nullptr)) {
    case PrinterChoice::kSpooler:
      return std::make_unique<SpoolerPrinter>(spooler_link);
    case PrinterChoice::kPort:
      return port;
    case PrinterChoice::kNone:
      break;
  }
  return std::make_unique<NoPrinter>();
}

std::unique_ptr<Printer> OpenFirstPrinter(const SpoolerLink& spooler_link,
                                          const PrinterPlaces& places) {
  return OpenFirstPrinter(
      [&spooler_link, places] { return OpenFirstPrinterNow(spooler_link, places); });
}

std::unique_ptr<Printer> OpenFirstPrinter(std::function<std::unique_ptr<Printer>()> choose) {
  return std::make_unique<ChosenAtFirstUse>(std::move(choose));
}

}  // namespace platform::printer
