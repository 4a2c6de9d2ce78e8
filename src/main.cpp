// quorlane: the reference on the fifty states for an 80x25 colour text
// screen. Picks the real devices, runs the main screen until the user quits,
// and gives the terminal back however the run ends.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "console/console.h"
#include "platform/printer/first_printer.h"
#include "platform/sound/speaker_choice.h"
#include "platform/terminal/terminal_device.h"
#include "printing/print_job.h"
#include "shell/main_screen.h"

namespace {
// sysexits' EX_SOFTWARE: the program found itself in a state that cannot be.
constexpr int kInternalErrorStatus = 70;
}  // namespace

int main() {
  auto opened = platform::terminal::TerminalDevice::Open(
      platform::terminal::TerminalEnvironment::FromProcess(), platform::sound::OpenSpeaker());
  if (!opened.device) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    return 2;
  }
  const std::unique_ptr<platform::Printer> printer = platform::printer::OpenFirstPrinter();
  Console::AttachDevice(*opened.device);
  AttachPrinter(*printer);

  int status = 0;
  std::string fault;
  try {
    MainScreen();
  } catch (const Console::RunEnded& ended) {
    status = ended.exitStatus;
  } catch (const platform::KeyboardGone& gone) {
    status = gone.exit_status;
  } catch (const std::exception& error) {
    fault = error.what();
    status = kInternalErrorStatus;
  } catch (...) {
    fault = "unknown fault";
    status = kInternalErrorStatus;
  }
  Console::AttachNullDevice();
  opened.device->Close();
  if (!fault.empty()) std::fprintf(stderr, "quorlane: internal error: %s\n", fault.c_str());
  return status;
}
