// SPDX-License-Identifier: MIT
// The tone as the PC speaker makes it: the pitch its timer gives for a
// requested frequency, and the square wave itself as samples.
#pragma once

#include <cstdint>
#include <span>

namespace platform::sound {

// The frequency the PC timer sounds for a request of `frequency_hz`: it
// counts at 1193182 Hz and is loaded with the divisor 1190000 div frequency,
// so 200 gives 200.5 Hz. The timer takes only the divisor's low 16 bits
// (0 counting as 65536), as on the PC; 0 Hz (silence) for 0 or below.
double PcTimerHz(int frequency_hz);

// Fills `samples` with a square wave of `frequency_hz` at `sample_rate_hz`,
// +amplitude in the first half of each cycle and -amplitude in the second,
// starting `phase` (a fraction of a cycle) into it. Returns the phase after
// the last sample, to continue the wave in the next call. A frequency of 0
// or below, or one the sample rate cannot carry (half the rate or more),
// gives silence and phase 0, so the next tone starts at the top of a cycle.
double FillSquareWave(std::span<std::int16_t> samples, double frequency_hz, int sample_rate_hz,
                      double phase, std::int16_t amplitude);

}  // namespace platform::sound
