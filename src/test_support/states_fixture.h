// Test support for the displays: the shell's scenario fixture, the program
// reset again at the end, and short ways to check text and colours at
// places of a screen.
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
#include "test_support/shell_fixture.h"

class StatesTest : public ShellTest {
 protected:
  static constexpr int kNormal = 7;
  static constexpr int kHighlight = 14;
  static constexpr int kBright = 15;
  static constexpr int kReverse = 112;
  static constexpr std::int64_t kKeyGapMs = 1000;

  // A text expected at a place, in one attribute.
  struct Span {
    int row = 0;
    int column = 0;
    std::string text;
    int attribute = 0;
  };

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

  // Screen readers, public so that a test's own helpers can use them.
 public:
  static std::string Text(const platform::TextScreen& screen, int row, int column, int length) {
    return FrameText(screen, row, column, length);
  }
  // The attribute every cell of the span has, or -1 when they differ.
  static int SpanAttribute(const platform::TextScreen& screen, int row, int column, int length) {
    const int first = screen.At(row, column).attribute;
    for (int c = column + 1; c < column + length; ++c) {
      if (screen.At(row, c).attribute != first) return -1;
    }
    return first;
  }
  static void ExpectSpans(const platform::TextScreen& screen, const std::vector<Span>& spans) {
    for (const Span& span : spans) {
      const int length = static_cast<int>(span.text.size());
      EXPECT_EQ(Text(screen, span.row, span.column, length), span.text)
          << "row " << span.row << ", column " << span.column;
      EXPECT_EQ(SpanAttribute(screen, span.row, span.column, length), span.attribute)
          << "\"" << span.text << "\" at row " << span.row << ", column " << span.column;
    }
  }
  static void ExpectSpans(const std::vector<Span>& spans) { ExpectSpans(Console::Screen(), spans); }
  static bool IsBlank(const platform::TextScreen& screen, int row) {
    return Text(screen, row, 1, 80) == std::string(80, ' ');
  }

 protected:
  // The frames presented while the continue prompt waited: one per page
  // shown, in order, as long as no ignored key made the prompt wait again.
  std::vector<platform::TextScreen> PageFrames() const {
    std::vector<platform::TextScreen> pages;
    for (const RecordingDevice::Frame& frame : recorder.Frames()) {
      if (Text(frame.screen, 23, 20, 26) == "Press <Return> to continue" ||
          Text(frame.screen, 24, 27, 26) == "Press <Return> to continue") {
        pages.push_back(frame.screen);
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
