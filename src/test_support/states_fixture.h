// SPDX-License-Identifier: MIT
// Test support for the displays: the shell's scenario fixture, the program
// reset again at the end, the pages shown, every state record, and spans of
// text and colour checked on the console's screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "displays/displays.h"
#include "prompts/page_end_prompt.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"
#include "states/state_table.h"
#include "test_support/program_reset.h"
#include "test_support/screen_text.h"
#include "test_support/shell_fixture.h"

class StatesTest : public ShellTest {
 protected:
  static constexpr int kNormal = 7;
  static constexpr int kHighlight = 14;
  static constexpr int kBright = 15;
  static constexpr int kReverse = 112;
  static constexpr std::int64_t kKeyGapMs = 1000;

  // A text expected at a place, in one attribute (-1: mixed).
  using Span = test_support::Span;

  void TearDown() override {
    ResetProgramState();
    ShellTest::TearDown();
  }

  // Adds ordinary keys, each arriving a second after the one before (longer
  // than the main screen's chime), so that every key read waits and the
  // recorder keeps a frame of each wait.
  void TypeKeys(std::string_view keys) {
    for (const char key : keys) {
      device.Pause(kKeyGapMs);
      Keys(std::string_view(&key, 1));
    }
  }

  // The screen as the dispatch leaves it for a display: the reader rewound
  // and the work area blank.
  static void PrepareDisplay() {
    RewindStates();
    ClearWorkArea();
  }

  // test_support::ExpectSpans on the console's screen.
  static void ExpectSpans(const std::vector<Span>& spans) {
    test_support::ExpectSpans(Console::Screen(), spans);
  }

  // The frames presented while the continue prompt waited, from the
  // recorder's frame `first` on: one per page shown, in order, as long as no
  // ignored key made the prompt wait again.
  std::vector<platform::TextScreen> PageFrames(std::size_t first = 0) const {
    std::vector<platform::TextScreen> pages;
    for (std::size_t i = first; i < recorder.Frames().size(); ++i) {
      const platform::TextScreen& screen = recorder.Frames()[i].screen;
      if (test_support::ScreenText(screen, 23, 20, 26) == "Press <Return> to continue" ||
          test_support::ScreenText(screen, 24, 27, 26) == "Press <Return> to continue") {
        pages.push_back(screen);
      }
    }
    return pages;
  }

  // Every state record in table order, read through the reader, which is
  // rewound afterwards.
  static std::vector<StateRecord> AllStates() {
    RewindStates();
    std::vector<StateRecord> states;
    for (int i = 0; i < kStateCount; ++i) {
      ReadStateRecord();
      states.push_back(CurrentRecord);
    }
    RewindStates();
    return states;
  }
};
