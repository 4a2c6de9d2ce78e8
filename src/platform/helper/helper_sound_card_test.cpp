// SPDX-License-Identifier: MIT
// The sound card through stand-ins for the device helper (shell scripts
// that answer as each test needs): a card given up never waits for its
// helper to end, and one that played gives it the time to play out; a
// helper that answers outside the protocol is ended at once; one that dies
// is reaped, and the next chime starts another, a few times in a run at
// most.
#include "platform/helper/helper_sound_card.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/helper/helper_wire.h"
#include "platform/sound/speaker_choice.h"
#include "platform/sound/tone_scheduler.h"
#include "test_support/child_processes.h"
#include "test_support/stand_in_helper.h"
#include "test_support/temp_dir.h"

namespace platform::helper {
namespace {

using namespace std::chrono_literals;
using sound::SoundCard;
using test_support::ChildrenOf;
using test_support::FileLines;
using test_support::HasEnded;
using test_support::ProcessState;
using test_support::WaitUntil;
using State = SoundCard::State;

// A chime's changes as the card gets them: two tones and the silence.
constexpr std::size_t kChimeBytes = 3 * sizeof(wire::ToneRecord);

void Chime(Speaker& card) {
  const std::int64_t now = sound::MonotonicNowNs();
  card.ToneOn(200, now);
  card.ToneOn(400, now + 55'000'000);
  card.ToneOff(now + 110'000'000);
}

std::uintmax_t FileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

class HelperSoundCardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) old_config_ = old;
    // A configuration that defines a device: one worth a helper.
    const std::string config = dir_.File("alsa.conf");
    std::ofstream(config) << "pcm.!default { type null }\n";
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  }
  void TearDown() override {
    if (old_config_) {
      setenv("ALSA_CONFIG_PATH", old_config_->c_str(), 1);
    } else {
      unsetenv("ALSA_CONFIG_PATH");
    }
  }

  // The card, its helper the stand-in `script`.
  std::unique_ptr<SoundCard> CardWith(const std::string& script) { return MakerWith(script)(); }
  sound::SoundCardMaker MakerWith(const std::string& script) {
    return SoundCardThroughHelper(
        HelperLocation::At(test_support::WriteStandInHelper(dir_.Path(), script)));
  }

  // The pid the stand-in wrote into `name` (`echo $$ > "$DIR/name"`), each
  // line one start.
  std::vector<pid_t> Pids(const char* name) const {
    std::vector<pid_t> pids;
    for (const std::string& line : FileLines(dir_.File(name))) pids.push_back(std::stoi(line));
    return pids;
  }

  const test_support::TempDir dir_{"quorlane-card-"};
  std::optional<std::string> old_config_;
};

// The speaker choice gives up a card whose helper says it has no device at
// the next tone, on the thread that sounds the tones, the main thread; a
// helper that then hangs (as one stuck in a sound server) must not hold
// that tone up: it is ended, not waited for.
TEST_F(HelperSoundCardTest, ACardGivenUpDoesNotWaitForItsHelperToEnd) {
  sound::SpeakerSources sources{MakerWith("printf n; echo $$ > \"$DIR/answered\"; exec sleep 60"),
                                [] { return nullptr; }, [] { return nullptr; },
                                sound::MonotonicNowNs, sound::SleepUntilMonotonicNs};
  const std::unique_ptr<Speaker> speaker = sound::MakeChoosingSpeaker({}, std::move(sources));
  Clock::duration in_tones{};
  const auto timed = [&in_tones](const std::function<void()>& tone) {
    const auto start = Clock::now();
    tone();
    in_tones += Clock::now() - start;
  };
  timed([&speaker] { speaker->ToneOn(200, sound::MonotonicNowNs()); });
  ASSERT_TRUE(WaitUntil([this] { return !Pids("answered").empty(); }));
  timed([&speaker] { speaker->ToneOff(sound::MonotonicNowNs()); });
  EXPECT_LT(in_tones, 1s) << "the tones waited for the helper given up to end";
  EXPECT_EQ(ProcessState(Pids("answered").at(0)), std::nullopt) << "it was not reaped";
}

// A card that has played gives its helper the end of its input and waits
// for it to play out what it still holds: the end of a run.
TEST_F(HelperSoundCardTest, ACardThatPlayedLetsItsHelperPlayOut) {
  std::unique_ptr<SoundCard> card =
      CardWith("printf o; cat > \"$DIR/tones\"; echo $$ > \"$DIR/played-out\"");
  ASSERT_TRUE(WaitUntil([&card] { return card->CurrentState() != State::kOpening; }));
  ASSERT_EQ(card->CurrentState(), State::kOpen);
  Chime(*card);
  card.reset();
  EXPECT_EQ(FileSize(dir_.File("tones")), kChimeBytes);
  EXPECT_EQ(Pids("played-out").size(), 1U) << "the helper was ended before it played out";
}

// An answer that is neither of the two, or more than the one byte, or
// zeros without end: the card has no device, and its helper is ended and
// reaped at once, not when the card goes.
TEST_F(HelperSoundCardTest, AnAnswerOutsideTheProtocolEndsTheHelper) {
  // A gibibyte is as good as without end to the card, and ends by itself
  // for a card that reads it all.
  for (const char* answer : {"printf x; exec sleep 60", "printf on; exec sleep 60",
                             "exec head -c 1073741824 /dev/zero"}) {
    SCOPED_TRACE(answer);
    const std::unique_ptr<SoundCard> card =
        CardWith(std::string("echo $$ > \"$DIR/pid\"; ") + answer);
    ASSERT_TRUE(WaitUntil([&card] { return card->CurrentState() != State::kOpening; }));
    EXPECT_EQ(card->CurrentState(), State::kNoDevice);
    const std::vector<pid_t> pid = Pids("pid");
    ASSERT_EQ(pid.size(), 1U);
    EXPECT_EQ(ProcessState(pid[0]), std::nullopt) << "the helper was not ended and reaped";
  }
}

// The card's helper killed after a chime (a sound server's client that
// died): its end is seen at the next chime's first tone, where it is reaped
// and a new helper started, which gets that chime.
TEST_F(HelperSoundCardTest, AHelperThatDiesIsReapedAndTheNextChimeStartsAnother) {
  const std::unique_ptr<SoundCard> card =
      CardWith("echo $$ >> \"$DIR/starts\"; printf o; exec cat > \"$DIR/tones-$$\"");
  ASSERT_TRUE(WaitUntil([&card] { return card->CurrentState() != State::kOpening; }));
  ASSERT_EQ(card->CurrentState(), State::kOpen);
  Chime(*card);
  const pid_t first = Pids("starts").at(0);
  const std::string first_tones = dir_.File("tones-" + std::to_string(first));
  ASSERT_TRUE(WaitUntil([&first_tones] { return FileSize(first_tones) == kChimeBytes; }));
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(WaitUntil([first] { return HasEnded(first); }));

  Chime(*card);
  EXPECT_EQ(ProcessState(first), std::nullopt) << "the helper that died was not reaped";
  ASSERT_TRUE(WaitUntil([this] { return Pids("starts").size() == 2; }))
      << "no helper was started for the next chime";
  const std::string second_tones = dir_.File("tones-" + std::to_string(Pids("starts")[1]));
  EXPECT_TRUE(WaitUntil([&second_tones] { return FileSize(second_tones) == kChimeBytes; }))
      << "the chime did not reach the new helper";
  EXPECT_EQ(card->CurrentState(), State::kOpen);
}

// When every helper after the first dies at once, each chime's first tone
// finds the last one gone, but only the first few start another; every one
// is reaped.
TEST_F(HelperSoundCardTest, AFewRestartsAtMostWhenEachNewHelperDiesAtOnce) {
  std::unique_ptr<SoundCard> card = CardWith(
      "echo $$ >> \"$DIR/starts\"; [ -e \"$DIR/first\" ] && exit 0; : > \"$DIR/first\";"
      " printf o; exec sleep 60");
  ASSERT_TRUE(WaitUntil([&card] { return card->CurrentState() != State::kOpening; }));
  ASSERT_EQ(card->CurrentState(), State::kOpen);
  ASSERT_EQ(kill(Pids("starts").at(0), SIGKILL), 0);
  const auto all_ended = [] {
    for (const pid_t child : ChildrenOf(getpid())) {
      if (!HasEnded(child)) return false;
    }
    return true;
  };
  for (int chime = 0; chime < 10; ++chime) {
    ASSERT_TRUE(WaitUntil(all_ended));
    Chime(*card);
  }
  ASSERT_TRUE(WaitUntil(all_ended));
  EXPECT_EQ(Pids("starts").size(), 4U) << "the first helper and three more";
  card.reset();
  EXPECT_EQ(ChildrenOf(getpid()), std::vector<pid_t>{}) << "a helper was left unreaped";
}

}  // namespace
}  // namespace platform::helper
