// SPDX-License-Identifier: MIT
// An in-memory printer for tests: a status the test sets (steady, or not
// ready for the first few tests), characters or text it can refuse from a
// given point on, jobs it can fail to deliver, and a record of every byte it
// was handed, on which path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer.h"

namespace platform {

class VirtualPrinter final : public Printer {
 public:
  enum class Path : std::uint8_t { kCharacter, kText };

  struct Byte {
    std::uint8_t value = 0;
    Path path = Path::kCharacter;
    // False for a refused character and for text the channel could not take.
    bool delivered = true;
    friend bool operator==(const Byte&, const Byte&) = default;
  };

  // --- What the test sets ---
  // The status of every test from now on, and the answer to every accepted
  // character. A new printer is ready.
  void SetStatus(std::uint8_t status) { status_ = status; }
  // The next `tests` status tests answer `status`; later ones answer the
  // status of SetStatus.
  void SetNotReadyFor(int tests, std::uint8_t status = kPrinterIoError);
  // Characters after the first `accepted` ones on the character path are
  // not delivered, and are answered with `status`.
  void RefuseCharactersAfter(std::size_t accepted, std::uint8_t status);
  // The text channel delivers `accepted` bytes; the first send that would
  // pass them fails, and so does every send after it.
  void RefuseTextAfter(std::size_t accepted);
  // Every job's end from now on reports it undelivered, or, with false,
  // delivered again.
  void FailDelivery(bool fail = true) { fail_delivery_ = fail; }

  // --- What the program did ---
  const std::vector<Byte>& Bytes() const { return bytes_; }
  // The delivered bytes in order: of one path, or of both.
  std::string Delivered(std::optional<Path> path = std::nullopt) const;
  int StatusTests() const { return status_tests_; }
  int TextSends() const { return text_sends_; }
  int EndJobs() const { return end_jobs_; }

  // --- Printer ---
  std::uint8_t Status() override;
  std::uint8_t PrintCharacter(std::uint8_t character) override;
  bool SendText(std::string_view bytes) override;
  bool EndJob() override {
    ++end_jobs_;
    return !fail_delivery_;
  }

 private:
  std::uint8_t status_ = kPrinterReady;
  int not_ready_tests_left_ = 0;
  std::uint8_t not_ready_status_ = kPrinterIoError;
  std::optional<std::size_t> characters_accepted_;
  std::uint8_t refusal_status_ = kPrinterIoError;
  std::size_t characters_sent_ = 0;
  std::optional<std::size_t> text_accepted_;
  std::size_t text_delivered_ = 0;
  bool text_refused_ = false;
  bool fail_delivery_ = false;
  std::vector<Byte> bytes_;
  int status_tests_ = 0;
  int text_sends_ = 0;
  int end_jobs_ = 0;
};

}  // namespace platform
