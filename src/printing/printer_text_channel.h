// SPDX-License-Identifier: MIT
// The printer text channel: whole texts to the printer with line ends of
// carriage return and line feed, the print head's column counted so that a
// tab can move to a column, and a line end of its own after the 80th
// character of a line, as the system's printer device behaves.
//
// When the printer does not take a text, the channel stops sending: the rest
// of the job's text is dropped until the next job begins, so a printer that
// has failed is neither waited for nor asked again and again.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/printer.h"

class PrinterTextChannel {
 public:
  enum class Ending : std::uint8_t { kNone, kLineEnd };

  static constexpr int kLineWidth = 80;

  explicit PrinterTextChannel(platform::Printer& printer) : printer_(&printer) {}

  // A new job: text is sent again, also after the last job's failure.
  void BeginJob() { delivering_ = true; }

  void WriteText(std::string_view text, Ending ending = Ending::kNone);
  void WriteLineEnd();
  // Blanks up to `column`, after a line end when the head is already past
  // it. Above 80 the column counts from the start again (n mod 80); below 1
  // it is 1.
  void TabToColumn(std::int16_t column);

  // The column the next character prints in, 1 to 80.
  int Column() const { return column_; }
  bool Delivering() const { return delivering_; }

 private:
  // Appends `text` to `out` as the head prints it, with the line ends the
  // 80-column rule adds, and moves `column` with it.
  static void Lay(std::string_view text, std::string& out, int& column);
  void Send(const std::string& bytes, int column_after);

  platform::Printer* printer_;
  int column_ = 1;
  bool delivering_ = true;
};
