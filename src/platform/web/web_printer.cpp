#include "platform/web/web_printer.h"

#include "platform/terminal/cp437.h"
#include "platform/web/page_calls.h"

namespace platform::web {

namespace {

constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kFormFeed = 12;
constexpr unsigned char kCarriageReturn = 13;

}  // namespace

std::string PrintViewText(std::string_view cp437_job) {
  std::string text;
  text.reserve(cp437_job.size() * 3);
  for (const char byte : cp437_job) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == kCarriageReturn || code == kLineFeed || code == kFormFeed) {
      text += byte;
    } else {
      terminal::AppendUtf8(text, terminal::Cp437Glyph(code));
    }
  }
  return text;
}

std::uint8_t WebPrinter::PrintCharacter(std::uint8_t character) {
  if (job_.size() < kMaxJobBytes) job_ += static_cast<char>(character);
  return kPrinterReady;
}

bool WebPrinter::SendText(std::string_view bytes) {
  if (job_.size() + bytes.size() <= kMaxJobBytes) job_ += bytes;
  return true;
}

bool WebPrinter::EndJob() {
  if (!job_.empty()) {
    const std::string text = PrintViewText(job_);
    quorlane_page_print(text.data(), static_cast<int>(text.size()));
    job_.clear();
  }
  return true;
}

}  // namespace platform::web
