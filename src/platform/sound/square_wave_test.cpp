// SPDX-License-Identifier: MIT
#include "platform/sound/square_wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using platform::sound::FillSquareWave;
using platform::sound::PcTimerHz;

// Checks the timer's pitch and the square wave samples by properties that can be counted: sign
// changes per second, lengths of high and low runs, equality of a wave made whole and in pieces,
// and zeros where no wave is possible. The amplitude is not zero, so a sample's sign tells which
// half of the cycle it is in.
constexpr int kRate = 48000;
constexpr std::int16_t kAmplitude = 6000;

// Counts neighbours on different sides of zero, two per full cycle; a zero sample counts as low.
int SignChanges(const std::vector<std::int16_t>& samples) {
  int changes = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
  }
  return changes;
}

TEST(PcTimerHzTest, PitchOfTheTimerDivisor) {
  struct Case {
    int requested_hz;
    double timer_hz;
  };
  // 18 Hz: the divisor 66111 loses its top bit; above 1190000 Hz the divisor
  // 0 counts 65536.
  const Case cases[] = {{200, 200.535},    {400, 401.070}, {440, 441.266}, {1319, 1322.818},
                        {6400, 6449.632},  {19, 19.051},   {18, 2075.099}, {1190000, 1193182.0},
                        {1190001, 18.207}, {0, 0.0},       {-200, 0.0}};
  for (const Case& c : cases) {
    // For 18 Hz, 1190000 / 18 is 66111, less 65536 leaves 575, and 1193182 / 575 is 2075.099.
    EXPECT_NEAR(PcTimerHz(c.requested_hz), c.timer_hz, 0.001) << c.requested_hz << " Hz";
  }
}

TEST(FillSquareWaveTest, ZeroCrossingsGiveBackTheFrequency) {
  for (const double hz : {18.2, 200.535, 441.266, 1000.0, 3216.124, 6449.632, 15000.0, 23900.0}) {
    std::vector<std::int16_t> second(kRate);
    FillSquareWave(second, hz, kRate, 0.0, kAmplitude);
    // The buffer lasts one second, so half the changes is the frequency. The edges of the buffer
    // are not counted: 1000 Hz has 2000 half cycles but 1999 changes, giving 999.5, hence the
    // tolerance.
    EXPECT_NEAR(SignChanges(second) / 2.0, hz, 1.0) << hz << " Hz";
    for (const std::int16_t sample : second) {
      ASSERT_TRUE(sample == kAmplitude || sample == -kAmplitude) << hz << " Hz: " << sample;
    }
  }
}

TEST(FillSquareWaveTest, PhaseCarriesTheWaveAcrossCalls) {
  std::vector<std::int16_t> whole(kRate / 10);
  FillSquareWave(whole, 802.409, kRate, 0.0, kAmplitude);
  std::vector<std::int16_t> pieces(whole.size());
  double phase = 0.0;
  // The 4800 samples divide evenly by 48, so subspan never reaches past the end.
  for (std::size_t at = 0; at < pieces.size(); at += 48) {
    phase = FillSquareWave(std::span(pieces).subspan(at, 48), 802.409, kRate, phase, kAmplitude);
  }
  // Exact equality holds because the returned phase is the very value the loop would have carried
  // on with.
  EXPECT_EQ(pieces, whole);
}

TEST(FillSquareWaveTest, StartsThePhaseIntoTheCycle) {
  // 1000 Hz at 48 kHz: 24 samples up, 24 down.
  struct Case {
    double phase;
    std::size_t first_high;
    std::size_t then_low;
  };
  // A phase of 0.25 is 12 samples into the high half, leaving 12. 1.25 and -0.75 wrap to the same
  // place, and NaN starts at 0.
  const Case cases[] = {{0.0, 24, 24},  {0.25, 12, 24},  {0.5, 0, 24},
                        {1.25, 12, 24}, {-0.75, 12, 24}, {std::nan(""), 24, 24}};
  for (const Case& c : cases) {
    // One and a half cycles, so both runs measured below end inside the buffer; the counting loops
    // have no bound of their own.
    std::vector<std::int16_t> samples(48 + 24);
    FillSquareWave(samples, 1000.0, kRate, c.phase, kAmplitude);
    std::size_t high = 0;
    while (samples[high] > 0) ++high;
    std::size_t low = 0;
    while (samples[high + low] < 0) ++low;
    EXPECT_EQ(high, c.first_high) << "phase " << c.phase;
    EXPECT_EQ(low, c.then_low) << "phase " << c.phase;
  }
}

TEST(FillSquareWaveTest, SilenceForWhatTheRateCannotCarry) {
  struct Case {
    double hz;
    int rate_hz;
  };
  const Case cases[] = {
      {0.0, kRate},       {-440.0, kRate},       {24000.0, kRate},
      {1193182.0, kRate}, {std::nan(""), kRate}, {std::numeric_limits<double>::infinity(), kRate},
      {440.0, 0},         {440.0, -kRate}};
  for (const Case& c : cases) {
    // Filled with 1 so that zeros must have been written, not merely left there.
    std::vector<std::int16_t> samples(64, 1);
    EXPECT_EQ(FillSquareWave(samples, c.hz, c.rate_hz, 0.3, kAmplitude), 0.0)
        << c.hz << " Hz at " << c.rate_hz;
    EXPECT_EQ(samples, std::vector<std::int16_t>(64, 0)) << c.hz << " Hz at " << c.rate_hz;
  }
}

}  // namespace
