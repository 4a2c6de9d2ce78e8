// SPDX-License-Identifier: MIT
// The home folder as alsa-lib finds it for "~/": HOME, else the password
// entry. Kept apart from the configuration's examination: asking the
// password database may load the C library's name-service modules, which
// the program leaves to the device helper.
#pragma once

#include <optional>
#include <string>

namespace platform::sound {

std::optional<std::string> AlsaHomeFolder();

}  // namespace platform::sound
