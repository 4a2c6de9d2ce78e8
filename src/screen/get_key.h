// SPDX-License-Identifier: MIT
// The key prompt: the wait for one of the five keys a question or a
// message of the program takes.
#pragma once

#include <cstdint>

// The code of the key the last GetKey accepted: 13, 27, 89 ("Y"), 78 ("N")
// or 81 ("Q"); 0 while GetKey waits.
extern std::int16_t LastKey;
// LastKey back to its start-up value.
void ResetGetKey();

// Waits for Enter, Escape, Y, N or Q (either case), redrawing the lock-key
// indicators before every wait, and records it in LastKey. Other keys are
// ignored without a sound. Leaves the cursor hidden and the colour 7 on 0.
void GetKey();
