// SPDX-License-Identifier: MIT
// What the four displays share: chosen from the menu and left with Enter or
// Escape, each goes back to a fresh main screen with the reader rewound.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "displays/displays.h"
#include "states/state_table.h"
#include "test_support/program_facts.h"
#include "test_support/screen_text.h"
#include "test_support/states_fixture.h"

namespace {

using DisplaysTest = StatesTest;

TEST_F(DisplaysTest, EveryDisplayGoesBackToTheMainScreen) {
  const std::string short_continue = "Press <Return> to continue";
  struct Case {
    const char* name;
    const char* keys;
    std::size_t pages;
    std::vector<Span> on_every_page;
    int blank_row_on_every_page;  // 0: none
  };
  const Case cases[] = {
      {"fifty states, Escape after the first page", "1\rn\x1b", 1, {}, 0},
      {"lookup, a blank answer, then a state and Escape", "2\r\r2\rny\rn\x1b", 1, {}, 0},
      // The one-page displays end with the short continue prompt, on row
      // 24 with row 23 empty, and leave ShortPrompt at 0 again.
      {"names list, Enter then Escape",
       "3\rn\r3\rn\x1b",
       2,
       {{6, 5, "AK - Alaska", -1}, {24, 27, short_continue, kHighlight}},
       23},
      {"statehood order, Enter then Escape",
       "4\rn\r4\rn\x1b",
       2,
       {{6, 3, " 1 - Delaware", -1}, {24, 27, short_continue, kHighlight}},
       23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgramState();
    const std::size_t frames_before = recorder.Frames().size();
    TypeKeys(c.keys);
    EXPECT_EQ(RunMainScreen(), std::nullopt);
    const std::vector<platform::TextScreen> pages = PageFrames(frames_before);
    ASSERT_EQ(pages.size(), c.pages);
    for (const platform::TextScreen& page : pages) {
      test_support::ExpectSpans(page, c.on_every_page);
      if (c.blank_row_on_every_page != 0) {
        EXPECT_TRUE(test_support::RowIsBlank(page, c.blank_row_on_every_page));
      }
    }
    EXPECT_EQ(TextAt(program_facts::kMenuHelpRow, program_facts::kMenuHelpColumn, 58),
              program_facts::kMenuHelpLine);
    EXPECT_EQ(ShortPrompt, 0);
    EXPECT_EQ(TableReader.line, 0U);
    ReadStateRecord();
    EXPECT_EQ(CurrentRecord.abbreviation, "AK");
  }
}

}  // namespace
