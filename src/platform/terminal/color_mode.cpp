/*
 * Picks a colour mode from three strings, each of which may be null; the first test that matches
 * decides.
 */
#include "platform/terminal/color_mode.h"

#include <cstring>

namespace platform::terminal {

ColorMode ChooseColorMode(const char* no_color, const char* term, const char* colorterm) {
  if (no_color != nullptr && no_color[0] != '\0') return ColorMode::kMonochrome;
  // Only five characters are compared, so "linux-16color" matches too, whatever colorterm says.
  if (term != nullptr && std::strncmp(term, "linux", 5) == 0) return ColorMode::kAnsi16;
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColorMode::kTrueColor;
  }
  return ColorMode::kAnsi16;
}

}  // namespace platform::terminal
