// SPDX-License-Identifier: MIT
#include "platform/sound/speaker_choice.h"

#include <gtest/gtest.h>

namespace {

using platform::sound::ChooseSpeaker;
using platform::sound::SpeakerKind;
using platform::sound::SpeakerOffer;

TEST(ChooseSpeakerTest, OfferTable) {
  struct Case {
    SpeakerOffer offer;  // ssh, sound card, pcspkr input, console tone
    SpeakerKind kind;
  };
  const Case cases[] = {
      {{true, true, true, true}, SpeakerKind::kSilent},
      {{true, false, false, true}, SpeakerKind::kSilent},
      {{true, false, false, false}, SpeakerKind::kSilent},
      {{false, true, true, true}, SpeakerKind::kSoundCard},
      {{false, true, false, false}, SpeakerKind::kSoundCard},
      {{false, false, true, true}, SpeakerKind::kPcSpeakerInput},
      {{false, false, true, false}, SpeakerKind::kPcSpeakerInput},
      {{false, false, false, true}, SpeakerKind::kConsoleTone},
      {{false, false, false, false}, SpeakerKind::kSilent},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ChooseSpeaker(cases[i].offer), cases[i].kind) << "row " << i;
  }
}

}  // namespace
