// The speaker, chosen once at start: silent over SSH, else the sound card,
// else the PC speaker, else silence.
#pragma once

#include <memory>

#include "platform/speaker.h"

namespace platform::sound {

std::unique_ptr<Speaker> OpenSpeaker();

}  // namespace platform::sound
