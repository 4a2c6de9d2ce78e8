// SPDX-License-Identifier: MIT
#include "platform/sound/pc_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/last_words.h"
#include "platform/sound/speaker_choice.h"
#include "platform/sound/tone_scheduler.h"
#include "platform/sound/tone_timeline.h"

namespace {

using platform::sound::ConsoleToneDivisor;
using platform::sound::kToneDelayNs;
using platform::sound::MakeChoosingSpeaker;
using platform::sound::MonotonicNowNs;
using platform::sound::OpenConsoleTone;
using platform::sound::OpenPcSpeakerInput;
using platform::sound::PcSpeakerOn;
using platform::sound::PcSpeakerToneEvent;
using platform::sound::SpeakerSources;

constexpr std::int64_t kMs = 1'000'000;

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

// What the speaker sounded and when, written to a pipe as it sounds: the
// silencer sounds it from a signal handler, where write() is allowed.
struct Sounded {
  int frequency_hz;
  std::int64_t at_ns;
};

void RecordSound(int fd, int frequency_hz) {
  const Sounded sounded{frequency_hz, MonotonicNowNs()};
  [[maybe_unused]] const ssize_t written = write(fd, &sounded, sizeof sounded);
}

std::vector<Sounded> ReadSounded(int fd) {
  std::vector<Sounded> all;
  Sounded sounded{};
  while (read(fd, &sounded, sizeof sounded) == static_cast<ssize_t>(sizeof sounded)) {
    all.push_back(sounded);
  }
  return all;
}

// A run that ends right after its closing chime has been asked for, the
// chime's ticks waited: its last tones are still queued. The normal end
// waits for them before the last words silence the speaker, so each is
// sounded at its instant plus the delay, then the silencer's silence and
// the speaker's own at its close.
TEST(PcSpeakerTest, ANormalEndSoundsTheQueuedTailBeforeTheLastWords) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK), 0);
  SpeakerSources sources = SpeakerSources::Machine({});
  const int record_fd = pipe_fds[1];
  sources.open_pc_speaker_input = [record_fd] { return PcSpeakerOn(record_fd, RecordSound); };
  sources.open_console_tone = [] { return nullptr; };
  auto speaker = MakeChoosingSpeaker({}, sources);

  const std::int64_t now = MonotonicNowNs();
  const std::vector<Sounded> chime_tail = {
      {1319, now - 110 * kMs}, {1760, now - 55 * kMs}, {0, now}};
  for (const Sounded& change : chime_tail) {
    if (change.frequency_hz > 0) {
      speaker->ToneOn(change.frequency_hz, change.at_ns);
    } else {
      speaker->ToneOff(change.at_ns);
    }
  }
  // As the terminal device ends a run the user ended.
  speaker->ToneOff(now);
  speaker->WaitUntilHeard(now + 60'000 * kMs);
  platform::SayLastWords();
  speaker.reset();

  const std::vector<Sounded> sounded = ReadSounded(pipe_fds[0]);
  close(pipe_fds[0]);
  std::vector<int> frequencies;
  frequencies.reserve(sounded.size());
  for (const Sounded& s : sounded) frequencies.push_back(s.frequency_hz);
  ASSERT_EQ(frequencies, (std::vector<int>{1319, 1760, 0, 0, 0}));
  for (std::size_t i = 0; i < chime_tail.size(); ++i) {
    EXPECT_GE(sounded[i].at_ns, chime_tail[i].at_ns + kToneDelayNs) << i;
  }
}

}  // namespace
