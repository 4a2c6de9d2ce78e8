// SPDX-License-Identifier: MIT
// The chimes on a sound card, end to end and with no sound card at all:
// quorlane runs in a pseudo-terminal with ALSA pointed at a configuration of
// the test's own, whose default device writes what it plays into a WAV
// file, and the tones are read back from that file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "test_support/child_processes.h"
#include "test_support/program_facts.h"
#include "test_support/pty_process.h"
#include "test_support/stand_in_helper.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::PtyProcess;
using test_support::TempDir;
using Clock = std::chrono::steady_clock;

const char* const kFrameEnd = "\x1b[?2026l";
const std::string kMenuShown{program_facts::kMenuItems[program_facts::kChimeItem - 1]};
const std::string kChooseChime = program_facts::Choose(program_facts::kChimeItem);
const std::string kChooseQuit = program_facts::Choose(program_facts::kQuitItem);
const char* const kChimeOffShown = " Chime OFF ";
constexpr double kTickMs = 65536.0 * 1000.0 / 1193182.0;

// The pitches of the PC timer for the requested 200, 400 ... 6400 Hz and
// 220, 330 ... 1760 Hz.
const std::vector<double> kMainScreenChimeHz = {200.535,  401.070,  802.409,
                                                1605.898, 3216.124, 6449.632};
const std::vector<double> kClosingChimeHz = {220.592, 330.888,  441.266, 661.776,
                                             882.531, 1322.818, 1765.062};

// The default device writes to $TONE_WAV through the file plugin; the null
// device is spelt out because this file replaces the system configuration,
// which is where it is otherwise defined.
const char* const kWavConfig = R"(pcm.!default {
    type file
    slave.pcm { type null }
    file {
        @func getenv
        vars [ TONE_WAV ]
        default "alsa-tone.wav"
    }
    format "wav"
}
)";

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

struct Wav {
  int channels = 0;
  int rate_hz = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::optional<Wav> ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return std::nullopt;
  }
  Wav wav;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    std::size_t size = Le(bytes, at + 4, 4);
    at += 8;
    if (id == "fmt " && at + 16 <= bytes.size()) {
      wav.channels = static_cast<int>(Le(bytes, at + 2, 2));
      wav.rate_hz = static_cast<int>(Le(bytes, at + 4, 4));
      wav.bits = static_cast<int>(Le(bytes, at + 14, 2));
    } else if (id == "data") {
      // A writer that never got to close the file leaves the size unset.
      if (size == 0 || at + size > bytes.size()) size = bytes.size() - at;
      for (std::size_t i = at; i + 1 < at + size; i += 2) {
        wav.samples.push_back(static_cast<std::int16_t>(Le(bytes, i, 2)));
      }
      return wav;
    }
    at += size + (size & 1);
  }
  return std::nullopt;
}

struct Tone {
  double hz = 0.0;
  double ms = 0.0;
};

// Half cycles of about one length in a row, and their samples.
struct HalfCycles {
  double count = 0;
  double samples = 0;
  double Length() const { return samples / count; }
};

// The tones of one run of groups of half cycles.
std::vector<Tone> RunTones(const std::vector<HalfCycles>& groups, int rate_hz) {
  // Groups of fewer than three half cycles are where a tone changed, or
  // the end of the last one.
  std::vector<HalfCycles> regular;
  std::vector<double> extra;  // samples each regular group gains
  double odd_samples = 0;
  double odd_half_cycles = 0;
  for (const HalfCycles& g : groups) {
    if (g.count < 3) {
      odd_samples += g.samples;
      odd_half_cycles += g.count;
      continue;
    }
    if (regular.empty()) {
      extra.push_back(odd_samples);
    } else if (odd_samples > 0) {
      const double before = regular.back().Length();
      const double after = g.Length();
      double share = odd_samples / 2;
      if (odd_half_cycles == 1 && std::abs(before - after) > 1.0) {
        const double p = std::clamp((odd_samples - after) / (before - after), 0.0, 1.0);
        share = std::clamp(p * before, 0.0, odd_samples);
      }
      extra.back() += share;
      extra.push_back(odd_samples - share);
    } else {
      extra.push_back(0);
    }
    regular.push_back(g);
    odd_samples = 0;
    odd_half_cycles = 0;
  }
  std::vector<Tone> tones;
  if (regular.empty()) return tones;
  extra.back() += odd_samples;
  tones.reserve(regular.size());
  for (std::size_t i = 0; i < regular.size(); ++i) {
    const HalfCycles& g = regular[i];
    tones.push_back(
        {g.count / 2.0 / (g.samples / rate_hz), (g.samples + extra[i]) * 1000.0 / rate_hz});
  }
  return tones;
}

// The tones of the recording, in runs without silence between them. A run
// of samples of one sign is half a cycle; a tone is a row of half cycles of
// about one length. The wave keeps its phase when the frequency changes, so
// the half cycle in which one tone turns into the next is a fraction p of
// the first tone's half cycle followed by the rest (1 - p) of the next one's:
// its length tells where the change fell, to a sample or two. The half
// cycle cut short by the silence after a run belongs to its last tone.
std::vector<std::vector<Tone>> SoundedTones(const Wav& wav) {
  std::vector<std::vector<Tone>> tones;
  std::vector<HalfCycles> groups;
  const auto end_run = [&] {
    std::vector<Tone> run = RunTones(groups, wav.rate_hz);
    if (!run.empty()) tones.push_back(std::move(run));
    groups.clear();
  };
  const auto sign = [](std::int16_t s) { return (s > 0) - (s < 0); };
  for (std::size_t i = 0; i < wav.samples.size();) {
    std::size_t j = i;
    while (j < wav.samples.size() && sign(wav.samples[j]) == sign(wav.samples[i])) ++j;
    const auto length = static_cast<double>(j - i);
    if (sign(wav.samples[i]) == 0) {
      end_run();
    } else if (!groups.empty() && std::abs(groups.back().Length() - length) <= 1.5) {
      groups.back().count += 1;
      groups.back().samples += length;
    } else {
      groups.push_back({1, length});
    }
    i = j;
  }
  end_run();
  return tones;
}

std::string Describe(const std::vector<Tone>& tones) {
  std::ostringstream text;
  for (const Tone& t : tones) text << " " << t.hz << " Hz/" << t.ms << " ms";
  return text.str();
}

// Each tone at its pitch (within 1 %) for one tick (within 2 ms).
void ExpectChime(const std::vector<Tone>& heard, const std::vector<double>& pitches_hz,
                 const char* name) {
  SCOPED_TRACE(std::string(name) + ":" + Describe(heard));
  ASSERT_EQ(heard.size(), pitches_hz.size());
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_NEAR(heard[i].hz, pitches_hz[i], pitches_hz[i] / 100.0) << "tone " << i;
    EXPECT_NEAR(heard[i].ms, kTickMs, 2.0) << "tone " << i;
  }
}

// A run of quorlane to its menu and on through `keys`, which end it.
struct QuorlaneRun {
  bool menu_shown = false;
  double chime_ms = 0.0;  // from the first frame to the menu
  double cpu_ms = 0.0;    // user and system time of the whole run
  std::optional<PtyProcess::Exit> exit;
  std::string output;
};

// The processor time of the children ended and waited for so far.
double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

QuorlaneRun RunQuorlane(
    const std::map<std::string, std::string>& sound_env,
    const std::vector<std::pair<std::string, std::string>>& keys_then_wait_for) {
  std::map<std::string, std::string> env = {{"TERM", "xterm-256color"},
                                            {"COLORTERM", ""},
                                            {"NO_COLOR", ""},
                                            {"SSH_CONNECTION", ""},
                                            {"SSH_TTY", ""}};
  for (const auto& [name, value] : sound_env) env[name] = value;
  QuorlaneRun run;
  const double cpu_before_ms = ChildrenCpuMs();
  PtyProcess process({QUORLANE_PATH}, env);
  if (process.WaitForOutput(kFrameEnd)) {
    const Clock::time_point first_frame = Clock::now();
    run.menu_shown = process.WaitForOutput(kMenuShown);
    run.chime_ms = std::chrono::duration<double, std::milli>(Clock::now() - first_frame).count();
  }
  for (const auto& [keys, shown] : keys_then_wait_for) {
    const std::size_t from = process.Output().size();
    process.Send(keys);
    if (!shown.empty()) process.WaitForOutput(shown, from);
  }
  run.exit = process.Wait();
  run.cpu_ms = ChildrenCpuMs() - cpu_before_ms;
  run.output = process.Output();
  return run;
}

void ExpectCleanEnd(const QuorlaneRun& run) {
  EXPECT_TRUE(run.menu_shown);
  ASSERT_TRUE(run.exit);
  EXPECT_FALSE(run.exit->signaled);
  EXPECT_EQ(run.exit->code, 0);
  EXPECT_EQ(run.output.find("ALSA"), std::string::npos) << "a message reached the screen";
}

TEST(ChimeWavTest, BothChimesSoundOnTheCard) {
  TempDir dir;
  WriteFile(dir.File("alsa.conf"), kWavConfig);
  const QuorlaneRun run = RunQuorlane(
      {{"ALSA_CONFIG_PATH", dir.File("alsa.conf")}, {"TONE_WAV", dir.File("tones.wav")}},
      {{kChooseQuit, ""}});
  ExpectCleanEnd(run);

  const std::optional<Wav> wav = ReadWav(dir.File("tones.wav"));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->rate_hz, 48000);
  EXPECT_EQ(wav->bits, 16);
  const std::vector<std::vector<Tone>> heard = SoundedTones(*wav);
  ASSERT_EQ(heard.size(), 2U);
  ExpectChime(heard[0], kMainScreenChimeHz, "main screen");
  ExpectChime(heard[1], kClosingChimeHz, "closing");
}

TEST(ChimeWavTest, ChimeSwitchedOffSoundsNothingMore) {
  TempDir dir;
  WriteFile(dir.File("alsa.conf"), kWavConfig);
  const QuorlaneRun run = RunQuorlane(
      {{"ALSA_CONFIG_PATH", dir.File("alsa.conf")}, {"TONE_WAV", dir.File("tones.wav")}},
      {{kChooseChime, kChimeOffShown}, {kChooseQuit, ""}});
  ExpectCleanEnd(run);

  // The main screen chimes once before the menu can switch it off; after
  // that the recording holds silence only: no second main-screen chime, no
  // closing chime.
  const std::optional<Wav> wav = ReadWav(dir.File("tones.wav"));
  ASSERT_TRUE(wav);
  const std::vector<std::vector<Tone>> heard = SoundedTones(*wav);
  ASSERT_EQ(heard.size(), 1U);
  ExpectChime(heard[0], kMainScreenChimeHz, "main screen");
}

// A sound card slower to open than the tones' delay (a sound server slow to
// answer): the configuration includes a FIFO that the test writes the
// device's definition into only well after the chime has begun, and the
// device's open waits for it. The first chime is still heard whole, each
// tone its tick, only later.
TEST(ChimeWavTest, ACardSlowToOpenStillSoundsTheFirstChimeWhole) {
  TempDir dir;
  const std::string fifo = dir.File("device.conf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(dir.File("alsa.conf"), "<" + fifo + ">\n");
  std::thread definer([&fifo] {
    // Longer than the delay and most of the chime: its first four tones
    // are due before the device is open.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string_view definition(kWavConfig);
    [[maybe_unused]] const ssize_t written = write(fd, definition.data(), definition.size());
    close(fd);
  });
  const QuorlaneRun run = RunQuorlane(
      {{"ALSA_CONFIG_PATH", dir.File("alsa.conf")}, {"TONE_WAV", dir.File("tones.wav")}},
      {{kChooseQuit, ""}});
  // A definer still waiting for the library to read is let go.
  const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  definer.join();
  if (unblock >= 0) close(unblock);
  ExpectCleanEnd(run);

  const std::optional<Wav> wav = ReadWav(dir.File("tones.wav"));
  ASSERT_TRUE(wav);
  const std::vector<std::vector<Tone>> heard = SoundedTones(*wav);
  ASSERT_FALSE(heard.empty());
  ExpectChime(heard[0], kMainScreenChimeHz, "main screen");
}

// The card's helper killed once the first chime has been given to it (a
// sound server's client that died): it is reaped at the next chime's first
// tone, which starts a new helper, and that helper plays the main screen's
// chime and the closing one. Each helper (the real one, behind a stand-in
// that logs its start) writes a WAV of its own.
TEST(ChimeWavTest, AHelperThatDiesIsFollowedByAnotherAtTheNextChime) {
  TempDir dir;
  WriteFile(dir.File("alsa.conf"), kWavConfig);
  const std::string program = test_support::ProgramWithStandInHelper(
      QUORLANE_PATH, dir.Path(),
      "[ \"$1\" = sound-card ] && echo $$ >> \"$DIR/starts\"\n"
      "TONE_WAV=\"$DIR/tones-$$.wav\" exec '" +
          test_support::RealHelperBeside(QUORLANE_PATH) + "' \"$@\"");
  const auto starts = [&dir] { return test_support::FileLines(dir.File("starts")); };
  PtyProcess process({program}, {{"TERM", "xterm-256color"},
                                 {"COLORTERM", ""},
                                 {"NO_COLOR", ""},
                                 {"SSH_CONNECTION", ""},
                                 {"SSH_TTY", ""},
                                 {"DISPLAY", ""},
                                 {"ALSA_CONFIG_PATH", dir.File("alsa.conf")}});
  ASSERT_TRUE(process.WaitForOutput(kMenuShown));
  ASSERT_TRUE(test_support::WaitUntil([&starts] { return starts().size() == 1; }));
  const pid_t first = std::stoi(starts()[0]);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(test_support::WaitUntil([first] { return test_support::HasEnded(first); }));

  // The chime off (the main screen comes without one), and on again: the
  // main screen's chime, then the menu.
  std::size_t from = process.Output().size();
  process.Send(kChooseChime);
  ASSERT_TRUE(process.WaitForOutput(kChimeOffShown, from));
  from = process.Output().size();
  process.Send(kChooseChime);
  ASSERT_TRUE(process.WaitForOutput(kMenuShown, from));
  EXPECT_EQ(test_support::ProcessState(first), std::nullopt)
      << "the helper that died was not reaped";
  EXPECT_EQ(test_support::ZombieChildrenOf(process.pid()), std::vector<pid_t>{});
  ASSERT_EQ(starts().size(), 2U) << "no helper was started for the next chime";

  process.Send(kChooseQuit);
  const std::optional<PtyProcess::Exit> exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  const std::optional<Wav> wav = ReadWav(dir.File("tones-" + starts()[1] + ".wav"));
  ASSERT_TRUE(wav);
  const std::vector<std::vector<Tone>> heard = SoundedTones(*wav);
  ASSERT_EQ(heard.size(), 2U);
  ExpectChime(heard[0], kMainScreenChimeHz, "main screen");
  ExpectChime(heard[1], kClosingChimeHz, "closing");
}

// With no sound card, and over SSH (where the card is not even opened), the
// run is the same but silent: nothing on the screen, the chime's waits kept.
TEST(ChimeWavTest, SilentWithoutCardAndOverSsh) {
  struct Case {
    const char* name;
    const char* config;
    const char* ssh_connection;
  };
  const Case cases[] = {
      {"no sound card", "", ""},
      {"over SSH", kWavConfig, "192.0.2.1 50000 192.0.2.2 22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("alsa.conf"), c.config);
    const QuorlaneRun run = RunQuorlane({{"ALSA_CONFIG_PATH", dir.File("alsa.conf")},
                                         {"TONE_WAV", dir.File("tones.wav")},
                                         {"SSH_CONNECTION", c.ssh_connection}},
                                        {{kChooseQuit, ""}});
    ExpectCleanEnd(run);
    EXPECT_FALSE(std::filesystem::exists(dir.File("tones.wav")));
    // Six one-tick tones after a wait of up to a tick; the bound leaves a
    // tick for the time the test takes to see the first frame.
    EXPECT_GE(run.chime_ms, 5 * kTickMs);
  }
}

// ALSA_CONFIG_PATH naming what is not a regular file (a device alsa-lib
// would read without end), alone or in a list, is refused before the
// library reads it: the run goes as without a sound card, and uses little
// of the processor.
TEST(ChimeWavTest, AConfigurationThatIsNoFileMeansNoCard) {
  TempDir dir;
  WriteFile(dir.File("alsa.conf"), kWavConfig);
  for (const std::string& config :
       {std::string("/dev/zero"), dir.File("alsa.conf") + ":/dev/zero"}) {
    SCOPED_TRACE(config);
    const QuorlaneRun run = RunQuorlane(
        {{"ALSA_CONFIG_PATH", config}, {"TONE_WAV", dir.File("tones.wav")}}, {{kChooseQuit, ""}});
    ExpectCleanEnd(run);
    EXPECT_FALSE(std::filesystem::exists(dir.File("tones.wav")));
    EXPECT_GE(run.chime_ms, 5 * kTickMs);
    // A normal run takes some tens of ms; reading /dev/zero takes all of
    // one core for as long as the run lasts.
    EXPECT_LT(run.cpu_ms, 300.0);
  }
}

}  // namespace
