// SPDX-License-Identifier: MIT
#include "platform/virtual/virtual_device.h"

#include <gtest/gtest.h>

#include "platform/pc_keys.h"

namespace {

using platform::PcKey;
using platform::VirtualDevice;
using platform::WakeOn;

// The pause moves only the arrival of what is scripted after it: 'a' is there at time 0, the Up
// key at 100 ms. TakeKey does not move the clock, so the second one finds nothing; WaitForKey
// jumps straight to 100'000 microseconds.
TEST(VirtualDeviceTest, KeysAfterAPauseArriveOnlyOnceTheClockGetsThere) {
  VirtualDevice device;
  device.Type("a");
  device.Pause(100);
  device.PressExtended(platform::scan::kUp);
  EXPECT_EQ(device.TakeKey(), (PcKey{'a', 0}));
  EXPECT_EQ(device.TakeKey(), std::nullopt);
  device.WaitForKey(WakeOn::kKeyOnly);
  EXPECT_EQ(device.ElapsedMicroseconds(), 100'000);
  EXPECT_EQ(device.TakeKey(), platform::ExtendedKey(platform::scan::kUp));
  EXPECT_THROW(device.WaitForKey(WakeOn::kKeyOnly), platform::KeyScriptEnded);
}

TEST(VirtualDeviceTest, KeysArriveMeanwhileWhenTheProgramWaitsForTicks) {
  VirtualDevice device;
  device.Pause(60);
  device.Type("k");
  // The first tick ends near 54.9 ms, before the key's 60 ms; the second ends near 109.9 ms, past
  // it.
  device.WaitForTickChange(device.TickCounterLow());
  EXPECT_EQ(device.TakeKey(), std::nullopt) << "one tick is 54.9 ms";
  device.WaitForTickChange(device.TickCounterLow());
  EXPECT_EQ(device.TakeKey(), (PcKey{'k', 0}));
}

TEST(VirtualDeviceTest, TicksFollowThePcTimer) {
  VirtualDevice device;
  device.AdvanceTime(1'000'000);
  EXPECT_EQ(device.Ticks(), 18);  // 18.2 a second
  device.AdvanceTime(59'000'000);
  EXPECT_EQ(device.Ticks(), 1092);
  // 1092 is 4 * 256 + 68, so the low byte has wrapped four times and reads 68.
  EXPECT_EQ(device.TickCounterLow(), 1092 % 256);
}

TEST(VirtualDeviceTest, WaitForTickChangeEndsAtTheStartOfTheNextTick) {
  VirtualDevice device;
  // 300 ticks take the low byte past 255 back to 0, so the wrap is tested as a change too.
  for (int tick = 1; tick <= 300; ++tick) {
    device.WaitForTickChange(device.TickCounterLow());
    ASSERT_EQ(device.Ticks(), tick);
    // One microsecond earlier is still the tick before.
    VirtualDevice earlier;
    earlier.AdvanceTime(device.ElapsedMicroseconds() - 1);
    ASSERT_EQ(earlier.Ticks(), tick - 1);
  }
  const std::int64_t now = device.ElapsedMicroseconds();
  // A seen value that differs from the current low byte counts as a change already made.
  device.WaitForTickChange(static_cast<std::uint8_t>(device.TickCounterLow() + 1));
  EXPECT_EQ(device.ElapsedMicroseconds(), now) << "already changed: no wait";
}

TEST(VirtualDeviceTest, TimeOfDayRunsWithTheClockAndWrapsAtMidnight) {
  VirtualDevice device;
  device.AdvanceTime(5'000'000);
  device.SetTimeOfDay({23, 59, 58, 25});
  EXPECT_EQ(device.TimeOfDay(), (platform::ClockReading{23, 59, 58, 25}));
  device.AdvanceTime(2'000'000);
  EXPECT_EQ(device.TimeOfDay(), (platform::ClockReading{0, 0, 0, 25}));
  // 5 s before the setting and 2 s after it make 7 s, or 127.4 ticks, cut to 127.
  EXPECT_EQ(device.Ticks(), 127) << "setting the time leaves the ticks alone";
}

TEST(VirtualDeviceTest, ToneRecordsFrequencyStartAndLength) {
  VirtualDevice device;
  device.ToneOn(440);
  device.WaitForTickChange(device.TickCounterLow());
  // The 440 Hz tone is recorded here with length 1, and the new one starts at tick 1.
  device.ToneOn(880);  // changes the sounding tone
  device.WaitForTickChange(device.TickCounterLow());
  device.WaitForTickChange(device.TickCounterLow());
  EXPECT_TRUE(device.ToneSounding());
  device.ToneOff();
  // With no tone sounding, this adds no record, so two entries are expected.
  device.ToneOff();
  const std::vector<VirtualDevice::Tone> expected = {{440, 0, 1}, {880, 1, 2}};
  EXPECT_EQ(device.Tones(), expected);
}

}  // namespace
