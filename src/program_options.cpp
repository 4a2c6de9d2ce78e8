// SPDX-License-Identifier: MIT
#include "program_options.h"

#include <array>

#include "quorlane_version.h"

namespace program_options {

namespace {

// Turns the arguments after the program's name into an answer of text, stream and exit status, or
// into no answer at all. Arguments are looked up one by one in a table of exact spellings, and the
// first unknown one ends the walk with a refusal that quotes it and repeats the usage. Once all
// are known, the first option chooses between usage and version. Nothing is printed here and no
// state is kept between calls.
constexpr std::string_view kUsage =
    R"(Usage: quorlane [-h | --help | -V | --version]

Quorlane is a full-screen reference on the fifty US states for an 80x25
colour PC text screen. Run it in a terminal of at least 80x24.

Main menu: a digit 1-6, or Up, Down, Home and End, moves the highlight;
Enter takes the choice.
  1  the facts of all fifty states, four to a page
  2  the facts of one state: type its abbreviation (NY) and Enter;
     an empty answer goes back to the menu
  3  the names and abbreviations of the fifty states
  4  the states in the order in which they entered the Union
  5  the chime sounds on or off
  6  quit, through the credits
Every page asks "Print this screen (Y/N)?", then for Return to go on;
Escape there leaves the fifty-state pages and the lookup. Ctrl-C or
Ctrl-Break while an abbreviation is typed ends the run at once.

Printing goes to the print spooler's default destination (CUPS), else to
/dev/lp0 or /dev/usb/lp0. The chimes sound through the sound card (ALSA),
else the PC speaker; over SSH they are silent.

Environment: TERM; COLORTERM (truecolor or 24bit: the exact PC colours);
NO_COLOR (monochrome); LPDEST and PRINTER (the spooler's destination);
CUPS_SERVER; SSH_CONNECTION and SSH_TTY (an SSH session: no sound).

Options:
  -h, --help     print this help and exit
  -V, --version  print the version and exit

See quorlane(1) for more.
)";

enum class Option : std::uint8_t { kHelp, kVersion };

struct OptionName {
  std::string_view name;
  Option option;
};

// The views point at string literals, so they stay valid for the whole run. A new spelling of an
// option needs only a row here, with the array's size raised to match.
constexpr std::array<OptionName, 4> kOptions = {{
    {"-h", Option::kHelp},
    {"--help", Option::kHelp},
    {"-V", Option::kVersion},
    {"--version", Option::kVersion},
}};

// The whole argument must match, case included: "-hV" and "--help=all" find nothing.
std::optional<Option> OptionNamed(std::string_view argument) {
  for (const OptionName& known : kOptions) {
    if (known.name == argument) return known.option;
  }
  return std::nullopt;
}

// The argument as it may be shown on a terminal: a control byte in it
// would reach the terminal as a command, so it is shown as "?".
std::string Printable(std::string_view argument) {
  std::string shown;
  for (const char byte : argument) {
    // Plain char may be signed. Without the cast 0xC3 would compare as -61, fall below 0x20 and
    // turn into "?", breaking UTF-8 text.
    const auto code = static_cast<unsigned char>(byte);
    shown += code < 0x20 || code == 0x7F ? '?' : byte;
  }
  return shown;
}

}  // namespace

std::string_view UsageText() {
  return kUsage;
}

std::string VersionText() {
  return std::string("quorlane ") + QUORLANE_VERSION + "\n";
}

std::optional<Answer> AnswerArguments(std::span<const char* const> arguments) {
  std::optional<Option> first;
  for (const char* argument : arguments) {
    const std::optional<Option> option = OptionNamed(argument);
    if (!option) {
      return Answer{
          Stream::kStandardError,
          "quorlane: unknown argument '" + Printable(argument) + "'\n\n" + std::string(kUsage),
          kUsageStatus};
    }
    // The walk goes on after a known option, so "--help x" is still refused for "x", while "-V
    // --help" keeps the version.
    if (!first) first = option;
  }
  if (!first) return std::nullopt;
  if (*first == Option::kVersion) return Answer{Stream::kStandardOutput, VersionText(), 0};
  return Answer{Stream::kStandardOutput, std::string(kUsage), 0};
}

}  // namespace program_options
