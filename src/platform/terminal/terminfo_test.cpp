// SPDX-License-Identifier: MIT
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>

namespace {

using platform::terminal::ReadTerminfo;

// This machine's entries (ncurses-base), as far as the program reads them.
TEST(ReadTerminfoTest, ReadsTheEntriesOfThisMachine) {
  struct Row {
    const char* term;
    int colors;
    bool bce;
    bool line_drawing;
  };
  const Row rows[] = {
      {"xterm-256color", 256, true, true}, {"xterm", 8, true, true},
      {"screen", 8, false, true},          {"linux", 8, true, true},
      {"vt100", -1, false, true},          {"dumb", -1, false, false},
  };
  for (const Row& row : rows) {
    const auto facts = ReadTerminfo(row.term);
    ASSERT_TRUE(facts) << row.term;
    EXPECT_EQ(facts->colors, row.colors) << row.term;
    EXPECT_EQ(facts->bce, row.bce) << row.term;
    EXPECT_EQ(facts->line_drawing, row.line_drawing) << row.term;
    EXPECT_FALSE(facts->direct_color) << row.term;
  }
}

TEST(ReadTerminfoTest, NothingForATermWithoutAnEntry) {
  EXPECT_FALSE(ReadTerminfo("no-such-terminal-here"));
  EXPECT_FALSE(ReadTerminfo(""));
  EXPECT_FALSE(ReadTerminfo(nullptr));
}

}  // namespace
