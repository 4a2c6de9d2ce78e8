#include "platform/printer/first_printer.h"

#include <future>
#include <system_error>
#include <utility>

#include "platform/printer/port_printer.h"
#include "platform/quiet_thread.h"

namespace platform::printer {

namespace {

// The first printer while it is being chosen: every operation waits for the
// choice, then goes to the printer chosen.
class ChosenLater final : public Printer {
 public:
  explicit ChosenLater(std::future<std::unique_ptr<Printer>> choice) : choice_(std::move(choice)) {}

  std::uint8_t Status() override { return Chosen().Status(); }
  std::uint8_t PrintCharacter(std::uint8_t character) override {
    return Chosen().PrintCharacter(character);
  }
  bool SendText(std::string_view bytes) override { return Chosen().SendText(bytes); }
  bool EndJob() override { return Chosen().EndJob(); }

 private:
  Printer& Chosen() {
    if (chosen_ == nullptr) chosen_ = TakeChoice();
    return *chosen_;
  }

  // The printer the choice came to; no printer if the choice failed.
  std::unique_ptr<Printer> TakeChoice() {
    std::unique_ptr<Printer> printer;
    try {
      printer = choice_.get();
    } catch (...) {
      printer.reset();
    }
    if (printer == nullptr) printer = std::make_unique<NoPrinter>();
    return printer;
  }

  // Declared first, so destroyed last: a choice never asked for is waited
  // for before the program goes on to end.
  std::future<std::unique_ptr<Printer>> choice_;
  std::unique_ptr<Printer> chosen_;
};

}  // namespace

PrinterChoice ChooseFirstPrinter(SpoolerAnswer spooler, bool port_opened) {
  if (spooler == SpoolerAnswer::kDefaultDestination) return PrinterChoice::kSpooler;
  if (port_opened) return PrinterChoice::kPort;
  if (spooler == SpoolerAnswer::kNoDefaultDestination) return PrinterChoice::kSpooler;
  return PrinterChoice::kNone;
}

std::unique_ptr<Printer> OpenFirstPrinterNow(const PrinterPlaces& places) {
  const SpoolerAnswer spooler = AskSpooler(places.spooler_answer);
  std::unique_ptr<Printer> port;
  if (spooler != SpoolerAnswer::kDefaultDestination) {
    for (const PrinterPort& place : places.ports) {
      port = PortPrinter::Open(place.path, place.kind);
      if (port) break;
    }
  }
  switch (ChooseFirstPrinter(spooler, port != nullptr)) {
    case PrinterChoice::kSpooler:
      return std::make_unique<SpoolerPrinter>();
    case PrinterChoice::kPort:
      return port;
    case PrinterChoice::kNone:
      break;
  }
  return std::make_unique<NoPrinter>();
}

std::unique_ptr<Printer> OpenFirstPrinter(const PrinterPlaces& places) {
  try {
    // The thread, and the spooler's questions it starts, take no signals.
    const SignalsHeldOff held;
    return std::make_unique<ChosenLater>(
        std::async(std::launch::async, [places] { return OpenFirstPrinterNow(places); }));
  } catch (const std::system_error&) {
    // No thread to be had: choose here.
    return OpenFirstPrinterNow(places);
  }
}

}  // namespace platform::printer
