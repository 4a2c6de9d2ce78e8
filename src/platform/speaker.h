// The speaker behind the device's tone operations. The terminal device owns
// one; which one (a sound card, the PC speaker, silence) is chosen at start.
#pragma once

namespace platform {

class Speaker {
 public:
  Speaker() = default;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  virtual ~Speaker() = default;

  // Starts the tone, or changes the frequency of the one sounding.
  virtual void ToneOn(int frequency_hz) = 0;
  virtual void ToneOff() = 0;
};

class SilentSpeaker final : public Speaker {
 public:
  void ToneOn(int /*frequency_hz*/) override {}
  void ToneOff() override {}
};

}  // namespace platform
