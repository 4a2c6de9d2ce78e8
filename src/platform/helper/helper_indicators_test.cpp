// SPDX-License-Identifier: MIT
// The X server's indicators through stand-ins for the device helper: a
// stream of states that breaks the protocol (a bit that is no lock key's,
// the same state twice, zeros without end) is no connection, and its
// helper is ended and reaped at once.
#include "platform/helper/helper_indicators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "test_support/child_processes.h"
#include "test_support/stand_in_helper.h"
#include "test_support/temp_dir.h"

namespace platform::helper {
namespace {

class HelperIndicatorsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("DISPLAY")) old_display_ = old;
    // Only named: the stand-ins never connect to it.
    setenv("DISPLAY", ":99", 1);
  }
  void TearDown() override {
    if (old_display_) {
      setenv("DISPLAY", old_display_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  const test_support::TempDir dir_{"quorlane-indicators-"};
  std::optional<std::string> old_display_;
};

TEST_F(HelperIndicatorsTest, StatesOutsideTheProtocolAreNoConnection) {
  struct Case {
    const char* name;
    const char* script;
    std::optional<std::uint8_t> reading;  // nullopt: no connection
  };
  const Case cases[] = {
      {"Caps Lock, then quiet", R"(printf '\100'; exec sleep 60)", 64},
      {"a bit no lock key has", "printf x; exec sleep 60", std::nullopt},
      {"the same state twice", R"(printf '\100\100'; exec sleep 60)", std::nullopt},
      {"zeros without end", "exec cat /dev/zero", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<terminal::IndicatorSource> source =
        X11IndicatorsThroughHelper(HelperLocation::At(test_support::WriteStandInHelper(
            dir_.Path(), std::string("echo $$ > \"$DIR/pid\"; ") + c.script)))();
    ASSERT_NE(source, nullptr);
    const bool connected = source->Connect();
    EXPECT_EQ(connected, c.reading.has_value());
    EXPECT_EQ(source->Read(), c.reading);
    if (!connected) {
      const std::vector<std::string> pid = test_support::FileLines(dir_.File("pid"));
      ASSERT_EQ(pid.size(), 1U);
      EXPECT_EQ(test_support::ProcessState(std::stoi(pid[0])), std::nullopt)
          << "the helper was not ended and reaped";
    }
  }
}

}  // namespace
}  // namespace platform::helper
