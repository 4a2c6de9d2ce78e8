// SPDX-License-Identifier: MIT
// quorlane: the reference on the fifty states for an 80x25 colour text
// screen. Answers --help and --version without a terminal; otherwise picks
// the real devices, runs the main screen until the user quits, and gives
// the terminal back however the run ends.
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/helper/helper_indicators.h"
#include "platform/helper/helper_process.h"
#include "platform/helper/helper_sound_card.h"
#include "platform/helper/helper_spooler.h"
#include "platform/printer/first_printer.h"
#include "platform/sound/speaker_choice.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_device.h"
#include "printing/print_job.h"
#include "program_options.h"
#include "shell/main_screen.h"

namespace {

// The exit statuses main gives itself; a run the user ends carries its own
// in RunEnded (0 from the quit screen, 130 from Ctrl-C in line input: 128 +
// SIGINT, as a shell reports a program that Ctrl-C ended), and a terminal
// that goes away DeviceGone's.
constexpr int kSuccessStatus = 0;  // the main screen returned
// No run: standard input or output is no terminal, TERM names none that
// shows a full screen, or the terminal could not be taken over (its settings
// unread, raw mode refused, no wake-up pipe); the message says which.
constexpr int kNoTerminalStatus = 2;
// sysexits' EX_SOFTWARE: the program found itself in a state that cannot be.
constexpr int kInternalErrorStatus = 70;
// The help or the version could not be written.
constexpr int kOutputFailedStatus = 1;

// The rows of the last screen down to the cursor's row, as plain text in
// the terminal's character set: the run ends with its last screen left in
// view (the credits, or "*Break*"), and the shell's prompt comes on the
// cursor's row, as on the PC. Colours are left out so that the terminal
// keeps its own, and so is the line-drawing set: a box comes out in ASCII
// on an 8-bit terminal, which is then never left in another set, however
// the writing ends.
std::string LastScreenText(const platform::TextScreen& screen, const std::string& codeset) {
  const platform::terminal::GlyphTable glyphs = platform::terminal::GlyphsFor(codeset, false);
  const auto append_cells = [&screen, &glyphs](std::string& text, int row, int columns) {
    for (int column = 1; column <= columns; ++column) {
      text += glyphs[screen.At(row, column).character].bytes;
    }
  };
  std::string text;
  const int last_row = std::min(screen.cursor_row, platform::kScreenRows);
  for (int row = 1; row < last_row; ++row) {
    std::string line;
    append_cells(line, row, platform::kScreenColumns);
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\r\n";
  }
  // The cursor's own row up to the cursor: "*Break*" stands there.
  const int columns_before_cursor =
      std::min(screen.cursor_column, platform::kScreenColumns + 1) - 1;
  append_cells(text, last_row, columns_before_cursor);
  if (columns_before_cursor > 0) text += "\r\n";
  return text;
}

// The whole text in one write where the terminal takes it: through stdio,
// line-buffered on a terminal, every line would be a write of its own.
void WriteToStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// --help and --version, answered without a terminal. False when there are
// no arguments and the program is to run.
bool AnswerCommandLine(int argc, char** argv, int& status) {
  const std::span<const char* const> arguments =
      argc > 1 ? std::span<const char* const>(argv + 1, argv + argc)
               : std::span<const char* const>();
  const std::optional<program_options::Answer> answer = program_options::AnswerArguments(arguments);
  if (!answer) return false;
  std::FILE* stream = answer->stream == program_options::Stream::kStandardOutput ? stdout : stderr;
  status = answer->exit_status;
  const bool written =
      std::fwrite(answer->text.data(), 1, answer->text.size(), stream) == answer->text.size() &&
      std::fflush(stream) == 0;
  // A help that did not reach its reader (a full disk) is no success.
  if (!written && status == kSuccessStatus) status = kOutputFailedStatus;
  return true;
}

// The terminal's character set. A locale whose name says UTF-8 is taken at
// its word: asking the C library would have it read the locale's files and
// map its conversion tables before the first frame, for a character set
// already known, and the program uses nothing else of the locale. Any
// other is the C library's to settle (the character set only: numbers are
// read and written as in the C locale).
std::string TerminalCodeset() {
  const std::string_view locale = platform::terminal::CharacterSetLocale(
      std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  if (platform::terminal::LocaleNameSaysUtf8(locale)) return "UTF-8";
  std::setlocale(LC_CTYPE, "");
  return nl_langinfo(CODESET);
}

}  // namespace

int main(int argc, char** argv) {
  int answered_status = kSuccessStatus;
  if (AnswerCommandLine(argc, argv, answered_status)) return answered_status;
  platform::terminal::TerminalEnvironment environment =
      platform::terminal::TerminalEnvironment::FromProcess();
  environment.codeset = TerminalCodeset();
  // The sound card, the spooler and the X server's indicators are the
  // device helper's, started only when each is first wanted.
  const auto helper = platform::helper::HelperLocation::OfThisProgram();
  auto opened = platform::terminal::TerminalDevice::Open(
      environment, platform::sound::OpenSpeaker(platform::helper::SoundCardThroughHelper(helper)),
      platform::helper::X11IndicatorsThroughHelper(helper));
  if (!opened.device) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    return kNoTerminalStatus;
  }
  static const platform::helper::HelperSpoolerLink spooler(helper);
  const std::unique_ptr<platform::Printer> printer = platform::printer::OpenFirstPrinter(spooler);
  Console::AttachDevice(*opened.device);
  AttachPrinter(*printer);

  int status = kSuccessStatus;
  std::string fault;
  bool leave_screen_in_view = false;
  try {
    MainScreen();
  } catch (const Console::RunEnded& ended) {
    status = ended.exitStatus;
    leave_screen_in_view = true;
  } catch (const platform::DeviceGone& gone) {
    status = gone.exit_status;
  } catch (const std::exception& error) {
    fault = error.what();
    status = kInternalErrorStatus;
  } catch (...) {
    fault = "unknown fault";
    status = kInternalErrorStatus;
  }
  Console::AttachNullDevice();
  // A run the user ended has its last chime heard whole before the end.
  opened.device->Close(leave_screen_in_view
                           ? platform::terminal::TerminalDevice::Ending::kAfterTheSound
                           : platform::terminal::TerminalDevice::Ending::kAtOnce);
  if (leave_screen_in_view) {
    const std::string text = LastScreenText(Console::Screen(), environment.codeset);
    WriteToStandardOutput(text);
  }
  if (!fault.empty()) std::fprintf(stderr, "quorlane: internal error: %s\n", fault.c_str());
  // A program copied without its helper runs on as on a machine without
  // those devices; once the terminal is given back, it says why.
  const std::string missing = helper.MissingNotice();
  if (!missing.empty()) std::fputs(missing.c_str(), stderr);
  return status;
}
