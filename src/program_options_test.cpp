// SPDX-License-Identifier: MIT
#include "program_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorlane_version.h"

namespace program_options {
namespace {

// Checks the answers to whole command lines against a table of cases, then the empty command line,
// then the content and line widths of the usage. The expected usage comes from UsageText itself,
// so the table proves where and when it is given, and the last test looks at its wording.
const std::string kUsage(UsageText());
// Built from the version macro and not through VersionText, so that a change in that function's
// text shows up as a failure.
const std::string kVersion = std::string("quorlane ") + QUORLANE_VERSION + "\n";

std::string Refusal(const std::string& shown) {
  return "quorlane: unknown argument '" + shown + "'\n\n" + kUsage;
}

// One command line and the answer expected for it. The arguments are pointers to literals, the
// form in which main would receive them.
struct Case {
  const char* name;
  std::vector<const char*> arguments;
  Stream stream;
  std::string text;
  int exit_status;
};

TEST(ProgramOptionsTest, AnswersEachCommandLine) {
  const std::vector<Case> cases = {
      {"--help", {"--help"}, Stream::kStandardOutput, kUsage, 0},
      {"-h", {"-h"}, Stream::kStandardOutput, kUsage, 0},
      {"--version", {"--version"}, Stream::kStandardOutput, kVersion, 0},
      {"-V", {"-V"}, Stream::kStandardOutput, kVersion, 0},
      {"the first option decides", {"-V", "--help"}, Stream::kStandardOutput, kVersion, 0},
      {"the same option twice", {"-h", "-h"}, Stream::kStandardOutput, kUsage, 0},
      {"an unknown option", {"--colour"}, Stream::kStandardError, Refusal("--colour"), 2},
      {"an operand", {"NY"}, Stream::kStandardError, Refusal("NY"), 2},
      {"an empty argument", {""}, Stream::kStandardError, Refusal(""), 2},
      {"short options run together", {"-hV"}, Stream::kStandardError, Refusal("-hV"), 2},
      {"lower-case -v", {"-v"}, Stream::kStandardError, Refusal("-v"), 2},
      {"an option with a value", {"--help=all"}, Stream::kStandardError, Refusal("--help=all"), 2},
      {"the end of options", {"--"}, Stream::kStandardError, Refusal("--"), 2},
      {"an unknown argument after an option",
       {"--help", "x"},
       Stream::kStandardError,
       Refusal("x"),
       2},
      {"an unknown argument before an option",
       {"x", "--version"},
       Stream::kStandardError,
       Refusal("x"),
       2},
      // Shown on a terminal, an escape in the argument would be obeyed.
      {"control bytes", {"\x1b[2J\a\x7f"}, Stream::kStandardError, Refusal("?[2J??"), 2},
      {"8-bit bytes pass", {"\xc3\xa9"}, Stream::kStandardError, Refusal("\xc3\xa9"), 2},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure, since all cases share the same few checks.
    SCOPED_TRACE(c.name);
    const std::optional<Answer> answer = AnswerArguments(c.arguments);
    // Must be an ASSERT: the lines below dereference the answer, which is undefined for an empty
    // optional. A failure here also ends the remaining cases.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->stream, c.stream);
    EXPECT_EQ(answer->text, c.text);
    EXPECT_EQ(answer->exit_status, c.exit_status);
  }
}

// No answer is different from an answer with empty text: nullopt is what lets the program run.
TEST(ProgramOptionsTest, NoArgumentsRunTheProgram) {
  EXPECT_FALSE(AnswerArguments({}).has_value());
}

TEST(ProgramOptionsTest, UsageNamesTheKeysDevicesAndEnvironment) {
  for (const char* part : {"Usage: quorlane [-h | --help | -V | --version]\n",
                           "80x24",
                           "Up, Down, Home and End",
                           "Enter",
                           "Print this screen (Y/N)?",
                           "Return",
                           "Escape",
                           "Ctrl-C",
                           "Ctrl-Break",
                           "/dev/lp0",
                           "/dev/usb/lp0",
                           "sound card",
                           "PC speaker",
                           "SSH",
                           "TERM",
                           "COLORTERM",
                           "NO_COLOR",
                           "LPDEST",
                           "PRINTER",
                           "CUPS_SERVER",
                           "SSH_CONNECTION",
                           "quorlane(1)"}) {
    // An EXPECT, so one run reports every missing part, each named by the streamed text.
    EXPECT_NE(kUsage.find(part), std::string::npos) << part;
  }
  // It fits the narrowest terminal the program runs in.
  std::size_t line_start = 0;
  // Takes the usage line by line; each pass starts just after the previous line end, and the loop
  // stops when that is the end of the text.
  while (line_start < kUsage.size()) {
    const std::size_t line_end = kUsage.find('\n', line_start);
    // Stops the test on a last line without an end. Going on, npos + 1 would wrap to 0 and the
    // loop would start over without end.
    ASSERT_NE(line_end, std::string::npos) << "the usage ends with a line end";
    // The difference leaves out the line end itself. It counts bytes, which equal columns here
    // because the usage is plain ASCII.
    EXPECT_LE(line_end - line_start, 79U) << kUsage.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
  }
}

}  // namespace
}  // namespace program_options
