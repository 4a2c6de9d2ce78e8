// SPDX-License-Identifier: MIT
#include "platform/sound/square_wave.h"

#include <algorithm>
#include <cmath>

namespace platform::sound {

namespace {

constexpr double kPcTimerHz = 1193182.0;
constexpr int kPcDivisorDividend = 1190000;
constexpr int kPcTimerCount = 65536;

}  // namespace

double PcTimerHz(int frequency_hz) {
  if (frequency_hz <= 0) return 0.0;
  int divisor = (kPcDivisorDividend / frequency_hz) % kPcTimerCount;
  if (divisor == 0) divisor = kPcTimerCount;
  return kPcTimerHz / divisor;
}

double FillSquareWave(std::span<std::int16_t> samples, double frequency_hz, int sample_rate_hz,
                      double phase, std::int16_t amplitude) {
  // The negated comparisons also catch NaN.
  const bool silent =
      sample_rate_hz <= 0 || !(frequency_hz > 0.0) || !(frequency_hz < sample_rate_hz / 2.0);
  if (silent) {
    std::fill(samples.begin(), samples.end(), std::int16_t{0});
    return 0.0;
  }
  phase = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
  const double step = frequency_hz / sample_rate_hz;
  const auto low = static_cast<std::int16_t>(-amplitude);
  for (std::int16_t& sample : samples) {
    // Each sample takes the level at the middle of its own interval, so a
    // half cycle of a whole number of samples is exactly that long.
    double middle = phase + step / 2.0;
    if (middle >= 1.0) middle -= 1.0;
    sample = middle < 0.5 ? amplitude : low;
    phase += step;
    if (phase >= 1.0) phase -= 1.0;
  }
  return phase;
}

}  // namespace platform::sound
