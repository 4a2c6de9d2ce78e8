// SPDX-License-Identifier: MIT
// The print spooler (CUPS) as the first printer. The status test asks for
// the default destination each time; a print job's bytes, from the
// character path and the text channel alike, are collected and handed to
// the spooler as one job when the print job ends, so that it never holds
// half a page.
//
// Every question to the spooler goes through a link (libcups in this
// process, or the device helper) and is given up at a deadline: libcups
// waits 30 seconds and more on a spooler that does not answer, and may look
// a server's name up first.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/printer.h"
#include "platform/printer/printer_status.h"

namespace platform::printer {

// What the spooler said when asked for its default destination.
enum class SpoolerAnswer : std::uint8_t {
  kNoSpooler,             // nothing answered, not in time, or libcups is not installed
  kNoDefaultDestination,  // a spooler runs, but has no default destination
  kDefaultDestination,
};

enum class JobOutcome : std::uint8_t {
  kNothingToSend,  // the print job ended with nothing collected
  kSubmitted,
  kRefused,   // the spooler would not take it, or failed while taking it
  kNoAnswer,  // no spooler reached, or not before the deadline
};

// The default destination as the spooler described it.
struct DestinationReading {
  DestinationState state;
  std::string name;
};

// The spooler that libcups finds (CUPS_SERVER, client.conf, the local
// socket), and its default destination (LPDEST, PRINTER and lpoptions
// count). Each question waits no longer than its deadline, counted from
// when libcups is loaded: on a cold start loading it alone may take longer
// than a spooler is given to answer.
class SpoolerLink {
 public:
  SpoolerLink() = default;
  SpoolerLink(const SpoolerLink&) = delete;
  SpoolerLink& operator=(const SpoolerLink&) = delete;
  virtual ~SpoolerLink() = default;

  // kNoSpooler when nothing answered in time or libcups is not installed.
  virtual SpoolerAnswer AskForDefault(std::chrono::milliseconds deadline) const = 0;
  // Nullopt when the spooler did not answer in time; a reading that found
  // nothing when there is no spooler or no default destination.
  virtual std::optional<DestinationReading> ReadDefault(
      std::chrono::milliseconds deadline) const = 0;
  // Submits `document` as one text/plain job to `destination` (the
  // default one when empty).
  virtual JobOutcome Submit(const std::string& destination, const std::string& document,
                            std::chrono::milliseconds deadline) const = 0;
};

struct SpoolerDeadlines {
  std::chrono::milliseconds status{1000};
  std::chrono::milliseconds submit{5000};
};

class SpoolerPrinter final : public Printer {
 public:
  // A job larger than any copy of a screen is not collected further.
  static constexpr std::size_t kMaxJobBytes = std::size_t{1} << 20;

  // `link` outlives the printer.
  explicit SpoolerPrinter(const SpoolerLink& link, SpoolerDeadlines deadlines = {})
      : link_(link), deadlines_(deadlines) {}

  // Ready (90h) only when the default destination exists, is not stopped
  // and accepts jobs; 08h (I/O error) otherwise, 01h (time-out) when the
  // spooler did not answer in time.
  std::uint8_t Status() override;
  // Both collect while the job's last status test found the destination
  // ready, and answer with that test's status.
  std::uint8_t PrintCharacter(std::uint8_t character) override;
  bool SendText(std::string_view bytes) override;
  // Submits what was collected as one text/plain job to the destination the
  // status test found ready, and starts a new job. A job refused, or not
  // taken before the submit deadline, is dropped and reported undelivered;
  // a job with nothing collected counts as delivered.
  bool EndJob() override;

  JobOutcome LastJobOutcome() const { return last_outcome_; }

 private:
  // The status the job goes by: its last test's, or a test made now.
  std::uint8_t JobStatus();
  // Hands the job collected to the spooler and starts a new one.
  JobOutcome SubmitCollected();
  // Adds to the job unless it would grow past kMaxJobBytes.
  bool Collect(std::string_view bytes);

  const SpoolerLink& link_;
  SpoolerDeadlines deadlines_;
  std::optional<std::uint8_t> job_status_;
  std::string destination_;
  std::string job_;
  JobOutcome last_outcome_ = JobOutcome::kNothingToSend;
};

}  // namespace platform::printer
