// SPDX-License-Identifier: MIT
// What must still happen when the run ends without unwinding (an ending or
// fatal signal, exit(), std::terminate): besides giving the terminal back,
// a tone that sounds on the PC speaker must stop, or it would sound on after
// the program has gone. The terminal session runs these from its handlers,
// so each one must be async-signal-safe.
#pragma once

namespace platform {

using LastWord = void (*)();

// The speaker's way to fall silent; nullptr when there is none to stop (a
// sound card stops with the process).
void SetSpeakerSilencer(LastWord silence);
// Async-signal-safe: runs what is set.
void SayLastWords();

}  // namespace platform
