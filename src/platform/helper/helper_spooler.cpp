// SPDX-License-Identifier: MIT
#include "platform/helper/helper_spooler.h"

#include <string_view>
#include <vector>

#include "platform/helper/helper_process.h"
#include "platform/helper/helper_wire.h"

namespace platform::helper {

namespace {

using printer::DestinationReading;
using printer::JobOutcome;
using printer::SpoolerAnswer;

// Loading libcups and the libraries it needs, from a cold disk, before the
// deadline starts; a helper that takes longer is taken for none.
constexpr auto kLoadWait = std::chrono::seconds(10);
// The helper gives up at the deadline by itself; this is for its answer to
// come after that.
constexpr auto kAnswerGrace = std::chrono::milliseconds(200);

// One question: the helper started with the task, `input` sent, and the
// answer's `lines` lines read once it says it is ready; nullopt when it
// could not start, or did not answer in time.
std::optional<std::vector<std::string>> Ask(const std::optional<std::string>& helper_path,
                                            std::initializer_list<std::string_view> arguments,
                                            std::string_view input,
                                            std::chrono::milliseconds deadline, int lines) {
  if (!helper_path) return std::nullopt;
  std::optional<HelperProcess> helper = HelperProcess::Start(*helper_path, arguments);
  if (!helper) return std::nullopt;
  const Clock::time_point load_until = Clock::now() + kLoadWait;
  if (!helper->SendAll(input, load_until)) return std::nullopt;
  helper->EndInput();
  const std::optional<std::string> ready = helper->ReceiveLine(load_until);
  if (!ready || *ready != wire::kSpoolerReady) return std::nullopt;
  const Clock::time_point until = Clock::now() + deadline + kAnswerGrace;
  std::vector<std::string> answer;
  for (int line = 0; line < lines; ++line) {
    std::optional<std::string> text = helper->ReceiveLine(until);
    if (!text) break;
    const bool last = *text != wire::kFound;
    answer.push_back(std::move(*text));
    if (last && line == 0) break;
  }
  if (answer.empty()) return std::nullopt;
  return answer;
}

std::string Milliseconds(std::chrono::milliseconds deadline) {
  return std::to_string(deadline.count());
}

}  // namespace

SpoolerAnswer HelperSpoolerLink::AskForDefault(std::chrono::milliseconds deadline) const {
  const std::optional<std::vector<std::string>> answer =
      Ask(helper_.Path(HelperUse::kPrinting), {wire::kSpoolerAskTask, Milliseconds(deadline)}, {},
          deadline, 1);
  if (!answer) return SpoolerAnswer::kNoSpooler;
  if (answer->front() == wire::kDefault) return SpoolerAnswer::kDefaultDestination;
  if (answer->front() == wire::kNoDefault) return SpoolerAnswer::kNoDefaultDestination;
  return SpoolerAnswer::kNoSpooler;
}

std::optional<DestinationReading> HelperSpoolerLink::ReadDefault(
    std::chrono::milliseconds deadline) const {
  if (!helper_.Path(HelperUse::kPrinting)) return DestinationReading{};
  const std::optional<std::vector<std::string>> answer =
      Ask(helper_.Path(HelperUse::kPrinting), {wire::kSpoolerStatusTask, Milliseconds(deadline)},
          {}, deadline, 4);
  if (!answer || answer->front() == wire::kLate) return std::nullopt;
  DestinationReading reading;
  if (answer->front() != wire::kFound || answer->size() != 4) return reading;
  reading.state.found = true;
  reading.state.printer_state = (*answer)[1];
  reading.state.accepting_jobs = (*answer)[2];
  reading.name = (*answer)[3];
  return reading;
}

JobOutcome HelperSpoolerLink::Submit(const std::string& destination, const std::string& document,
                                     std::chrono::milliseconds deadline) const {
  const std::optional<std::vector<std::string>> answer =
      Ask(helper_.Path(HelperUse::kPrinting),
          {wire::kSpoolerSubmitTask, Milliseconds(deadline), destination}, document, deadline, 1);
  if (!answer) return JobOutcome::kNoAnswer;
  if (answer->front() == wire::kSubmitted) return JobOutcome::kSubmitted;
  if (answer->front() == wire::kRefused) return JobOutcome::kRefused;
  return JobOutcome::kNoAnswer;
}

}  // namespace platform::helper
