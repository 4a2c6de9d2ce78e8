// SPDX-License-Identifier: MIT
#include "platform/sound/alsa_home.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/sound/alsa_config.h"

namespace platform::sound {

// Takes HOME when it is set, even to an empty string, and otherwise asks the password database for
// the real user's entry.
std::optional<std::string> AlsaHomeFolder() {
  if (std::optional<std::string> home = HomeFromEnvironment()) return home;
  passwd entry{};
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    // pw_dir points into `buffer`, so the text is copied out.
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace platform::sound
