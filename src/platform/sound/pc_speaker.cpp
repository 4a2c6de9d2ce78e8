// SPDX-License-Identifier: MIT
#include "platform/sound/pc_speaker.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>

#include "platform/last_words.h"

namespace platform::sound {

namespace {

// The open speaker, for its silencer: a signal handler may use nothing else.
volatile sig_atomic_t g_speaker_fd = -1;
std::atomic<PcSpeaker::Sound> g_speaker_sound{nullptr};
static_assert(std::atomic<PcSpeaker::Sound>::is_always_lock_free);
// Set by the silencer. The scheduler's thread applies no change after it,
// and silences again when it came while a change was being applied; the
// main thread clears it (and the changes queued before it) with its next
// change, after a stop and continue.
std::atomic<bool> g_silenced{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void SilenceSpeaker() {
  g_silenced.store(true);
  if (const PcSpeaker::Sound sound = g_speaker_sound.load()) sound(g_speaker_fd, 0);
}

void SendToneEvent(int fd, int frequency_hz) {
  const input_event event = PcSpeakerToneEvent(frequency_hz);
  // A lost tone event is only a wrong note; nothing to report.
  [[maybe_unused]] const ssize_t written = write(fd, &event, sizeof event);
}

// ioctl() is not on POSIX's list of async-signal-safe calls, but on Linux it
// is a plain system call, as write() is.
void SoundConsoleTone(int fd, int frequency_hz) {
  ioctl(fd, KIOCSOUND, ConsoleToneDivisor(frequency_hz));
}

// On the scheduler's thread. Checked again after the change: when the
// silencer ran in between, its silence must be the last word.
void ApplyUnlessSilenced(int fd, PcSpeaker::Sound sound, int frequency_hz) {
  if (g_silenced.load()) return;
  sound(fd, frequency_hz);
  if (g_silenced.load()) sound(fd, 0);
}

// On the main thread, where the silencer also runs, so the two never
// overlap.
void Schedule(ToneScheduler& scheduler, ToneChange change) {
  if (g_silenced.load()) {
    scheduler.DropQueued();
    g_silenced.store(false);
  }
  scheduler.Add(change);
}

constexpr unsigned long kConsoleTimerHz = 1193180;

bool OffersToneEvents(int fd) {
  std::array<unsigned char, SND_MAX / CHAR_BIT + 1> bits{};
  if (ioctl(fd, EVIOCGBIT(EV_SND, bits.size()), bits.data()) < 0) return false;
  return (bits[SND_TONE / CHAR_BIT] & (1U << (SND_TONE % CHAR_BIT))) != 0;
}

}  // namespace

input_event PcSpeakerToneEvent(int frequency_hz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = frequency_hz > 0 ? frequency_hz : 0;
  return event;
}

unsigned long ConsoleToneDivisor(int frequency_hz) {
  if (frequency_hz <= 0) return 0;
  return kConsoleTimerHz / static_cast<unsigned long>(frequency_hz);
}

PcSpeaker::PcSpeaker(int fd, Sound sound)
    : fd_(fd), sound_(sound), scheduler_(std::make_unique<ToneScheduler>([this](int frequency_hz) {
        ApplyUnlessSilenced(fd_, sound_, frequency_hz);
      })) {
  g_speaker_fd = fd;
  g_speaker_sound.store(sound);
  g_silenced.store(false);
  SetSpeakerSilencer(SilenceSpeaker);
}

PcSpeaker::~PcSpeaker() {
  scheduler_.reset();
  SetSpeakerSilencer(nullptr);
  sound_(fd_, 0);
  close(fd_);
}

void PcSpeaker::ToneOn(int frequency_hz, std::int64_t at_ns) {
  Schedule(*scheduler_, {frequency_hz, at_ns});
}

void PcSpeaker::ToneOff(std::int64_t at_ns) {
  Schedule(*scheduler_, {0, at_ns});
}

void PcSpeaker::WaitUntilHeard(std::int64_t deadline_ns) {
  scheduler_->WaitUntilApplied(deadline_ns);
}

void PcSpeaker::HoldBack(std::int64_t extra_ns) {
  scheduler_->HoldBack(extra_ns);
}

std::unique_ptr<ScheduledSpeaker> OpenPcSpeakerInput(const char* path) {
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (!OffersToneEvents(fd)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ScheduledSpeaker>(new PcSpeaker(fd, SendToneEvent));
}

std::unique_ptr<ScheduledSpeaker> OpenConsoleTone(const char* path) {
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  // KDGKBTYPE answers only on a virtual console; silencing the tone then
  // tells whether this process may sound it (its controlling console, or
  // the capability to configure terminals).
  char keyboard_type = 0;
  if (ioctl(fd, KDGKBTYPE, &keyboard_type) != 0 || ioctl(fd, KIOCSOUND, 0UL) != 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ScheduledSpeaker>(new PcSpeaker(fd, SoundConsoleTone));
}

std::unique_ptr<ScheduledSpeaker> PcSpeakerOn(int fd, PcSpeaker::Sound sound) {
  return std::unique_ptr<ScheduledSpeaker>(new PcSpeaker(fd, sound));
}

}  // namespace platform::sound
