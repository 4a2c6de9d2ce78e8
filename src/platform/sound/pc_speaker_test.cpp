// SPDX-License-Identifier: MIT
#include "platform/sound/pc_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

using platform::sound::ConsoleToneDivisor;
using platform::sound::OpenConsoleTone;
using platform::sound::OpenPcSpeakerInput;
using platform::sound::PcSpeakerToneEvent;

// Checks the PC speaker's conversions and openers without sounding a tone: a requested frequency
// becomes an input event or a console divisor, and the openers return nullptr for paths that are
// no speaker.
TEST(PcSpeakerTest, ToneEventCarriesTheFrequency) {
  const std::pair<int, int> cases[] = {{200, 200}, {6400, 6400}, {32767, 32767}, {0, 0}, {-1, 0}};
  for (const auto& [requested_hz, value] : cases) {
    const input_event event = PcSpeakerToneEvent(requested_hz);
    EXPECT_EQ(event.type, EV_SND) << requested_hz;
    EXPECT_EQ(event.code, SND_TONE) << requested_hz;
    EXPECT_EQ(event.value, value) << requested_hz;
  }
}

TEST(PcSpeakerTest, ConsoleToneDivisorOfTheFrequency) {
  // The expected values fit 1193180 / frequency with the fraction dropped: 200 Hz gives 5965.9, so
  // 5965. Above the dividend the quotient is 0, the same as for zero and negative requests.
  const std::pair<int, unsigned long> cases[] = {{200, 5965},  {1000, 1193}, {1193180, 1},
                                                 {2000000, 0}, {0, 0},       {-7, 0}};
  for (const auto& [requested_hz, divisor] : cases) {
    EXPECT_EQ(ConsoleToneDivisor(requested_hz), divisor) << requested_hz;
  }
}

// Neither takes a device that cannot sound the speaker; on a pseudo-terminal
// (a terminal emulator, SSH) the console tone is refused.
TEST(PcSpeakerTest, RefusesWhatIsNotTheSpeaker) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  // The slave side can be opened only after grantpt and unlockpt.
  ASSERT_EQ(unlockpt(master), 0);
  // Copied, because ptsname returns a static buffer that a later call may overwrite.
  const std::string pty = ptsname(master);
  for (const char* path : {"/nonexistent/pcspkr", "/dev/null", pty.c_str()}) {
    EXPECT_EQ(OpenPcSpeakerInput(path), nullptr) << path;
    EXPECT_EQ(OpenConsoleTone(path), nullptr) << path;
  }
  close(master);
}

}  // namespace
