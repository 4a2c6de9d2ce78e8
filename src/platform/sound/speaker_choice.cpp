#include "platform/sound/speaker_choice.h"

namespace platform::sound {

std::unique_ptr<Speaker> OpenSpeaker() {
  return std::make_unique<SilentSpeaker>();
}

}  // namespace platform::sound
