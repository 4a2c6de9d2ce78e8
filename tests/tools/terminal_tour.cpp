// SPDX-License-Identifier: MIT
// A small program on the real terminal device, for the end-to-end and
// lifecycle tests and the benchmarks: it draws every glyph in many colours,
// shows the lock keys and the clock, and names each key it reads.
//
//   terminal_tour [--log FILE] [--idle]
//
// q ends the run with status 0, Ctrl-C with status 130, e with exit(3)
// from inside the run, t with std::terminate. c shows the cursor, as line
// input does. h holds the tour busy: it shows "Holding" and then takes
// nothing from the terminal, not even its events, until SIGUSR1. With
// --log, every key read is appended to FILE as "character;scan" lines. With
// --idle, it waits in the clock's minute wait, as the menu does.
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "console/console.h"
#include "platform/helper/helper_indicators.h"
#include "platform/terminal/terminal_device.h"

namespace {

platform::Device* g_device = nullptr;

// Busy, as the program is in a long wait of its own: shows what it has and
// then waits for SIGUSR1 alone.
void Hold() {
  Console::MoveCursor(17, 1);
  Console::WriteText("Holding");
  sigset_t release;
  sigemptyset(&release);
  sigaddset(&release, SIGUSR1);
  sigprocmask(SIG_BLOCK, &release, nullptr);
  g_device->Present(Console::Screen());
  while (sigwaitinfo(&release, nullptr) < 0 && errno == EINTR) {
  }
  sigprocmask(SIG_UNBLOCK, &release, nullptr);
  Console::MoveCursor(17, 1);
  Console::WriteText("       ");
}

void DrawTour() {
  Console::SetColor(7, 0);
  Console::ClearScreen();
  const std::int16_t top = 1, left = 1, bottom = 4, right = 79, style = 1, yellow = 14;
  Console::DrawBox(top, left, bottom, right, style, yellow);
  Console::MoveCursor(2, 3);
  Console::SetColor(15, 0);
  Console::WriteText("Terminal tour: every glyph, every colour; q quits");
  for (int code = 0; code < 256; ++code) {
    Console::PutCell(6 + code / 64, 9 + code % 64, static_cast<std::uint8_t>(code),
                     static_cast<std::uint8_t>(code % 8 == 0 ? 15 : 7));
  }
  for (int attribute = 0; attribute < 128; ++attribute) {
    Console::PutCell(11 + attribute / 64, 9 + attribute % 64,
                     static_cast<std::uint8_t>('A' + attribute % 26),
                     static_cast<std::uint8_t>(attribute));
  }
}

void ShowStatus(const std::string& last_key) {
  Console::SetColor(7, 0);
  Console::MoveCursor(15, 1);
  Console::WriteText("Last key: " + last_key + std::string(30, ' '));
  const Console::LockKeys locks = Console::LockKeyStates();
  Console::MoveCursor(25, 69);
  Console::SetColor(locks.capsLockOn ? 0 : 7, locks.capsLockOn ? 7 : 0);
  Console::WriteText(" CAPS");
  Console::SetColor(locks.numLockOn ? 0 : 7, locks.numLockOn ? 7 : 0);
  Console::MoveCursor(25, 75);
  Console::WriteText(" NUM ");
  Console::SetColor(7, 0);
  Console::MoveCursor(23, 35);
  Console::WriteText(Console::TimeOfDay().substr(0, 5));
}

int Tour(const char* log_path, bool idle) {
  DrawTour();
  std::string last_key = "none";
  for (;;) {
    ShowStatus(last_key);
    if (idle) {
      Console::WaitForKeyOrMinuteChange();
      if (Console::PollKey().empty()) continue;
      return 0;
    }
    const platform::PcKey key = Console::ReadKey();
    last_key = std::to_string(key.character) + ";" + std::to_string(key.scan);
    if (log_path != nullptr) {
      if (FILE* log = std::fopen(log_path, "a")) {
        std::fprintf(log, "%s\n", last_key.c_str());
        std::fclose(log);
      }
    }
    if (key.character == 'q') return 0;
    if (key.character == 'e') std::exit(3);
    if (key.character == 't') std::terminate();
    if (key.character == 'c') Console::MoveCursor(15, 11, 1);
    if (key.character == 'h') Hold();
    if (key.character == 3) return 130;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The tests end the tour with every fatal signal; it leaves no core.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const char* log_path = nullptr;
  bool idle = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      log_path = argv[++i];
    } else if (std::strcmp(argv[i], "--idle") == 0) {
      idle = true;
    }
  }
  auto opened = platform::terminal::TerminalDevice::Open(
      platform::terminal::TerminalEnvironment::FromProcess(), nullptr,
      platform::helper::X11IndicatorsThroughHelper(
          platform::helper::HelperLocation::At(QUORLANE_DEVICES_PATH)));
  if (!opened.device) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    return 2;
  }
  g_device = opened.device.get();
  Console::AttachDevice(*opened.device);
  int status = 0;
  try {
    status = Tour(log_path, idle);
  } catch (const platform::DeviceGone& gone) {
    status = gone.exit_status;
  }
  Console::AttachNullDevice();
  opened.device->Close();
  return status;
}
