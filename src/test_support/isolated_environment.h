// SPDX-License-Identifier: MIT
// The environment in which a program in a pseudo-terminal meets nothing
// outside the run: an xterm in UTF-8, no X or Wayland display, no SSH
// session, no printer named, no sound card and no print spooler, so that
// nothing it does waits on the machine.
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace test_support {

// `folder` holds the empty sound configuration, written here, and the
// spooler's socket, which never exists.
inline std::map<std::string, std::string> IsolatedEnvironment(const std::string& folder,
                                                              bool true_color = false) {
  std::ofstream(folder + "/no-sound.conf").flush();
  return {{"TERM", "xterm-256color"},
          {"LC_ALL", "C.UTF-8"},
          {"COLORTERM", true_color ? "truecolor" : ""},
          {"NO_COLOR", ""},
          {"LOCPATH", ""},
          {"DISPLAY", ""},
          {"WAYLAND_DISPLAY", ""},
          {"SSH_CONNECTION", ""},
          {"SSH_CLIENT", ""},
          {"SSH_TTY", ""},
          {"PRINTER", ""},
          {"LPDEST", ""},
          {"ALSA_CONFIG_PATH", folder + "/no-sound.conf"},
          {"CUPS_SERVER", folder + "/no-spooler"}};
}

}  // namespace test_support
