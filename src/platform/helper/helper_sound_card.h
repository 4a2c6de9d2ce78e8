// SPDX-License-Identifier: MIT
// The sound card through the device helper: the helper opens ALSA's
// "default" device and plays each tone change it is sent at its instant
// (the monotonic clock is the machine's, the same in both processes), and
// says once how the open went. A helper that dies after the card has
// opened is reaped when a tone finds it gone, and the next chime starts
// another, a few times in a run at most. No call waits for a helper to
// end but the end of a card that played, which lets it play out.
#pragma once

#include "platform/helper/helper_process.h"
#include "platform/sound/sound_card.h"

namespace platform::helper {

// Makes the card with the helper at `helper` (none there: no card). A
// configuration that defines no device, or that alsa-lib must not read, has
// no helper started.
sound::SoundCardMaker SoundCardThroughHelper(HelperLocation helper);

}  // namespace platform::helper
