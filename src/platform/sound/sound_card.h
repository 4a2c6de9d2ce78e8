// SPDX-License-Identifier: MIT
// The sound card as the speaker choice sees it: a speaker whose device is
// opened after it is made, off the caller's thread, and which says how that
// open went.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/speaker.h"

namespace platform::sound {

class SoundCard : public Speaker {
 public:
  enum class State : std::uint8_t {
    kOpening,   // the device is still being opened
    kOpen,      // tones are heard
    kNoDevice,  // no sound card to open, or its configuration refused: tones are silent
    kGone,      // the device went away after it opened: tones are silent
  };

  // Never waits.
  virtual State CurrentState() const = 0;
};

// Makes the sound card at the first tone; returns at once.
using SoundCardMaker = std::function<std::unique_ptr<SoundCard>()>;

}  // namespace platform::sound
