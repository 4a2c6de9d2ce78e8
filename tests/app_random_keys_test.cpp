// SPDX-License-Identifier: MIT
// The whole program on the in-memory device under streams of random keys:
// whatever a user types, the run never reaches an impossible state, never
// writes outside the screen, and ends only the ways it may.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/console.h"
#include "platform/pc_keys.h"
#include "platform/virtual/virtual_device.h"
#include "platform/virtual/virtual_printer.h"
#include "printing/print_job.h"
#include "shell/main_screen.h"
#include "test_support/program_facts.h"
#include "test_support/program_reset.h"

namespace {

// Keys weighted towards the ones the screens act on.
void TypeRandomKeys(platform::VirtualDevice& device, std::mt19937& random, int count) {
  static const std::string kUseful =
      program_facts::ItemKeys() + "\r\r\r\x1byYnNqQ\t ny ca ZZ\"\x08,";
  using namespace platform::scan;
  static const std::uint8_t kExtended[] = {kUp,      kDown, kHome, kEnd,      kLeft,
                                           kRight,   kIns,  kDel,  kCtrlLeft, kCtrlRight,
                                           kCtrlEnd, kF1,   kF11};
  std::uniform_int_distribution<int> kind(0, 99);
  for (int i = 0; i < count; ++i) {
    const int k = kind(random);
    if (k < 70) {
      device.Type(std::string(1, kUseful[static_cast<std::size_t>(random()) % kUseful.size()]));
    } else if (k < 85) {
      device.PressExtended(kExtended[static_cast<std::size_t>(random()) % std::size(kExtended)]);
    } else if (k < 99) {
      device.Type(std::string(1, static_cast<char>(1 + random() % 255)));
    } else {
      device.Pause(static_cast<std::int64_t>(random() % 70'000));  // a minute can turn
    }
  }
}

TEST(AppRandomKeysTest, NoKeyStreamReachesAnImpossibleState) {
  constexpr int kRuns = 300;
  int total_runs = 0;
  for (int seed = 1; seed <= kRuns; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    platform::VirtualDevice device;
    platform::VirtualPrinter printer;
    printer.SetNotReadyFor(static_cast<int>(random() % 4));
    device.SetTimeOfDay({static_cast<int>(random() % 24), static_cast<int>(random() % 60), 0, 0});
    device.SetKeyboardStatus(static_cast<std::uint8_t>(random() % 256));
    TypeRandomKeys(device, random, 400);

    Console::AttachDevice(device);
    AttachPrinter(printer);
    // Start the program again after each end, until the keys run out.
    int runs = 0;
    for (bool keys_left = true; keys_left && !HasFailure(); ++runs) {
      ResetProgramState();
      try {
        MainScreen();
      } catch (const Console::RunEnded& ended) {
        EXPECT_TRUE(ended.exitStatus == 0 || ended.exitStatus == 130) << ended.exitStatus;
      } catch (const platform::KeyScriptEnded&) {
        keys_left = false;  // the keys ran out while the program waited
      } catch (const Console::InternalError& error) {
        ADD_FAILURE() << "internal error: " << error.what();
      }
    }
    total_runs += runs;
    const platform::TextScreen& screen = Console::Screen();
    EXPECT_TRUE(screen.cursor_row >= 1 && screen.cursor_row <= 25);
    EXPECT_TRUE(screen.cursor_column >= 1 && screen.cursor_column <= 81);
    EXPECT_FALSE(device.ToneSounding()) << "a tone left on";
    Console::AttachNullDevice();
    AttachNoPrinter();
    if (HasFailure()) break;
  }
  // Most streams quit and start again several times.
  EXPECT_GT(total_runs, 2 * kRuns);
}

}  // namespace
