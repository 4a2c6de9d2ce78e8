// SPDX-License-Identifier: MIT
#include "platform/last_words.h"

#include <atomic>

namespace platform {

namespace {
// Lock-free, so that a signal handler may read it.
std::atomic<LastWord> g_speaker_silencer{nullptr};
static_assert(std::atomic<LastWord>::is_always_lock_free);
}  // namespace

void SetSpeakerSilencer(LastWord silence) {
  g_speaker_silencer.store(silence);
}

void SayLastWords() {
  if (const LastWord silence = g_speaker_silencer.load()) silence();
}

}  // namespace platform
