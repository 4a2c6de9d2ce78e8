// SPDX-License-Identifier: MIT
#include "platform/virtual/virtual_printer.h"

namespace platform {

// A count of zero or below leaves no not-ready answers, which also cancels an earlier count.
void VirtualPrinter::SetNotReadyFor(int tests, std::uint8_t status) {
  not_ready_tests_left_ = tests > 0 ? tests : 0;
  not_ready_status_ = status;
}

void VirtualPrinter::RefuseCharactersAfter(std::size_t accepted, std::uint8_t status) {
  characters_accepted_ = accepted;
  refusal_status_ = status;
}

// The limit is held against all text delivered since the printer was made, so bytes sent before
// this call use it up too.
void VirtualPrinter::RefuseTextAfter(std::size_t accepted) {
  text_accepted_ = accepted;
}

std::string VirtualPrinter::Delivered(std::optional<Path> path) const {
  std::string delivered;
  for (const Byte& byte : bytes_) {
    if (byte.delivered && (!path || byte.path == *path)) {
      delivered += static_cast<char>(byte.value);
    }
  }
  return delivered;
}

std::uint8_t VirtualPrinter::Status() {
  ++status_tests_;
  if (not_ready_tests_left_ > 0) {
    --not_ready_tests_left_;
    return not_ready_status_;
  }
  return status_;
}

std::uint8_t VirtualPrinter::PrintCharacter(std::uint8_t character) {
  ++characters_sent_;
  // The count already includes this character: with 2 accepted, the third gives 3 > 2 and is
  // refused.
  const bool refused = characters_accepted_ && characters_sent_ > *characters_accepted_;
  bytes_.push_back({character, Path::kCharacter, !refused});
  return refused ? refusal_status_ : status_;
}

bool VirtualPrinter::SendText(std::string_view bytes) {
  ++text_sends_;
  // A send is taken or refused whole, and the flag stays set, so a later send that would fit fails
  // too.
  if (text_accepted_ && text_delivered_ + bytes.size() > *text_accepted_) text_refused_ = true;
  for (const char c : bytes) {
    // Refused bytes are recorded as well, marked undelivered.
    bytes_.push_back({static_cast<std::uint8_t>(c), Path::kText, !text_refused_});
  }
  if (text_refused_) return false;
  text_delivered_ += bytes.size();
  return true;
}

}  // namespace platform
