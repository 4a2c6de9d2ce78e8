// SPDX-License-Identifier: MIT
#include "platform/web/web_printer.h"

#include "platform/terminal/cp437.h"
#include "platform/web/page_calls.h"

namespace platform::web {

std::uint8_t WebPrinter::PrintCharacter(std::uint8_t character) {
  // Past the limit the character is dropped but still answered as ready, so the program prints on.
  if (job_.size() < kMaxJobBytes) job_ += static_cast<char>(character);
  return kPrinterReady;
}

bool WebPrinter::SendText(std::string_view bytes) {
  // Text that would pass the limit is left out whole, never cut.
  if (job_.size() + bytes.size() <= kMaxJobBytes) job_ += bytes;
  return true;
}

bool WebPrinter::EndJob() {
  if (!job_.empty()) {
    const std::string text = terminal::PrintJobText(job_);
    quorlane_page_print(text.data(), static_cast<int>(text.size()));
    // Without this the next job would begin with this one's bytes.
    job_.clear();
  }
  return true;
}

}  // namespace platform::web
