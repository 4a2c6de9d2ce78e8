// SPDX-License-Identifier: MIT
#include "platform/helper/helper_indicators.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/helper/helper_process.h"
#include "platform/helper/helper_wire.h"

namespace platform::helper {

namespace {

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
  // ended: the connection is lost.
  bool TakeNews() {
    std::string news;
    if (helper_->Receive(news, std::nullopt) != HelperProcess::Received::kBytes) {
      latest_.reset();
      return false;
    }
    latest_ = static_cast<std::uint8_t>(news.back());
    return true;
  }

  std::string helper_path_;
  std::optional<HelperProcess> helper_;
  std::optional<std::uint8_t> latest_;
};

}  // namespace

terminal::LockKeyReader::SourceMaker X11IndicatorsThroughHelper(HelperLocation helper) {
  return [helper = std::move(helper)]() -> std::unique_ptr<terminal::IndicatorSource> {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0' || !helper.Path()) return nullptr;
    return std::make_unique<HelperIndicators>(*helper.Path());
  };
}

}  // namespace platform::helper
