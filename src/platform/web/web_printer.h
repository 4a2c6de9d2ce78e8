// SPDX-License-Identifier: MIT
// The printer in a web browser: always ready; each print job, collected from
// both paths, becomes one page of the browser's print view when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/printer.h"

namespace platform::web {

class WebPrinter final : public Printer {
 public:
  // A job larger than any copy of a screen is not collected further.
  static constexpr std::size_t kMaxJobBytes = std::size_t{1} << 20;

  std::uint8_t Status() override { return kPrinterReady; }
  std::uint8_t PrintCharacter(std::uint8_t character) override;
  bool SendText(std::string_view bytes) override;
  // Hands the job to the page's print view, unless it is empty.
  bool EndJob() override;

 private:
  std::string job_;
};

}  // namespace platform::web
