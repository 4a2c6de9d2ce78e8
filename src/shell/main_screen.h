// SPDX-License-Identifier: MIT
// The program's entry point and its main screen: start-up, the title box and
// header, the chime, the menu and the dispatch, and the credits screen that
// ends the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The menu's items as the program starts with them.
extern const std::array<std::string, 6> kMenuItems;
extern std::array<std::string, 6> MenuItems;
extern std::int16_t MenuChoice;
// MenuItems and MenuChoice back to their start-up values.
void ResetMainScreen();

// Start-up, then the main screen loop. Never returns: the run ends in
// QuitScreen.
[[noreturn]] void MainScreen();

// The credits screen with its closing chime; ends the run.
[[noreturn]] void QuitScreen();
