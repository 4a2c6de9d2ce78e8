// SPDX-License-Identifier: MIT
#include "platform/sound/alsa_library.h"

#include <dlfcn.h>

namespace platform::sound {

namespace {

// The ABI the headers describe; never unloaded, for alsa-lib keeps its
// global configuration and plug-ins loaded for the run.
constexpr const char* kSoname = "libasound.so.2";

// Function is deduced from the field passed in, so the address dlsym finds is stored with that
// field's own type; a missing symbol stores null.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

const AlsaLibrary* Load() {
  // RTLD_NOW binds the library's functions here, so one that cannot be resolved fails the load and
  // not a later call.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static AlsaLibrary library;
  // The chain stops at the first missing function and leaves the later fields null, so an
  // incomplete table is not handed out.
  const bool complete =
      Resolve(handle, "snd_lib_error_set_handler", library.set_error_handler) &&
      Resolve(handle, "snd_pcm_open", library.open) &&
      Resolve(handle, "snd_pcm_nonblock", library.nonblock) &&
      Resolve(handle, "snd_pcm_set_params", library.set_params) &&
      Resolve(handle, "snd_pcm_get_params", library.get_params) &&
      Resolve(handle, "snd_pcm_state", library.state) &&
      Resolve(handle, "snd_pcm_prepare", library.prepare) &&
      Resolve(handle, "snd_pcm_writei", library.writei) &&
      Resolve(handle, "snd_pcm_recover", library.recover) &&
      Resolve(handle, "snd_pcm_drain", library.drain) &&
      Resolve(handle, "snd_pcm_close", library.close) &&
      Resolve(handle, "snd_config_update_free_global", library.free_global_config);
  return complete ? &library : nullptr;
}

}  // namespace

const AlsaLibrary* Alsa() {
  // Initialising a static runs Load() once even when threads race to it; a nullptr is kept too, so
  // a failed load is not tried again.
  static const AlsaLibrary* const library = Load();
  return library;
}

}  // namespace platform::sound
