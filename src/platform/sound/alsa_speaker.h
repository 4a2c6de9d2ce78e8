// SPDX-License-Identifier: MIT
// The PC speaker's tones played through the sound card, by ALSA's "default"
// device (which also reaches PulseAudio and PipeWire). An audio thread opens
// the device, so that start-up does not wait for it, and then plays the
// square wave of the queued changes, each heard a fixed delay after its
// instant, at the exact frame that instant falls on; it is idle, with the
// stream drained, whenever there has been nothing to hear for a second.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/quiet_thread.h"
#include "platform/sound/sound_card.h"

namespace platform::sound {

class AlsaSpeaker final : public SoundCard {
 public:
  // Starts the audio thread; returns at once.
  AlsaSpeaker();
  // Plays out the changes still queued and what the device still holds,
  // then closes it; waits a second at most for a device that hangs.
  ~AlsaSpeaker() override;

  // Neither waits: the change is queued and heard kToneDelayNs after
  // `at_ns` (at once, if that frame has already been played).
  void ToneOn(int frequency_hz, std::int64_t at_ns) override;
  void ToneOff(std::int64_t at_ns) override;

  State CurrentState() const override;

 private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
  platform::Thread thread_;
};

}  // namespace platform::sound
