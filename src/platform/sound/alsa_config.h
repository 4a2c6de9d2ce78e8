// SPDX-License-Identifier: MIT
// ALSA's configuration as the environment names it. ALSA_CONFIG_PATH
// replaces the system's configuration with the files it lists, separated by
// ':' or ' ', a leading "~/" standing for the home folder. alsa-lib skips a
// file it cannot stat and reads every other one to its end, so a device
// such as /dev/zero would be read without end, and a FIFO would block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sound {

// The files named by `value`, "~/" expanded with `home` (left as it is
// without one).
std::vector<std::string> AlsaConfigFiles(std::string_view value,
                                         const std::optional<std::string>& home);

// What the configuration the environment names is to alsa-lib, each file
// looked at once:
enum class AlsaConfig : std::uint8_t {
  // One to read: every file ALSA_CONFIG_PATH names is a regular file
  // (following links) or does not exist (alsa-lib skips it); or the system's
  // own, when ALSA_CONFIG_PATH is unset or empty.
  kReadable,
  // One that would harm alsa-lib: it names something else.
  kUnsafe,
  // One that defines no device at all: it names only files that are empty
  // or not there, so that alsa-lib would know no PCM, not even "default"
  // (the system's configuration, which defines it, is not read then). The
  // library, some 800 KB of it and libm with it, need not be loaded to
  // learn that.
  kNoDevice,
};
// Where "~/" leads: HOME, or more (alsa_home.h).
using HomeFinder = std::optional<std::string> (*)();
std::optional<std::string> HomeFromEnvironment();
AlsaConfig ExamineAlsaConfig(HomeFinder find_home);

}  // namespace platform::sound
