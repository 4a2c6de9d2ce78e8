#include "platform/sound/pc_speaker.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "platform/last_words.h"

namespace platform::sound {

namespace {

// The open speaker, for its silencer: a signal handler may use nothing else.
volatile sig_atomic_t g_tone_event_fd = -1;
volatile sig_atomic_t g_console_tone_fd = -1;

void SilenceToneEvents() {
  const input_event event = PcSpeakerToneEvent(0);
  [[maybe_unused]] const ssize_t written = write(g_tone_event_fd, &event, sizeof event);
}

// ioctl() is not on POSIX's list of async-signal-safe calls, but on Linux it
// is a plain system call, as write() is.
void SilenceConsoleTone() {
  ioctl(g_console_tone_fd, KIOCSOUND, 0UL);
}

}  // namespace

namespace {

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

std::unique_ptr<PcSpeakerInput> PcSpeakerInput::Open(const char* path) {
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (!OffersToneEvents(fd)) {
    close(fd);
    return nullptr;
  }
  g_tone_event_fd = fd;
  SetSpeakerSilencer(SilenceToneEvents);
  return std::unique_ptr<PcSpeakerInput>(new PcSpeakerInput(fd));
}

PcSpeakerInput::~PcSpeakerInput() {
  SetSpeakerSilencer(nullptr);
  Send(0);
  close(fd_);
}

void PcSpeakerInput::ToneOn(int frequency_hz) {
  Send(frequency_hz);
}

void PcSpeakerInput::ToneOff() {
  Send(0);
}

void PcSpeakerInput::Send(int frequency_hz) {
  const input_event event = PcSpeakerToneEvent(frequency_hz);
  // A lost tone event is only a wrong note; nothing to report.
  [[maybe_unused]] const ssize_t written = write(fd_, &event, sizeof event);
}

std::unique_ptr<ConsoleTone> ConsoleTone::Open(const char* path) {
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
  g_console_tone_fd = fd;
  SetSpeakerSilencer(SilenceConsoleTone);
  return std::unique_ptr<ConsoleTone>(new ConsoleTone(fd));
}

ConsoleTone::~ConsoleTone() {
  SetSpeakerSilencer(nullptr);
  ioctl(fd_, KIOCSOUND, 0UL);
  close(fd_);
}

void ConsoleTone::ToneOn(int frequency_hz) {
  ioctl(fd_, KIOCSOUND, ConsoleToneDivisor(frequency_hz));
}

void ConsoleTone::ToneOff() {
  ioctl(fd_, KIOCSOUND, 0UL);
}

}  // namespace platform::sound
