// The PC speaker itself, by the two ways Linux offers: its input device
// (the pcspkr driver's tone events) or the tone ioctl of the virtual console
// the program runs on. Both sound the tone until told otherwise, the moment
// they are told, so each change is applied by a scheduler at the instant it
// is heard.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <memory>

#include "platform/sound/tone_scheduler.h"
#include "platform/speaker.h"

namespace platform::sound {

inline constexpr const char* kPcSpeakerInputPath = "/dev/input/by-path/platform-pcspkr-event-spkr";
inline constexpr const char* kControllingTerminalPath = "/dev/tty";

// The input event that sounds `frequency_hz`; a value of 0 stops the tone.
input_event PcSpeakerToneEvent(int frequency_hz);

// The KIOCSOUND argument for `frequency_hz`: the divisor of the console's
// 1193180 Hz timer, 0 to stop.
unsigned long ConsoleToneDivisor(int frequency_hz);

class PcSpeakerInput final : public Speaker {
 public:
  // The input device at `path`, when it opens for writing and takes tone
  // events; nullptr otherwise.
  static std::unique_ptr<PcSpeakerInput> Open(const char* path = kPcSpeakerInputPath);
  // Applies the changes still queued, then silences the speaker.
  ~PcSpeakerInput() override;

  void ToneOn(int frequency_hz, std::int64_t at_ns) override;
  void ToneOff(std::int64_t at_ns) override;

 private:
  explicit PcSpeakerInput(int fd);
  void Send(int frequency_hz);

  int fd_ = -1;
  std::unique_ptr<ToneScheduler> scheduler_;
};

class ConsoleTone final : public Speaker {
 public:
  // The terminal at `path` (by default the controlling one), when it is a
  // virtual console that lets this process sound its tone; nullptr otherwise.
  static std::unique_ptr<ConsoleTone> Open(const char* path = kControllingTerminalPath);
  // Applies the changes still queued, then silences the speaker.
  ~ConsoleTone() override;

  void ToneOn(int frequency_hz, std::int64_t at_ns) override;
  void ToneOff(std::int64_t at_ns) override;

 private:
  explicit ConsoleTone(int fd);
  void Sound(int frequency_hz);

  int fd_ = -1;
  std::unique_ptr<ToneScheduler> scheduler_;
};

}  // namespace platform::sound
