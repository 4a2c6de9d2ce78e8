// SPDX-License-Identifier: MIT
// Test support: a console attached to a fresh in-memory device, and short
// ways to read the screen model.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "platform/virtual/virtual_device.h"
#include "test_support/screen_text.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Console::AttachDevice(device);
    Console::ResetToStartUp();
  }
  void TearDown() override { Console::AttachNullDevice(); }

  // The screen readers of test_support/screen_text.h on the console's screen.
  static std::string TextAt(int row, int column, int length) {
    return test_support::ScreenText(Console::Screen(), row, column, length);
  }
  static std::string RowText(int row) { return test_support::RowText(Console::Screen(), row); }
  static bool RowIsBlank(int row) { return test_support::RowIsBlank(Console::Screen(), row); }
  static bool SpanHasAttribute(int row, int column, int length, int attribute) {
    return test_support::SpanHasAttribute(Console::Screen(), row, column, length, attribute);
  }
  static int AttributeAt(int row, int column) {
    return Console::Screen().At(row, column).attribute;
  }
  // Where the model's cursor is, 81 for the state past the last column.
  static std::pair<int, int> RawCursor() {
    return {Console::Screen().cursor_row, Console::Screen().cursor_column};
  }
  // Fills every row with a letter of its own, so that scrolls show.
  static void FillRowsWithLetters() {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        Console::PutCell(row, column, static_cast<std::uint8_t>('A' + row - 1), 7);
      }
    }
  }

  platform::VirtualDevice device;
};
