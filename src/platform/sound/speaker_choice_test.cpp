// SPDX-License-Identifier: MIT
#include "platform/sound/speaker_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/tone_timeline.h"

namespace {

using platform::Speaker;
using platform::sound::ChooseSpeaker;
using platform::sound::kToneDelayNs;
using platform::sound::MakeChoosingSpeaker;
using platform::sound::ScheduledSpeaker;
using platform::sound::SoundCard;
using platform::sound::SpeakerKind;
using platform::sound::SpeakerOffer;
using platform::sound::SpeakerSources;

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

constexpr std::int64_t kMs = 1'000'000;

// What the stand-in speakers were told, in order, as "name:hz@ms" (hz 0
// for a silence) and "name:hold ms".
struct Log {
  std::vector<std::string> entries;
  void Add(const std::string& name, const std::string& what) {
    entries.push_back(name + ":" + what);
  }
};

class StandInCard final : public SoundCard {
 public:
  StandInCard(Log& log, const State& state) : log_(log), state_(state) {}
  void ToneOn(int hz, std::int64_t at_ns) override {
    log_.Add("card", std::to_string(hz) + "@" + std::to_string(at_ns / kMs));
  }
  void ToneOff(std::int64_t at_ns) override { ToneOn(0, at_ns); }
  State CurrentState() const override { return state_; }

 private:
  Log& log_;
  const State& state_;
};

class StandInPcSpeaker final : public ScheduledSpeaker {
 public:
  explicit StandInPcSpeaker(Log& log) : log_(log) {}
  void ToneOn(int hz, std::int64_t at_ns) override {
    log_.Add("pc", std::to_string(hz) + "@" + std::to_string(at_ns / kMs));
  }
  void ToneOff(std::int64_t at_ns) override { ToneOn(0, at_ns); }
  void HoldBack(std::int64_t extra_ns) override {
    log_.Add("pc", "hold " + std::to_string(extra_ns / kMs));
  }
  void WaitUntilHeard(std::int64_t deadline_ns) override {
    log_.Add("pc", "wait until " + std::to_string(deadline_ns / kMs));
  }

 private:
  Log& log_;
};

// A chime of three tones begun while the card is still opening, each tone
// 55 ms; the card's open ends before change `settled_at` (1 to 3), which is
// made at `now_ns` and settles the choice. Every other change is made at
// its own instant.
struct Machine {
  Log log;
  SoundCard::State card_state = SoundCard::State::kOpening;
  bool has_pc_speaker = true;
  std::int64_t now_ns = 0;

  SpeakerSources Sources() {
    return {
        [this] { return std::make_unique<StandInCard>(log, card_state); },
        [this]() -> std::unique_ptr<ScheduledSpeaker> {
          if (!has_pc_speaker) return nullptr;
          return std::make_unique<StandInPcSpeaker>(log);
        },
        [] { return nullptr; },
        [this] { return now_ns; },
        [this](std::int64_t until_ns) {
          log.Add("end", "sleep until " + std::to_string(until_ns / kMs));
          now_ns = until_ns;
        },
    };
  }

  std::unique_ptr<Speaker> PlayChime(SoundCard::State ended, int settled_at,
                                     std::int64_t settled_ns) {
    auto speaker = MakeChoosingSpeaker({}, Sources());
    const int tones[] = {200, 400, 800, 0};
    for (int i = 0; i < 4; ++i) {
      const std::int64_t at_ns = 55 * kMs * i;
      now_ns = at_ns;
      if (i == settled_at) {
        card_state = ended;
        now_ns = settled_ns;
      }
      if (tones[i] > 0) {
        speaker->ToneOn(tones[i], at_ns);
      } else {
        speaker->ToneOff(at_ns);
      }
    }
    return speaker;
  }
};

// Which speaker sounds the chime and how: the card keeps what it was given;
// a card with no device has the PC speaker replay it, held back by as much
// as the choice came after the first tone should have been heard.
TEST(ChoosingSpeakerTest, TheFirstChimeIsHeardWholeWhicheverSpeakerSoundsIt) {
  struct Case {
    const char* name;
    SoundCard::State ended;
    int settled_at;
    std::int64_t settled_ns;
    std::vector<std::string> expected;
  };
  const std::string held_back = "pc:hold " + std::to_string(300 - kToneDelayNs / kMs);
  const Case cases[] = {
      {"the card opens",
       SoundCard::State::kOpen,
       2,
       110 * kMs,
       {"card:200@0", "card:400@55", "card:800@110", "card:0@165"}},
      {"no card, learnt within the delay: replayed as it was",
       SoundCard::State::kNoDevice,
       1,
       55 * kMs,
       {"card:200@0", "pc:200@0", "pc:400@55", "pc:800@110", "pc:0@165"}},
      {"no card, learnt 300 ms after the first tone: held back by 220 ms",
       SoundCard::State::kNoDevice,
       2,
       300 * kMs,
       {"card:200@0", "card:400@55", held_back, "pc:200@0", "pc:400@55", "pc:800@110", "pc:0@165"}},
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.PlayChime(c.ended, c.settled_at, c.settled_ns);
    EXPECT_EQ(machine.log.entries, c.expected) << c.name;
  }
}

// The end of a run right after its chime: the terminal device silences the
// speaker once more (a silence after a silence, passed on to none), then
// waits for what was given to be heard. The sound card's last change is
// heard the delay after its instant; the PC speaker says when its queue has
// been played; the deadline comes first when it is earlier.
TEST(ChoosingSpeakerTest, ANormalEndWaitsUntilTheLastChangeIsHeard) {
  struct Case {
    const char* name;
    SoundCard::State ended;
    bool has_pc_speaker;
    std::int64_t deadline_ms;
    std::vector<std::string> tail;  // the log after the chime's silence
  };
  const std::string heard = std::to_string((165 * kMs + kToneDelayNs) / kMs);
  const Case cases[] = {
      {"the card", SoundCard::State::kOpen, true, 1000, {"end:sleep until " + heard}},
      {"the card, a deadline before the silence is heard",
       SoundCard::State::kOpen,
       true,
       200,
       {"end:sleep until 200"}},
      {"the card, still opening",
       SoundCard::State::kOpening,
       true,
       1000,
       {"end:sleep until " + heard}},
      {"the PC speaker", SoundCard::State::kNoDevice, true, 1000, {"pc:wait until 1000"}},
      {"no speaker", SoundCard::State::kNoDevice, false, 1000, {}},
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.has_pc_speaker = c.has_pc_speaker;
    const std::unique_ptr<Speaker> speaker = machine.PlayChime(c.ended, 1, 55 * kMs);
    const std::size_t chime_entries = machine.log.entries.size();
    machine.now_ns = 170 * kMs;
    speaker->ToneOff(machine.now_ns);
    speaker->WaitUntilHeard(c.deadline_ms * kMs);
    const std::vector<std::string> tail(
        machine.log.entries.begin() + static_cast<std::ptrdiff_t>(chime_entries),
        machine.log.entries.end());
    EXPECT_EQ(tail, c.tail) << c.name;
  }
}

// Without any speaker but the card that did not open, the chime is silent,
// and nothing is replayed anywhere.
TEST(ChoosingSpeakerTest, NoSpeakerAtAllIsSilence) {
  Machine machine;
  machine.has_pc_speaker = false;
  machine.PlayChime(SoundCard::State::kNoDevice, 2, 300 * kMs);
  EXPECT_EQ(machine.log.entries, (std::vector<std::string>{"card:200@0", "card:400@55"}));
}

}  // namespace
