// SPDX-License-Identifier: MIT
#include "printing/printer_text_channel.h"

#include <string>

namespace {
// Turns texts and tab stops into printer bytes while following the print head's column. WriteText
// and TabToColumn first work out all the bytes and the column they end in, then Send passes them
// on in one piece. The stored column moves only when the printer took them.
constexpr std::string_view kLineEnd = "\r\n";
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kFirstPrintable = 32;
}  // namespace

void PrinterTextChannel::Lay(std::string_view text, std::string& out, int& column) {
  for (const char c : text) {
    out += c;
    const auto code = static_cast<unsigned char>(c);
    // Control codes (the form feed, a line feed) do not move the head on.
    if (code == kCarriageReturn) {
      column = 1;
    } else if (code >= kFirstPrintable && ++column > kLineWidth) {
      out += kLineEnd;
      column = 1;
    }
  }
}

void PrinterTextChannel::Send(const std::string& bytes, int column_after) {
  if (!delivering_ || bytes.empty()) return;
  if (!printer_->SendText(bytes)) {
    delivering_ = false;
    return;
  }
  column_ = column_after;
}

void PrinterTextChannel::WriteText(std::string_view text, Ending ending) {
  std::string bytes;
  int column = column_;
  Lay(text, bytes, column);
  if (ending == Ending::kLineEnd) {
    // When Lay has just ended a full line, this one adds an empty line.
    bytes += kLineEnd;
    column = 1;
  }
  Send(bytes, column);
}

void PrinterTextChannel::WriteLineEnd() {
  WriteText({}, Ending::kLineEnd);
}

void PrinterTextChannel::TabToColumn(std::int16_t column) {
  int target = column;
  if (target > kLineWidth) target %= kLineWidth;
  // A multiple of 80 leaves 0 above, so 160 goes to column 1, as a negative column does.
  if (target < 1) target = 1;
  std::string bytes;
  int head = column_;
  if (head > target) {
    bytes += kLineEnd;
    head = 1;
  }
  bytes.append(static_cast<std::size_t>(target - head), ' ');
  Send(bytes, target);
}
