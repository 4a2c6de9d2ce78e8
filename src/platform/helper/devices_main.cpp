// SPDX-License-Identifier: MIT
// quorlane-devices: the device helper the program starts for what needs a
// library loaded at run time (helper_process.h). Not for users: its one
// argument is the task, and it speaks on its standard input and output,
// which are one socket to the program.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/helper/helper_wire.h"
#include "platform/printer/cups_library.h"
#include "platform/printer/cups_link.h"
#include "platform/quiet_thread.h"
#include "platform/sound/alsa_speaker.h"
#include "platform/terminal/x11_indicators.h"

namespace {

namespace wire = platform::helper::wire;

constexpr int kUsageStatus = 64;     // EX_USAGE
constexpr int kNoSourceStatus = 69;  // EX_UNAVAILABLE
// The longest deadline the program gives a question to the spooler.
constexpr long kMostDeadlineMs = 600'000;

bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool WriteLine(std::string_view line) {
  return WriteAll(std::string(line) + "\n");
}

// Whether `text` can be sent as a line the program takes.
bool FitsALine(std::string_view text) {
  return text.size() <= wire::kMostLineBytes && text.find('\n') == std::string_view::npos;
}

// Everything on standard input, up to `most` bytes; nullopt past that.
std::optional<std::string> ReadAllInput(std::size_t most) {
  std::string input;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    input.append(buffer.data(), static_cast<std::size_t>(got));
    if (input.size() > most) return std::nullopt;
  }
  return input;
}

std::optional<std::chrono::milliseconds> ParseDeadline(std::string_view text) {
  long milliseconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  if (error != std::errc() || end != text.data() + text.size() || milliseconds < 0 ||
      milliseconds > kMostDeadlineMs) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(milliseconds);
}

// The sound card: each change that comes is queued for its instant; the
// open's outcome is said once. At the end of the input what is queued is
// played out (the speaker's destructor).
int RunSoundCard() {
  using State = platform::sound::SoundCard::State;
  platform::sound::AlsaSpeaker card;
  bool told = false;
  std::string pending;
  std::array<char, 4096> buffer{};
  for (;;) {
    if (!told && card.CurrentState() != State::kOpening) {
      const char said =
          card.CurrentState() == State::kNoDevice ? wire::kCardNoDevice : wire::kCardOpened;
      WriteAll(std::string_view(&said, 1));
      told = true;
    }
    // Until the open has ended its outcome is looked at every few
    // milliseconds; then only the program's changes wake the helper.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, told ? -1 : 5) < 0 && errno != EINTR) break;
    if (input.revents == 0) continue;
    const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(got));
    std::size_t used = 0;
    for (; pending.size() - used >= sizeof(wire::ToneRecord); used += sizeof(wire::ToneRecord)) {
      wire::ToneRecord record{};
      std::memcpy(&record, pending.data() + used, sizeof record);
      if (record.frequency_hz > 0) {
        card.ToneOn(record.frequency_hz, record.at_ns);
      } else {
        card.ToneOff(record.at_ns);
      }
    }
    pending.erase(0, used);
  }
  return 0;
}

// The spooler: libcups loaded, "ready", then the answer. The helper ends
// with _exit: a question given up at its deadline leaves a thread inside
// libcups, which nothing must wait for.
[[noreturn]] void AnswerSpooler(std::string_view task, std::chrono::milliseconds deadline,
                                const std::string& destination, const std::string& document) {
  using platform::printer::JobOutcome;
  using platform::printer::SpoolerAnswer;
  platform::printer::Cups();
  WriteLine(wire::kSpoolerReady);
  const platform::printer::SpoolerLink& spooler = platform::printer::SpoolerInProcess();
  if (task == wire::kSpoolerAskTask) {
    const SpoolerAnswer answer = spooler.AskForDefault(deadline);
    WriteLine(answer == SpoolerAnswer::kDefaultDestination     ? wire::kDefault
              : answer == SpoolerAnswer::kNoDefaultDestination ? wire::kNoDefault
                                                               : wire::kNoSpooler);
  } else if (task == wire::kSpoolerStatusTask) {
    const auto reading = spooler.ReadDefault(deadline);
    if (!reading) {
      WriteLine(wire::kLate);
    } else if (!reading->state.found || !FitsALine(reading->state.printer_state) ||
               !FitsALine(reading->state.accepting_jobs) || !FitsALine(reading->name)) {
      // A destination whose facts do not fit the protocol's lines (no
      // spooler names one so) is none the program can print to.
      WriteLine(wire::kNotFound);
    } else {
      WriteAll(std::string(wire::kFound) + "\n" + reading->state.printer_state + "\n" +
               reading->state.accepting_jobs + "\n" + reading->name + "\n");
    }
  } else {
    const JobOutcome outcome = spooler.Submit(destination, document, deadline);
    WriteLine(outcome == JobOutcome::kSubmitted ? wire::kSubmitted
              : outcome == JobOutcome::kRefused ? wire::kRefused
                                                : wire::kNoAnswer);
  }
  _exit(0);
}

int RunSpooler(std::span<char* const> arguments) {
  const std::string_view task = arguments[0];
  const bool submit = task == wire::kSpoolerSubmitTask;
  if (arguments.size() != (submit ? 3U : 2U)) return kUsageStatus;
  const std::optional<std::chrono::milliseconds> deadline = ParseDeadline(arguments[1]);
  if (!deadline) return kUsageStatus;
  // A copy of a screen is far smaller; the program never sends more.
  constexpr std::size_t kMostDocument = std::size_t{4} << 20U;
  const std::optional<std::string> document = ReadAllInput(kMostDocument);
  if (!document) return kUsageStatus;
  AnswerSpooler(task, *deadline, submit ? arguments[2] : "", *document);
}

// Whether the program has gone (its end of the socket closed), looked at
// without waiting.
bool ProgramGone() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return false;
  char byte = 0;
  return read(STDIN_FILENO, &byte, 1) <= 0;
}

// The X server's indicators, followed until the connection is lost or the
// program goes.
int RunX11Indicators() {
  const std::unique_ptr<platform::terminal::IndicatorSource> source =
      platform::terminal::X11Indicators();
  if (source == nullptr || !source->Connect()) return kNoSourceStatus;
  std::optional<std::uint8_t> said;
  for (;;) {
    const std::optional<std::uint8_t> reading = source->Read();
    if (!reading) return kNoSourceStatus;
    if (reading != said) {
      const char byte = static_cast<char>(*reading);
      if (!WriteAll(std::string_view(&byte, 1))) return 0;
      said = reading;
    }
    if (!source->WaitForChange() || ProgramGone()) return 0;
  }
}

int RunTask(std::span<char* const> arguments) {
  const std::string_view task = arguments[0];
  if (task == wire::kSoundCardTask) return RunSoundCard();
  if (task == wire::kSpoolerAskTask || task == wire::kSpoolerStatusTask ||
      task == wire::kSpoolerSubmitTask) {
    return RunSpooler(arguments);
  }
  if (task == wire::kX11IndicatorsTask) return RunX11Indicators();
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("quorlane-devices: the program's device helper, started by quorlane\n", stderr);
    return kUsageStatus;
  }
  // Nothing here may reach the terminal: not its signals, not a prompt
  // that a library might open it for. A write to a program that has gone
  // fails rather than ending the helper before it closes its device.
  setsid();
  signal(SIGPIPE, SIG_IGN);
  const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  // A program killed outright closes no socket the X helper would notice
  // while it waits for the X server.
  if (arguments[0] == wire::kX11IndicatorsTask) prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The task runs on a thread with a stack of its own size: the helper
  // inherits the program's stack limit, which may be far too small for
  // loading the libraries. The threads the libraries start themselves get
  // the default size, which is that limit too unless it is set here.
  pthread_attr_t roomy{};
  if (pthread_attr_init(&roomy) == 0) {
    if (pthread_attr_setstacksize(&roomy, platform::kThreadStackBytes) == 0) {
      pthread_setattr_default_np(&roomy);
    }
    pthread_attr_destroy(&roomy);
  }
  int status = kUsageStatus;
  platform::Thread worker =
      platform::QuietThread([&status, arguments] { status = RunTask(arguments); });
  if (!worker.joinable()) return kNoSourceStatus;
  worker.join();
  return status;
}
