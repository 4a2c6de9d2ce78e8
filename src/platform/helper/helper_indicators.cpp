// SPDX-License-Identifier: MIT
#include "platform/helper/helper_indicators.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/helper/helper_process.h"
#include "platform/helper/helper_wire.h"

namespace platform::helper {

namespace {

// More states at one look than the lock keys could change between two
// looks, even with the program stopped a while: a helper that floods the
// socket with states, valid or not.
constexpr std::size_t kMostNewsAtOnce = 64;

// Each call comes from the lock-key reader's own thread, and may wait as
// long as the X server takes.
class HelperIndicators final : public terminal::IndicatorSource {
 public:
  explicit HelperIndicators(std::string helper_path) : helper_path_(std::move(helper_path)) {}

  bool Connect() override {
    helper_ = HelperProcess::Start(helper_path_, {wire::kX11IndicatorsTask});
    return helper_ && TakeNews();
  }

  std::optional<std::uint8_t> Read() override { return latest_; }

  bool WaitForChange() override { return TakeNews(); }

 private:
  // The states that have come; the last counts. False when the helper has
  // ended, or broke the protocol (a bit that is no lock key's, the same
  // state twice in a row, a flood: zeros or text without end, say), which
  // ends it: the connection is lost, and the reader tries again after a
  // pause.
  bool TakeNews() {
    std::string news;
    if (helper_->Receive(news, std::nullopt) != HelperProcess::Received::kBytes) {
      latest_.reset();
      return false;
    }
    if (news.size() > kMostNewsAtOnce) return Broken();
    for (const char byte : news) {
      const auto state = static_cast<std::uint8_t>(byte);
      if ((state & ~wire::kIndicatorBits) != 0 || state == latest_) return Broken();
      latest_ = state;
    }
    return true;
  }

  bool Broken() {
    helper_->End();
    latest_.reset();
    return false;
  }

  std::string helper_path_;
  std::optional<HelperProcess> helper_;
  std::optional<std::uint8_t> latest_;
};

}  // namespace

terminal::LockKeyReader::SourceMaker X11IndicatorsThroughHelper(HelperLocation helper) {
  return [helper = std::move(helper)]() -> std::unique_ptr<terminal::IndicatorSource> {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return nullptr;
    const std::optional<std::string>& path = helper.Path(HelperUse::kLockKeys);
    if (!path) return nullptr;
    return std::make_unique<HelperIndicators>(*path);
  };
}

}  // namespace platform::helper
