// SPDX-License-Identifier: MIT
// Test support for the application's scenarios: PrintingTest with the whole
// program reset before each test, and the main screen run until it ends or
// its keys run out. Links test_support (the reset of every application
// library).
#pragma once

#include <optional>

#include "shell/main_screen.h"
#include "test_support/printing_fixture.h"
#include "test_support/program_reset.h"

class ShellTest : public PrintingTest {
 protected:
  void ResetProgram() override { ResetProgramState(); }

  // Runs the program until it ends, returning its exit status, or until the
  // key script runs out (nullopt): then the screen shows the last wait.
  static std::optional<int> RunMainScreen() {
    try {
      MainScreen();
    } catch (const Console::RunEnded& ended) {
      return ended.exitStatus;
    } catch (const platform::KeyScriptEnded&) {
    }
    return std::nullopt;
  }
};
