// SPDX-License-Identifier: MIT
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

// A speaker whose changes wait in a queue until they are heard, so that a
// run of them can be heard later than the delay: the speaker chosen in
// place of a sound card that never opened replays what the card was given.
class ScheduledSpeaker : public Speaker {
 public:
  // The changes waiting, and those given after them up to a silence with
  // nothing behind it, are heard `extra_ns` later than the delay.
  virtual void HoldBack(std::int64_t extra_ns) = 0;
};

// A PC speaker device: one scheduler applies each change at its instant,
// whichever of the two ways sounds it, and a silencer run by the last words
// stops it from a signal handler.
class PcSpeaker final : public ScheduledSpeaker {
 public:
  // Sounds `frequency_hz` (0: silence) on the device `fd`; async-signal-safe,
  // since the silencer calls it from a signal handler.
  using Sound = void (*)(int fd, int frequency_hz);

  // Applies the changes still queued, then silences the speaker.
  ~PcSpeaker() override;

  void ToneOn(int frequency_hz, std::int64_t at_ns) override;
  void ToneOff(std::int64_t at_ns) override;
  // Until the scheduler has applied every change queued.
  void WaitUntilHeard(std::int64_t deadline_ns) override;
  void HoldBack(std::int64_t extra_ns) override;

 private:
  friend std::unique_ptr<ScheduledSpeaker> OpenPcSpeakerInput(const char* path);
  friend std::unique_ptr<ScheduledSpeaker> OpenConsoleTone(const char* path);
  friend std::unique_ptr<ScheduledSpeaker> PcSpeakerOn(int fd, Sound sound);
  PcSpeaker(int fd, Sound sound);

  int fd_ = -1;
  Sound sound_;
  std::unique_ptr<ToneScheduler> scheduler_;
};

// The input device at `path`, when it opens for writing and takes tone
// events; nullptr otherwise.
std::unique_ptr<ScheduledSpeaker> OpenPcSpeakerInput(const char* path = kPcSpeakerInputPath);
// The terminal at `path` (by default the controlling one), when it is a
// virtual console that lets this process sound its tone; nullptr otherwise.
std::unique_ptr<ScheduledSpeaker> OpenConsoleTone(const char* path = kControllingTerminalPath);
// A PC speaker that sounds through `sound` on `fd`, which it takes and
// closes: the tests' recorder in place of a device.
std::unique_ptr<ScheduledSpeaker> PcSpeakerOn(int fd, PcSpeaker::Sound sound);

}  // namespace platform::sound
