// SPDX-License-Identifier: MIT
// quorlane in a web browser: the same main screen over the page's terminal,
// sound and print view. main() runs when the page starts the module; every
// wait in the run gives the browser its event loop back.
#include <cstdio>
#include <exception>

#include "console/console.h"
#include "platform/web/page_calls.h"
#include "platform/web/web_device.h"
#include "platform/web/web_printer.h"
#include "printing/print_job.h"
#include "shell/main_screen.h"

namespace {

// sysexits' EX_SOFTWARE: the program found itself in a state that cannot be.
constexpr int kInternalErrorStatus = 70;

}  // namespace

// The one function that catches (the build lets no other): the run's end
// comes here as an exception, and the exit status with it.
extern "C" int quorlane_run() {
  int status = 0;
  try {
    MainScreen();
  } catch (const Console::RunEnded& ended) {
    status = ended.exitStatus;
  } catch (const platform::DeviceGone& gone) {
    status = gone.exit_status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorlane: internal error: %s\n", error.what());
    status = kInternalErrorStatus;
  } catch (...) {
    std::fprintf(stderr, "quorlane: internal error: unknown fault\n");
    status = kInternalErrorStatus;
  }
  return status;
}

int main() {
  platform::web::WebDevice device;
  platform::web::WebPrinter printer;
  Console::AttachDevice(device);
  AttachPrinter(printer);
  const int status = quorlane_run();
  // The run ends with its last screen in view (the credits, or "*Break*").
  device.Finish(Console::Screen());
  Console::AttachNullDevice();
  AttachNoPrinter();
  quorlane_page_ended(status);
  return status;
}
