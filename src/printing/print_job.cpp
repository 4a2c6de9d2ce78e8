// SPDX-License-Identifier: MIT
#include "printing/print_job.h"

#include <array>
#include <string_view>

#include "console/console.h"
// The screen copy waits for a retrace on a plain colour adapter, as the
// console's own direct routines do; only the console's device knows the
// adapter.
#include "printing/printer_text_channel.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"

namespace {

constexpr std::string_view kFirstPrinter = "LPT1:";
constexpr std::string_view kNoPrinterName = " ";
constexpr std::int16_t kMaxTries = 3;
constexpr std::int16_t kMessageRow = 23;
constexpr std::int16_t kMessageColumn = 21;
constexpr std::uint8_t kAcknowledge = platform::kPrinterAcknowledge;
constexpr std::uint8_t kNotBusy = platform::kPrinterNotBusy;

platform::NoPrinter no_printer;
platform::Printer* attached_printer = &no_printer;
PrinterTextChannel channel{no_printer};

// The printer with the given number counted from 1. Only the first is
// attached; any other number reaches a printer that is not there.
platform::Printer& PrinterFor(std::int16_t printerNumber) {
  if (printerNumber == 1) return *attached_printer;
  return no_printer;
}

void BlankMessageRow() {
  CenterRow = kMessageRow;
  ClearLine();
}

// A job that could not be delivered (a spooler that refused it or did not
// take it in time) is not passed off as printed: the user is told where the
// not-ready message stands, in the same colour, with a key to go on.
void ReportFailedJob() {
  Console::MoveCursor(kMessageRow, kMessageColumn);
  Console::WriteText("Printing failed! (Press <Return>)");
  Console::SetFocus(kMessageRow, kMessageColumn);
  GetKey();
  BlankMessageRow();
}

void PrintCentred(const std::string& text) {
  CenterText = text;
  CenterRow = 0;
  CenterLine();
  channel.TabToColumn(CenterColumn);
  channel.WriteText(text, PrinterTextChannel::Ending::kLineEnd);
}

}  // namespace

std::string PrinterName;
std::int16_t PrinterNumber;
std::int16_t PrinterReady;
std::int16_t PrinterTries;

void ResetPrintJob() {
  PrinterName.clear();
  PrinterNumber = 0;
  PrinterReady = 0;
  PrinterTries = 0;
}

namespace {
// The start-up values are the reset's, set once before main.
[[maybe_unused]] const bool kStartUpValuesSet = (ResetPrintJob(), true);
}  // namespace

void AttachPrinter(platform::Printer& printer) {
  attached_printer = &printer;
  channel = PrinterTextChannel(printer);
}

void AttachNoPrinter() {
  AttachPrinter(no_printer);
}

platform::Printer& AttachedPrinter() {
  return *attached_printer;
}

void PrintScreenJob() {
  CheckPrinter();
  if (PrinterName == kFirstPrinter) {
    channel.BeginJob();
    channel.WriteLineEnd();
    channel.WriteLineEnd();
    const std::int16_t left = 1, right = 79, top = 1, bottom = 4;
    DrawPlainFrame(left, right, top, bottom);
    DumpScreen(PrinterNumber);
    PrintTrailer();
  }
  const bool delivered = attached_printer->EndJob();
  if (PrinterName == kFirstPrinter && !delivered) ReportFailedJob();
}

void CheckPrinter() {
  for (;;) {
    PrinterName = kFirstPrinter;
    PrinterNumber = 1;
    BlankMessageRow();
    PrinterStatus(PrinterNumber, PrinterReady);
    if (PrinterReady == -1) return;
    ++PrinterTries;
    RequestChime();
    Console::MoveCursor(kMessageRow, kMessageColumn);
    Console::WriteText("Turn Printer ON! (Press <Return>)");
    Console::SetFocus(kMessageRow, kMessageColumn);
    GetKey();
    BlankMessageRow();
    if (PrinterTries >= kMaxTries) {
      PrinterName = kNoPrinterName;
      return;
    }
  }
}

void PrinterStatus(const std::int16_t& printerNumber, std::int16_t& ready) {
  ready = -1;
  if (PrinterFor(printerNumber).Status() != platform::kPrinterReady) ready = 0;
}

void DrawPlainFrame(const std::int16_t& leftColumn, const std::int16_t& rightColumn,
                    const std::int16_t& topRow, const std::int16_t& bottomRow) {
  const auto print_at = [](std::int16_t row, std::int16_t column, std::string_view text,
                           Console::Ending ending) {
    Console::MoveCursor(row, column);
    Console::WriteText(text, ending);
  };
  const std::array<std::array<std::int16_t, 2>, 4> corners = {{{topRow, leftColumn},
                                                               {topRow, rightColumn},
                                                               {bottomRow, leftColumn},
                                                               {bottomRow, rightColumn}}};
  for (const auto& [row, column] : corners) print_at(row, column, "*", Console::Ending::kLineEnd);
  for (int row = topRow + 1; row < bottomRow; ++row) {
    print_at(static_cast<std::int16_t>(row), leftColumn, "|", Console::Ending::kNone);
    print_at(static_cast<std::int16_t>(row), rightColumn, "|", Console::Ending::kNone);
  }
  // A frame without columns between its corners has no edge to draw.
  const int edge_length = rightColumn - leftColumn - 1;
  const std::string edge(static_cast<std::size_t>(edge_length > 0 ? edge_length : 0), '-');
  const auto edge_column = static_cast<std::int16_t>(leftColumn + 1);
  print_at(topRow, edge_column, edge, Console::Ending::kLineEnd);
  print_at(bottomRow, edge_column, edge, Console::Ending::kLineEnd);
}

void DumpScreen(std::int16_t& printerNumber) {
  platform::Printer& printer = PrinterFor(printerNumber);
  const int columns = Console::TextColumns();
  const int cells = platform::kScreenRows * columns;
  const bool wait_retrace = Console::DisplayKind() == platform::DisplayKind::kPlainColor;
  const platform::TextScreen& screen = Console::Screen();
  for (int first = 0; cells - first >= columns; first += columns) {
    const int row = first / columns + 1;
    for (int column = 1; column <= columns; ++column) {
      if (wait_retrace) Console::WaitRetrace();
      const std::uint8_t status = printer.PrintCharacter(screen.At(row, column).character);
      // Busy and acknowledge do not matter here, only selected and no error.
      if (((status | kNotBusy) & ~kAcknowledge) != platform::kPrinterReady) {
        printerNumber = -1;
        return;
      }
    }
    printer.PrintCharacter('\r');
    printer.PrintCharacter('\n');
  }
}

void PrintTrailer() {
  for (int i = 0; i < 2; ++i) channel.WriteText(" ", PrinterTextChannel::Ending::kLineEnd);
  const std::array<std::string, 4> lines = {TitleText, "by " + AuthorName + ", " + CityLine,
                                            NoticeLine, DistributionNote};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) channel.WriteText(" ", PrinterTextChannel::Ending::kLineEnd);
    PrintCentred(lines[i]);
  }
  channel.WriteText("\f");
}
