// SPDX-License-Identifier: MIT
#include "platform/printer/spooler_printer.h"

#include <utility>

#include "platform/printer/printer_status.h"
#include "platform/terminal/cp437.h"

namespace platform::printer {

// Gathers a print job in memory and hands it to the link in one piece. Status stores the job's
// status and the destination's name; PrintCharacter and SendText go by that stored status, and
// make the test themselves when a job starts without one. EndJob clears the bytes and the status,
// so the next job is tested anew.
std::uint8_t SpoolerPrinter::Status() {
  const std::optional<DestinationReading> reading = link_.ReadDefault(deadlines_.status);
  const std::uint8_t status = reading ? SpoolerStatus(reading->state) : kPrinterTimeOut;
  if (reading && reading->state.found) destination_ = reading->name;
  job_status_ = status;
  return status;
}

std::uint8_t SpoolerPrinter::JobStatus() {
  if (!job_status_) return Status();
  return *job_status_;
}

bool SpoolerPrinter::Collect(std::string_view bytes) {
  // Compares with the room left, which cannot wrap because job_ never exceeds the limit. Bytes
  // that do not fit are refused whole.
  if (bytes.size() > kMaxJobBytes - job_.size()) return false;
  job_ += bytes;
  return true;
}

std::uint8_t SpoolerPrinter::PrintCharacter(std::uint8_t character) {
  const std::uint8_t status = JobStatus();
  if (status != kPrinterReady) return status;
  const char byte = static_cast<char>(character);
  return Collect(std::string_view(&byte, 1)) ? status : kPrinterIoError;
}

bool SpoolerPrinter::SendText(std::string_view bytes) {
  return JobStatus() == kPrinterReady && Collect(bytes);
}

bool SpoolerPrinter::EndJob() {
  last_outcome_ = SubmitCollected();
  return last_outcome_ == JobOutcome::kSubmitted || last_outcome_ == JobOutcome::kNothingToSend;
}

JobOutcome SpoolerPrinter::SubmitCollected() {
  // Emptied before Submit, so a refused job cannot run into the next one.
  const std::string job = std::exchange(job_, {});
  job_status_.reset();
  if (job.empty()) return JobOutcome::kNothingToSend;
  return link_.Submit(destination_, terminal::PrintJobText(job), deadlines_.submit);
}

}  // namespace platform::printer
