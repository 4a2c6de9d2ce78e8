// SPDX-License-Identifier: MIT
// The command line. The program itself takes no arguments; it answers
// --help and --version (and their short forms) as Linux programs do, before
// it looks for a terminal, so that both work from a pipe or a script.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace program_options {

enum class Stream : std::uint8_t { kStandardOutput, kStandardError };

// What the program prints, where, and the status it then exits with.
struct Answer {
  Stream stream = Stream::kStandardOutput;
  std::string text;
  int exit_status = 0;
};

// The exit status for a command line the program does not take, as for a
// terminal it cannot run on: the run never starts.
inline constexpr int kUsageStatus = 2;

// The help: what the program is, the main menu's keys, where printing and
// sound go, the environment variables it reads.
std::string_view UsageText();

// "quorlane 1.30" and a line end, the version being the build's.
std::string VersionText();

// The answer to the arguments after the program's name; nullopt for none,
// which runs the program. Every argument must be one of the options, and
// the first of them decides; anything else is named on standard error,
// with the usage, and the status is kUsageStatus.
std::optional<Answer> AnswerArguments(std::span<const char* const> arguments);

}  // namespace program_options
