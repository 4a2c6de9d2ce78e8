#include "platform/sound/alsa_speaker.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/sound/square_wave.h"

namespace platform::sound {

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

constexpr int kSampleRateHz = 48000;
constexpr unsigned kLatencyUs = 20000;
// A tone starts and ends on a chunk boundary: 1 ms.
constexpr std::size_t kChunkFrames = kSampleRateHz / 1000;
// After this much silence the stream is drained and the thread sleeps.
constexpr std::int64_t kIdleAfterFrames = kSampleRateHz;
constexpr std::int16_t kAmplitude = 6000;
// More underruns than this in a second means the device is not coming back.
constexpr int kMaxRecoveriesPerSecond = 16;
constexpr auto kStopWait = std::chrono::seconds(1);

// alsa-lib reports its errors on standard error, which is the screen.
void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                     const char* /*format*/, ...) {}

// What the sound card plays for a request: the PC timer's pitch, or
// silence when the sample rate cannot carry it.
double PlayedHz(int frequency_hz) {
  const double hz = PcTimerHz(frequency_hz);
  return hz < kSampleRateHz / 2.0 ? hz : 0.0;
}

static_assert(kSampleRateHz * 125'000LL == 6 * 1'000'000'000LL, "FramesIn and DurationOf");

std::int64_t FramesIn(Clock::duration elapsed) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  return ns * 6 / 125'000;  // ns * 48000 / 1e9, without overflow for decades
}

Clock::duration DurationOf(std::int64_t frames) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(frames * 125'000 / 6));
}

struct OpenedDevice {
  snd_pcm_t* pcm = nullptr;
  std::int64_t latency_frames = 0;
};

std::optional<OpenedDevice> OpenDefaultDevice() {
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking so that a busy device fails at once, then
  // switched to blocking writes.
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return std::nullopt;
  }
  snd_pcm_uframes_t buffer_frames = 0;
  snd_pcm_uframes_t period_frames = 0;
  const bool ready = snd_pcm_nonblock(pcm, 0) == 0 &&
                     snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                        1, kSampleRateHz, 1, kLatencyUs) == 0 &&
                     snd_pcm_get_params(pcm, &buffer_frames, &period_frames) == 0 &&
                     buffer_frames > 0;
  if (!ready) {
    snd_pcm_close(pcm);
    return std::nullopt;
  }
  // The stream starts once its buffer is full, so the buffer is the lead.
  return OpenedDevice{pcm, static_cast<std::int64_t>(buffer_frames)};
}

enum class WriteResult : std::uint8_t { kWritten, kRecovered, kGone };

WriteResult WriteFrames(snd_pcm_t* pcm, const std::int16_t* samples, std::size_t frames) {
  while (frames > 0) {
    const snd_pcm_sframes_t done = snd_pcm_writei(pcm, samples, frames);
    if (done > 0) {
      samples += done;
      frames -= static_cast<std::size_t>(done);
      continue;
    }
    if (done == -EINTR) continue;
    // Underrun (-EPIPE) and suspend (-ESTRPIPE) are recovered; anything
    // else, such as a device unplugged or a sound server gone, is final.
    if (done == 0 || snd_pcm_recover(pcm, static_cast<int>(done), 1) < 0) {
      return WriteResult::kGone;
    }
    return WriteResult::kRecovered;
  }
  return WriteResult::kWritten;
}

}  // namespace

struct AlsaSpeaker::Shared {
  enum class Ending : std::uint8_t { kIdle, kStopped, kGone };

  void Run();
  // Sleeps until there is a tone to hear; false when asked to stop.
  bool WaitForTone();
  Ending Play(const OpenedDevice& device);
  void SleepUntil(Clock::time_point deadline);

  std::atomic<int> frequency_hz{0};
  std::atomic<State> state{State::kOpening};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable wake;
  bool finished = false;  // under `mutex`
};

void AlsaSpeaker::Shared::Run() {
  snd_lib_error_set_handler(IgnoreAlsaError);
  if (const std::optional<OpenedDevice> device = OpenDefaultDevice()) {
    state.store(State::kOpen);
    Ending ending = Ending::kIdle;
    while (ending == Ending::kIdle && WaitForTone()) {
      ending = Play(*device);
      if (ending != Ending::kGone) snd_pcm_drain(device->pcm);
    }
    if (ending == Ending::kGone) state.store(State::kGone);
    snd_pcm_close(device->pcm);
  } else {
    state.store(State::kNoDevice);
  }
  snd_config_update_free_global();
  {
    const std::lock_guard lock(mutex);
    finished = true;
  }
  wake.notify_all();
}

bool AlsaSpeaker::Shared::WaitForTone() {
  std::unique_lock lock(mutex);
  wake.wait(lock, [this] { return stop.load() || PlayedHz(frequency_hz.load()) > 0.0; });
  return !stop.load();
}

void AlsaSpeaker::Shared::SleepUntil(Clock::time_point deadline) {
  std::unique_lock lock(mutex);
  wake.wait_until(lock, deadline, [this] { return stop.load(); });
}

// Streams from a prepared device until told to stop, or until a second of
// silence (the caller drains), or until the device is gone.
//
// Each chunk is made `latency` ahead of the moment it is heard, and never
// earlier: some outputs (a file, the null device) take samples as fast as
// they come, so the monotonic clock sets the pace. A stream begins with a
// pre-roll of silence as long as the latency, so a tone's start and its end
// are delayed alike and it keeps its length.
AlsaSpeaker::Shared::Ending AlsaSpeaker::Shared::Play(const OpenedDevice& device) {
  std::array<std::int16_t, kChunkFrames> chunk{};
  double phase = 0.0;
  std::int64_t silent_frames = 0;
  Clock::time_point start;
  std::int64_t written_frames = 0;
  bool starting = true;
  Clock::time_point recovery_window;
  int recoveries = 0;
  while (!stop.load()) {
    if (starting) {
      const snd_pcm_state_t pcm_state = snd_pcm_state(device.pcm);
      if (pcm_state != SND_PCM_STATE_PREPARED && pcm_state != SND_PCM_STATE_RUNNING &&
          snd_pcm_prepare(device.pcm) < 0) {
        return Ending::kGone;
      }
      start = Clock::now();
      written_frames = 0;
      starting = false;
    }
    const std::int64_t due_frames = device.latency_frames + FramesIn(Clock::now() - start);
    if (written_frames >= due_frames) {
      SleepUntil(start + DurationOf(written_frames + static_cast<std::int64_t>(kChunkFrames) -
                                    device.latency_frames));
      continue;
    }
    const bool pre_roll = written_frames < device.latency_frames;
    const double hz = pre_roll ? 0.0 : PlayedHz(frequency_hz.load());
    phase = FillSquareWave(chunk, hz, kSampleRateHz, phase, kAmplitude);
    switch (WriteFrames(device.pcm, chunk.data(), chunk.size())) {
      case WriteResult::kWritten:
        written_frames += static_cast<std::int64_t>(chunk.size());
        break;
      case WriteResult::kRecovered: {
        const Clock::time_point now = Clock::now();
        if (now - recovery_window > std::chrono::seconds(1)) {
          recovery_window = now;
          recoveries = 0;
        }
        if (++recoveries > kMaxRecoveriesPerSecond) return Ending::kGone;
        // The stream starts again from empty: a new pre-roll, a new pace.
        starting = true;
        continue;
      }
      case WriteResult::kGone:
        return Ending::kGone;
    }
    silent_frames = hz > 0.0 ? 0 : silent_frames + static_cast<std::int64_t>(chunk.size());
    if (!pre_roll && silent_frames >= kIdleAfterFrames) return Ending::kIdle;
  }
  return Ending::kStopped;
}

AlsaSpeaker::AlsaSpeaker() : shared_(std::make_shared<Shared>()) {
  // The thread takes no signals: the terminal's handlers must run on the
  // main thread, which holds them off while it writes a frame.
  sigset_t all{};
  sigset_t previous{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    thread_ = std::thread([shared = shared_] { shared->Run(); });
  } catch (const std::system_error&) {
    shared_->state.store(State::kNoDevice);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

AlsaSpeaker::~AlsaSpeaker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stop.store(true);
  }
  shared_->wake.notify_all();
  bool finished = false;
  {
    std::unique_lock lock(shared_->mutex);
    finished = shared_->wake.wait_for(lock, kStopWait, [this] { return shared_->finished; });
  }
  // A device that hangs must not hang the end of the run; the thread keeps
  // its own share of the state and closes the device if it ever returns.
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

void AlsaSpeaker::ToneOn(int frequency_hz) {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->frequency_hz.store(frequency_hz);
  }
  shared_->wake.notify_all();
}

void AlsaSpeaker::ToneOff() {
  shared_->frequency_hz.store(0);
}

AlsaSpeaker::State AlsaSpeaker::CurrentState() const {
  return shared_->state.load();
}

}  // namespace platform::sound
