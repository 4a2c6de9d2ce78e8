// SPDX-License-Identifier: MIT
// The speaker, chosen once, at the first tone, with nothing for the user to set:
// silent over SSH (the host's speakers are in another room), else the sound
// card, else the PC speaker (its input device, else the virtual console's
// tone), else silence.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/sound/pc_speaker.h"
#include "platform/sound/sound_card.h"
#include "platform/speaker.h"

namespace platform::sound {

enum class SpeakerKind : std::uint8_t { kSilent, kSoundCard, kPcSpeakerInput, kConsoleTone };

// What the machine offers, as found at start.
struct SpeakerOffer {
  bool ssh_session = false;       // SSH_CONNECTION or SSH_TTY is set
  bool sound_card = false;        // ALSA's "default" device opened for playback
  bool pc_speaker_input = false;  // the PC speaker's input device opened for writing
  bool console_tone = false;      // the controlling terminal is a virtual console that takes tones
};

SpeakerKind ChooseSpeaker(const SpeakerOffer& offer);

// Where the choice finds its speakers, each made or opened when first
// wanted, and the time.
struct SpeakerSources {
  SoundCardMaker make_card;  // empty, or making nullptr: there is no card
  // nullptr when the machine has none.
  std::function<std::unique_ptr<ScheduledSpeaker>()> open_pc_speaker_input;
  std::function<std::unique_ptr<ScheduledSpeaker>()> open_console_tone;
  std::function<std::int64_t()> now_ns;
  // Returns at the instant given, of the clock of `now_ns`.
  std::function<void(std::int64_t)> sleep_until_ns;

  // The machine's PC speaker and clock, and the card `make_card` makes.
  static SpeakerSources Machine(SoundCardMaker make_card);
};

// The speaker that chooses at the first tone after the card's open has
// ended, from `offer` (its SSH answer) and what `sources` give. A silence
// while no tone sounds is passed to no speaker. At a normal end it waits
// for the chosen speaker to have played its queue, or, for the sound card,
// whose changes are played by the device helper, until the last change's
// instant plus the delay.
std::unique_ptr<Speaker> MakeChoosingSpeaker(const SpeakerOffer& offer, SpeakerSources sources);

// Returns at once, having opened nothing: the first tone has `make_card`
// make the sound card, which opens it off the caller's thread, and the
// choice is settled by the first tone after that open has ended (tones
// before then go to the card and sound if it opens).
std::unique_ptr<Speaker> OpenSpeaker(SoundCardMaker make_card);

}  // namespace platform::sound
