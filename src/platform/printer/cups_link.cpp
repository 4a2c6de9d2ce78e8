// SPDX-License-Identifier: MIT
#include "platform/printer/cups_link.h"

#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/printer/cups_library.h"
#include "platform/printer/printer_status.h"
#include "platform/quiet_thread.h"

namespace platform::printer {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kJobTitle = "Quorlane";
constexpr const char* kDocumentName = "screen";
// How often a wait inside libcups looks at its deadline.
constexpr double kWaitSliceSeconds = 0.02;

// Runs `work` on a thread of its own, which takes no signals, and waits for
// its result until `deadline`. Late, the thread is left to finish alone: it
// owns everything it uses, so the caller may go on or end. Nullopt when late
// or when no thread could be started.
template <typename Result, typename Work>
std::optional<Result> RunWithin(std::chrono::milliseconds deadline, Work work) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
  };
  const auto slot = std::make_shared<Slot>();
  const bool started = StartQuietThread([slot, work = std::move(work)]() mutable {
    Result result = work();
    const std::lock_guard lock(slot->mutex);
    slot->result = std::move(result);
    slot->done.notify_all();
  });
  if (!started) return std::nullopt;
  std::unique_lock lock(slot->mutex);
  if (!slot->done.wait_for(lock, deadline, [&] { return slot->result.has_value(); })) {
    return std::nullopt;
  }
  return std::move(slot->result);
}

// A connection to the spooler whose every wait ends at `deadline`.
class Connection {
 public:
  Connection(const CupsLibrary& cups, Clock::time_point deadline)
      : cups_(cups), deadline_(deadline) {
    // A spooler that asks for a password gets none: libcups would otherwise
    // prompt on the terminal, under the program's screen.
    cups_.set_password_callback([](const char*, http_t*, const char*, const char*,
                                   void*) -> const char* { return nullptr; },
                                nullptr);
    const auto left_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left_ms <= 0) return;
    http_ = cups_.connect(cups_.server(), cups_.port(), nullptr, AF_UNSPEC, cups_.encryption(), 1,
                          static_cast<int>(left_ms), nullptr);
    if (http_ != nullptr) cups_.set_timeout(http_, kWaitSliceSeconds, KeepWaiting, &deadline_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (http_ != nullptr) cups_.close(http_);
  }

  http_t* get() const { return http_; }

 private:
  static int KeepWaiting(http_t* /*http*/, void* deadline) {
    return Clock::now() < *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
  }

  const CupsLibrary& cups_;
  Clock::time_point deadline_;
  http_t* http_ = nullptr;
};

std::string OptionOf(const CupsLibrary& cups, const cups_dest_t& destination, const char* option) {
  const char* value = cups.get_option(option, destination.num_options, destination.options);
  return value != nullptr ? value : "";
}

DestinationReading ReadDefaultDestination(const CupsLibrary& cups, Clock::time_point deadline) {
  DestinationReading reading;
  const Connection connection(cups, deadline);
  if (connection.get() == nullptr) return reading;
  cups_dest_t* destination = cups.get_named_destination(connection.get(), nullptr, nullptr);
  if (destination == nullptr) return reading;
  reading.state.found = true;
  reading.state.printer_state = OptionOf(cups, *destination, "printer-state");
  reading.state.accepting_jobs = OptionOf(cups, *destination, "printer-is-accepting-jobs");
  reading.name = destination->name;
  cups.free_destinations(1, destination);
  return reading;
}

SpoolerAnswer AskDefaultOf(const CupsLibrary& cups, Clock::time_point deadline) {
  const Connection connection(cups, deadline);
  if (connection.get() == nullptr) return SpoolerAnswer::kNoSpooler;
  cups_dest_t* destination = cups.get_named_destination(connection.get(), nullptr, nullptr);
  if (destination != nullptr) {
    cups.free_destinations(1, destination);
    return SpoolerAnswer::kDefaultDestination;
  }
  // The spooler answering "not found" runs; any other failure (no answer in
  // time, the connection lost) counts as no spooler.
  return cups.last_error() == IPP_STATUS_ERROR_NOT_FOUND ? SpoolerAnswer::kNoDefaultDestination
                                                         : SpoolerAnswer::kNoSpooler;
}

JobOutcome SubmitJob(const CupsLibrary& cups, std::string destination, const std::string& document,
                     Clock::time_point deadline) {
  const Connection connection(cups, deadline);
  http_t* http = connection.get();
  if (http == nullptr) return JobOutcome::kNoAnswer;
  if (destination.empty()) {
    cups_dest_t* found = cups.get_named_destination(http, nullptr, nullptr);
    if (found == nullptr) return JobOutcome::kRefused;
    destination = found->name;
    cups.free_destinations(1, found);
  }
  const char* name = destination.c_str();
  const int job_id = cups.create_job(http, name, kJobTitle, 0, nullptr);
  if (job_id <= 0) return JobOutcome::kRefused;
  const bool sent =
      cups.start_document(http, name, job_id, kDocumentName, CUPS_FORMAT_TEXT, 1) ==
          HTTP_STATUS_CONTINUE &&
      cups.write_request_data(http, document.data(), document.size()) == HTTP_STATUS_CONTINUE;
  // The document is finished even after a failed write: that ends the
  // request, and the spooler's answer tells whether the job stands.
  const bool finished = cups.finish_document(http, name) == IPP_STATUS_OK;
  if (sent && finished) return JobOutcome::kSubmitted;
  cups.cancel_job(http, name, job_id, 0);
  return JobOutcome::kRefused;
}

class InProcessLink final : public SpoolerLink {
 public:
  SpoolerAnswer AskForDefault(std::chrono::milliseconds deadline) const override {
    // Loading the library is not part of the wait.
    const CupsLibrary* cups = Cups();
    if (cups == nullptr) return SpoolerAnswer::kNoSpooler;
    const Clock::time_point until = Clock::now() + deadline;
    return RunWithin<SpoolerAnswer>(deadline, [cups, until] { return AskDefaultOf(*cups, until); })
        .value_or(SpoolerAnswer::kNoSpooler);
  }

  std::optional<DestinationReading> ReadDefault(std::chrono::milliseconds deadline) const override {
    const CupsLibrary* cups = Cups();
    if (cups == nullptr) return DestinationReading{};
    const Clock::time_point until = Clock::now() + deadline;
    return RunWithin<DestinationReading>(
        deadline, [cups, until] { return ReadDefaultDestination(*cups, until); });
  }

  JobOutcome Submit(const std::string& destination, const std::string& document,
                    std::chrono::milliseconds deadline) const override {
    const CupsLibrary* cups = Cups();
    if (cups == nullptr) return JobOutcome::kNoAnswer;
    const Clock::time_point until = Clock::now() + deadline;
    return RunWithin<JobOutcome>(deadline,
                                 [cups, destination, document, until] {
                                   return SubmitJob(*cups, destination, document, until);
                                 })
        .value_or(JobOutcome::kNoAnswer);
  }
};

}  // namespace

const SpoolerLink& SpoolerInProcess() {
  static const InProcessLink link;
  return link;
}

}  // namespace platform::printer
