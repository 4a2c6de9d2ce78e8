// SPDX-License-Identifier: MIT
#include "platform/helper/helper_sound_card.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/helper/helper_process.h"
#include "platform/helper/helper_wire.h"
#include "platform/sound/alsa_config.h"

namespace platform::helper {

namespace {

// The helper plays out the changes still queued and what the device still
// holds, a second at most; this is that, and the time it takes to start.
constexpr auto kEndWait = std::chrono::milliseconds(1500);

class HelperSoundCard final : public sound::SoundCard {
 public:
  explicit HelperSoundCard(std::optional<HelperProcess> helper) : helper_(std::move(helper)) {
    if (!helper_) state_ = State::kNoDevice;
  }
  HelperSoundCard(const HelperSoundCard&) = delete;
  HelperSoundCard& operator=(const HelperSoundCard&) = delete;
  ~HelperSoundCard() override {
    if (!helper_) return;
    helper_->EndInput();
    helper_->WaitForEnd(Clock::now() + kEndWait);
  }

  // A change that does not fit (the helper is far behind, or gone) is
  // dropped: a tone must never hold the program up.
  void ToneOn(int frequency_hz, std::int64_t at_ns) override {
    if (!helper_ || state_ == State::kNoDevice || state_ == State::kGone) return;
    const wire::ToneRecord record{at_ns, frequency_hz, 0};
    std::array<char, sizeof record> bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    helper_->SendNow(std::string_view(bytes.data(), bytes.size()));
  }
  void ToneOff(std::int64_t at_ns) override { ToneOn(0, at_ns); }

  State CurrentState() const override {
    if (state_ == State::kOpening && helper_) {
      std::string said;
      const HelperProcess::Received received = helper_->Receive(said, Clock::now());
      if (received == HelperProcess::Received::kEnded) {
        state_ = State::kNoDevice;
      } else if (!said.empty()) {
        state_ = said.front() == wire::kCardOpened ? State::kOpen : State::kNoDevice;
      }
    }
    return state_;
  }

 private:
  // The helper's answer is read when the state is asked for.
  mutable std::optional<HelperProcess> helper_;
  mutable State state_ = State::kOpening;
};

}  // namespace

sound::SoundCardMaker SoundCardThroughHelper(HelperLocation helper) {
  return [helper = std::move(helper)]() -> std::unique_ptr<sound::SoundCard> {
    // HOME alone here: the helper asks the password database where that
    // is wanted.
    const bool worth_a_helper =
        sound::ExamineAlsaConfig(sound::HomeFromEnvironment) == sound::AlsaConfig::kReadable &&
        helper.Path();
    return std::make_unique<HelperSoundCard>(
        worth_a_helper ? HelperProcess::Start(*helper.Path(), {wire::kSoundCardTask})
                       : std::nullopt);
  };
}

}  // namespace platform::helper
