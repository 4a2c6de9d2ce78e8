// SPDX-License-Identifier: MIT
#include "platform/sound/alsa_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::sound {

std::vector<std::string> AlsaConfigFiles(std::string_view value,
                                         const std::optional<std::string>& home) {
  std::vector<std::string> files;
  while (!value.empty()) {
    const std::size_t end = value.find_first_of(": ");
    const std::string_view name = value.substr(0, end);
    // alsa-lib stops at an empty name; every name is checked all the same,
    // as refusing more can only keep the library from harm.
    if (!name.empty()) {
      if (name.starts_with("~/") && home) {
        files.push_back(*home + "/" + std::string(name.substr(2)));
      } else {
        files.emplace_back(name);
      }
    }
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return files;
}

std::optional<std::string> HomeFromEnvironment() {
  if (const char* home = std::getenv("HOME")) return std::string(home);
  return std::nullopt;
}

AlsaConfig ExamineAlsaConfig(HomeFinder find_home) {
  const char* value = std::getenv("ALSA_CONFIG_PATH");
  if (value == nullptr || *value == '\0') return AlsaConfig::kReadable;
  const std::string_view names(value);
  const std::optional<std::string> home =
      names.find("~/") != std::string_view::npos ? find_home() : std::nullopt;
  bool all_empty = true;
  for (const std::string& file : AlsaConfigFiles(names, home)) {
    // A file in a home folder that cannot be found here may still be
    // there for alsa-lib: it is not known to be empty.
    if (file.starts_with("~/")) {
      all_empty = false;
      continue;
    }
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) continue;  // skipped by alsa-lib
    if (!S_ISREG(status.st_mode)) return AlsaConfig::kUnsafe;
    if (status.st_size != 0) all_empty = false;
  }
  return all_empty ? AlsaConfig::kNoDevice : AlsaConfig::kReadable;
}

}  // namespace platform::sound
