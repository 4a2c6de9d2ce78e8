// SPDX-License-Identifier: MIT
#include "platform/helper/helper_sound_card.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/helper/helper_process.h"
#include "platform/helper/helper_wire.h"
#include "platform/sound/alsa_config.h"
#include "platform/sound/tone_scheduler.h"
#include "platform/sound/tone_timeline.h"

namespace platform::helper {

namespace {

// At the end of a run the helper plays out the changes still queued and
// what the device still holds, a second at most; this is that, and the
// time it takes to start, counted from when the last change is heard.
constexpr auto kEndWait = std::chrono::milliseconds(1500);
// A helper that dies is followed by another at the next chime, this many
// times in a run: a sound server that goes away now and then loses one
// chime each time, and a helper that dies at once each time costs a few
// starts, not one a chime.
constexpr int kMostRestarts = 3;

using Starter = std::function<std::optional<HelperProcess>()>;

// The card is what the speaker choice sees: opening until the first helper
// has said how its open went, then open or without a device for good.
// Behind an open card a helper may die and a later one take its place.
class HelperSoundCard final : public sound::SoundCard {
 public:
  explicit HelperSoundCard(Starter start) : start_(std::move(start)) {
    if (start_) helper_ = start_();
    if (!helper_) state_ = State::kNoDevice;
  }
  HelperSoundCard(const HelperSoundCard&) = delete;
  HelperSoundCard& operator=(const HelperSoundCard&) = delete;
  // A helper that may still have a tone to play is given the end of its
  // input and the time to play out (the end of a run); any other one, such
  // as the helper of a card that the speaker choice gives up at its first
  // tones, is ended at once (helper_'s own end), never waited for.
  ~HelperSoundCard() override {
    if (!helper_ || helper_->Ended() || !may_play_) return;
    const std::int64_t left_ns =
        last_change_ns_ + sound::kToneDelayNs - sound::MonotonicNowNs() +
        std::chrono::duration_cast<std::chrono::nanoseconds>(kEndWait).count();
    if (left_ns <= 0) return;
    helper_->EndInput();
    helper_->WaitForEnd(Clock::now() +
                        std::min<Clock::duration>(kEndWait, std::chrono::nanoseconds(left_ns)));
  }

  // A change that does not fit (the helper is far behind) is dropped: a
  // tone must never hold the program up.
  void ToneOn(int frequency_hz, std::int64_t at_ns) override {
    const bool after_silence = !sounding_;
    sounding_ = frequency_hz > 0;
    TakeAnswer();
    if (state_ == State::kNoDevice) return;
    const wire::ToneRecord record{at_ns, frequency_hz, 0};
    std::array<char, sizeof record> bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    const std::string_view message(bytes.data(), bytes.size());
    if (Send(message, at_ns)) return;
    // The helper is gone: a chime that begins has a new one, while the
    // restarts last.
    if (frequency_hz > 0 && after_silence && state_ == State::kOpen && restarts_left_ > 0) {
      --restarts_left_;
      helper_ = start_();
      answered_ = false;
      may_play_ = false;
      Send(message, at_ns);
    }
  }
  void ToneOff(std::int64_t at_ns) override { ToneOn(0, at_ns); }

  State CurrentState() const override {
    TakeAnswer();
    return state_;
  }

 private:
  // Sends to the helper; false when there is none, or it turns out to have
  // gone (it is reaped then).
  bool Send(std::string_view message, std::int64_t at_ns) {
    if (!helper_) return false;
    if (helper_->SendNow(message)) {
      last_change_ns_ = at_ns;
      may_play_ = true;
      return true;
    }
    if (!helper_->Ended()) return true;  // no room: the change is dropped
    Lost();
    return false;
  }

  // The current helper is gone (it has been reaped); a card still opening
  // has no device then.
  void Lost() const {
    helper_.reset();
    if (state_ == State::kOpening) state_ = State::kNoDevice;
  }

  // The helper's one byte about its open, looked for without waiting until
  // it has come. Any other answer, more than the one byte, or the helper's
  // end first, is the end of that helper; the first one's is the card's
  // answer too.
  void TakeAnswer() const {
    if (answered_ || !helper_) return;
    std::string said;
    const HelperProcess::Received received = helper_->Receive(said, Clock::now());
    if (received == HelperProcess::Received::kLate) return;
    answered_ = true;
    // Without a device (wire::kCardNoDevice) a helper has nothing to do,
    // and one that broke the protocol is trusted with nothing more.
    if (said.size() != 1 || said.front() != wire::kCardOpened) {
      Lost();
    } else if (state_ == State::kOpening) {
      state_ = State::kOpen;
    }
  }

  Starter start_;
  // The helper's answer is read when the state is asked for.
  mutable std::optional<HelperProcess> helper_;
  mutable State state_ = State::kOpening;
  mutable bool answered_ = false;  // the current helper has said how its open went
  bool sounding_ = false;          // the last change was a tone, not the silence
  bool may_play_ = false;          // the current helper was sent a change
  std::int64_t last_change_ns_ = 0;
  int restarts_left_ = kMostRestarts;
};

}  // namespace

sound::SoundCardMaker SoundCardThroughHelper(HelperLocation helper) {
  return [helper = std::move(helper)]() -> std::unique_ptr<sound::SoundCard> {
    // HOME alone here: the helper asks the password database where that
    // is wanted.
    if (sound::ExamineAlsaConfig(sound::HomeFromEnvironment) != sound::AlsaConfig::kReadable) {
      return std::make_unique<HelperSoundCard>(nullptr);
    }
    const std::optional<std::string>& found = helper.Path(HelperUse::kSoundCard);
    if (!found) return std::make_unique<HelperSoundCard>(nullptr);
    return std::make_unique<HelperSoundCard>(
        [path = *found] { return HelperProcess::Start(path, {wire::kSoundCardTask}); });
  };
}

}  // namespace platform::helper
