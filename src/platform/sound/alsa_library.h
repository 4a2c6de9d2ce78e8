// SPDX-License-Identifier: MIT
// alsa-lib, loaded at run time by the audio thread when it first opens the
// sound card. Linked in, its loading and relocation came before main and
// took about a third of the time to the first frame, whether or not a
// chime was ever heard.
#pragma once

#include <alsa/asoundlib.h>

namespace platform::sound {

// The alsa-lib functions the sound card speaker calls.
struct AlsaLibrary {
  decltype(&snd_lib_error_set_handler) set_error_handler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_nonblock) nonblock = nullptr;
  decltype(&snd_pcm_set_params) set_params = nullptr;
  decltype(&snd_pcm_get_params) get_params = nullptr;
  decltype(&snd_pcm_state) state = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_config_update_free_global) free_global_config = nullptr;
};

// The library, loaded once for the whole program (from any thread); nullptr
// when it is not installed or lacks one of the functions, which is as good
// as no sound card.
const AlsaLibrary* Alsa();

}  // namespace platform::sound
