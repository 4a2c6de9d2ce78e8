// SPDX-License-Identifier: MIT
// The speaker behind the device's tone operations. The terminal device owns
// one; which one (a sound card, the PC speaker, silence) is chosen at start.
#pragma once

#include <cstdint>

namespace platform {

class Speaker {
 public:
  Speaker() = default;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  virtual ~Speaker() = default;

  // Each change is made for the monotonic instant `at_ns` (the start of the
  // tick in which the program made it, so not in the future) and is heard
  // a fixed delay after it, however late the call comes: every tone lasts
  // from its instant to the next change's. Neither waits.
  //
  // Starts the tone, or changes the frequency of the one sounding.
  virtual void ToneOn(int frequency_hz, std::int64_t at_ns) = 0;
  virtual void ToneOff(std::int64_t at_ns) = 0;

  // For a run that ends normally: returns once every change given has been
  // heard, or at the monotonic instant `deadline_ns` if that comes first.
  // A speaker that plays on by itself once the program has gone, or has
  // nothing to play, returns at once.
  virtual void WaitUntilHeard(std::int64_t /*deadline_ns*/) {}
};

class SilentSpeaker final : public Speaker {
 public:
  void ToneOn(int /*frequency_hz*/, std::int64_t /*at_ns*/) override {}
  void ToneOff(std::int64_t /*at_ns*/) override {}
};

}  // namespace platform
