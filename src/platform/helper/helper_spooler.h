// SPDX-License-Identifier: MIT
// The print spooler through the device helper: each question is a helper of
// its own, which loads libcups, says so, and answers; one that has not
// answered by the deadline is ended.
#pragma once

#include <optional>
#include <string>

#include "platform/helper/helper_process.h"
#include "platform/printer/spooler_printer.h"

namespace platform::helper {

class HelperSpoolerLink final : public printer::SpoolerLink {
 public:
  // No helper there: no spooler.
  explicit HelperSpoolerLink(HelperLocation helper) : helper_(std::move(helper)) {}

  printer::SpoolerAnswer AskForDefault(std::chrono::milliseconds deadline) const override;
  std::optional<printer::DestinationReading> ReadDefault(
      std::chrono::milliseconds deadline) const override;
  printer::JobOutcome Submit(const std::string& destination, const std::string& document,
                             std::chrono::milliseconds deadline) const override;

 private:
  HelperLocation helper_;
};

}  // namespace platform::helper
