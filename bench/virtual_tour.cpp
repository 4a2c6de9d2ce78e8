// SPDX-License-Identifier: MIT
// The benchmark's tour on the in-memory device, as the application's tests
// drive it: every key of the tour script, with no terminal, clock or thread
// in the way, so that an instruction count under callgrind is the
// application's work alone and the same on every run.
#include <cstdio>

#include "console/console.h"
#include "key_scripts.h"
#include "platform/pc_keys.h"
#include "platform/virtual/virtual_device.h"
#include "platform/virtual/virtual_printer.h"
#include "printing/print_job.h"
#include "shell/main_screen.h"
#include "test_support/program_reset.h"

int main() {
  platform::VirtualDevice device;
  platform::VirtualPrinter printer;
  Console::AttachDevice(device);
  ResetProgramState();
  AttachPrinter(printer);
  device.SetTimeOfDay({10, 30, 0, 0});
  int keys = 0;
  for (const bench::ScriptKey& key : bench::TourScript()) {
    // Each key a moment after the one before, as a user types: the program
    // then waits for it and presents its screen, as on a terminal.
    device.Pause(100);
    if (key.bytes == bench::kDown) {
      device.PressExtended(platform::scan::kDown);
    } else if (key.bytes == bench::kUp) {
      device.PressExtended(platform::scan::kUp);
    } else {
      device.Type(key.bytes);
    }
    ++keys;
  }
  int status = -1;
  try {
    MainScreen();
  } catch (const Console::RunEnded& ended) {
    status = ended.exitStatus;
  } catch (const platform::KeyScriptEnded&) {
  }
  AttachNoPrinter();
  Console::AttachNullDevice();
  // The tour ends by Quit; a run that stopped short would count less work.
  if (status != 0) {
    std::fprintf(stderr, "virtual_tour: the tour did not end by Quit\n");
    return 1;
  }
  std::printf("%d keys, %d frames presented\n", keys, device.PresentCount());
  return 0;
}
