// SPDX-License-Identifier: MIT
#include "platform/sound/speaker_choice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/sound/tone_scheduler.h"
#include "platform/sound/tone_timeline.h"

namespace platform::sound {

namespace {

// Nothing until the first tone; then the sound card while it is being
// opened, and once the open has ended, the speaker chosen for good. The
// card is opened with the first tone, not at start, so that its library,
// its configuration and its thread never hold up the first frame; the
// tone waits in the card's queue meanwhile, to be heard at its instant.
// When the card turns out to have no device, the changes it was given go
// to the speaker chosen instead, so that the first chime is heard whole.
class ChoosingSpeaker final : public Speaker {
 public:
  ChoosingSpeaker(const SpeakerOffer& offer, SpeakerSources sources)
      : offer_(offer), sources_(std::move(sources)) {}

  void ToneOn(int frequency_hz, std::int64_t at_ns) override {
    if (!chosen_ && !card_ && sources_.make_card) card_ = sources_.make_card();
    Current().ToneOn(frequency_hz, at_ns);
    Remember({frequency_hz, at_ns});
    Passed(true, at_ns);
  }
  // While no tone sounds (before the first, or after a silence) there is
  // nothing to silence, and nothing for the end to wait for.
  void ToneOff(std::int64_t at_ns) override {
    if (!sounding_) return;
    Current().ToneOff(at_ns);
    Remember({0, at_ns});
    Passed(false, at_ns);
  }

  // The PC speaker knows when its queue has been applied. The sound card's
  // changes are played by the device helper, which does not say when; each
  // is heard the delay after its instant (a device with a longer buffer
  // than the delay allows for plays the last few milliseconds after that,
  // and the helper still plays them out at its end).
  void WaitUntilHeard(std::int64_t deadline_ns) override {
    if (chosen_ && !card_chosen_) {
      chosen_->WaitUntilHeard(deadline_ns);
      return;
    }
    if (!last_change_ns_ || (!chosen_ && !card_)) return;
    const std::int64_t until_ns = std::min(*last_change_ns_ + kToneDelayNs, deadline_ns);
    if (until_ns > sources_.now_ns()) sources_.sleep_until_ns(until_ns);
  }

 private:
  void Passed(bool sounding, std::int64_t at_ns) {
    sounding_ = sounding;
    last_change_ns_ = last_change_ns_ ? std::max(*last_change_ns_, at_ns) : at_ns;
  }

  // Once a card has been asked for.
  Speaker& Current() {
    if (!chosen_ && (card_ == nullptr || card_->CurrentState() != SoundCard::State::kOpening)) {
      Choose();
    }
    return chosen_ ? *chosen_ : *card_;
  }

  // A change made while the card is being opened, for the speaker that may
  // be chosen in its place (a chime's worth; an open that takes longer has
  // its own deadline).
  void Remember(ToneChange change) {
    if (!chosen_ && given_to_card_.size() < kMostRemembered) given_to_card_.push_back(change);
  }

  void Choose() {
    SpeakerOffer offer = offer_;
    offer.sound_card = card_ != nullptr && card_->CurrentState() != SoundCard::State::kNoDevice;
    std::unique_ptr<ScheduledSpeaker> input;
    std::unique_ptr<ScheduledSpeaker> console;
    if (!offer.sound_card) {
      input = sources_.open_pc_speaker_input();
      console = sources_.open_console_tone();
    }
    ScheduledSpeaker* replaying = nullptr;
    offer.pc_speaker_input = input != nullptr;
    offer.console_tone = console != nullptr;
    switch (ChooseSpeaker(offer)) {
      case SpeakerKind::kSoundCard:
        chosen_ = std::move(card_);
        card_chosen_ = true;
        break;
      case SpeakerKind::kPcSpeakerInput:
        replaying = input.get();
        chosen_ = std::move(input);
        break;
      case SpeakerKind::kConsoleTone:
        replaying = console.get();
        chosen_ = std::move(console);
        break;
      case SpeakerKind::kSilent:
        chosen_ = std::make_unique<SilentSpeaker>();
        break;
    }
    // A card not chosen has no device, so its thread has ended; what it
    // was given is sounded by the speaker chosen instead. Where the first
    // change would already have been heard (an open slower than the delay),
    // the run is heard that much later than the delay, up to its silence,
    // so that no tone of it is cut short.
    if (!offer.sound_card) {
      if (replaying != nullptr && !given_to_card_.empty()) {
        const std::int64_t late_ns =
            sources_.now_ns() - (given_to_card_.front().at_ns + kToneDelayNs);
        if (late_ns > 0) replaying->HoldBack(late_ns);
      }
      for (const ToneChange& change : given_to_card_) {
        if (change.frequency_hz > 0) {
          chosen_->ToneOn(change.frequency_hz, change.at_ns);
        } else {
          chosen_->ToneOff(change.at_ns);
        }
      }
    }
    given_to_card_.clear();
    given_to_card_.shrink_to_fit();
    card_.reset();
  }

  static constexpr std::size_t kMostRemembered = 64;

  const SpeakerOffer offer_;
  const SpeakerSources sources_;
  std::unique_ptr<SoundCard> card_;
  std::unique_ptr<Speaker> chosen_;
  std::vector<ToneChange> given_to_card_;
  bool card_chosen_ = false;
  bool sounding_ = false;                       // as the changes passed on leave it
  std::optional<std::int64_t> last_change_ns_;  // the latest instant passed on
};

}  // namespace

SpeakerKind ChooseSpeaker(const SpeakerOffer& offer) {
  if (offer.ssh_session) return SpeakerKind::kSilent;
  if (offer.sound_card) return SpeakerKind::kSoundCard;
  if (offer.pc_speaker_input) return SpeakerKind::kPcSpeakerInput;
  if (offer.console_tone) return SpeakerKind::kConsoleTone;
  return SpeakerKind::kSilent;
}

SpeakerSources SpeakerSources::Machine(SoundCardMaker make_card) {
  return {
      std::move(make_card),
      [] { return OpenPcSpeakerInput(); },
      [] { return OpenConsoleTone(); },
      MonotonicNowNs,
      SleepUntilMonotonicNs,
  };
}

std::unique_ptr<Speaker> MakeChoosingSpeaker(const SpeakerOffer& offer, SpeakerSources sources) {
  return std::make_unique<ChoosingSpeaker>(offer, std::move(sources));
}

std::unique_ptr<Speaker> OpenSpeaker(SoundCardMaker make_card) {
  SpeakerOffer offer;
  offer.ssh_session = std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr;
  // Over SSH nothing is opened: the host's sound card may well work, in a
  // room where nobody hears it.
  if (offer.ssh_session) return std::make_unique<SilentSpeaker>();
  return MakeChoosingSpeaker(offer, SpeakerSources::Machine(std::move(make_card)));
}

}  // namespace platform::sound
