// SPDX-License-Identifier: MIT
#include "platform/sound/alsa_speaker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>

#include "platform/quiet_thread.h"
#include "platform/sound/alsa_config.h"
#include "platform/sound/alsa_home.h"
#include "platform/sound/alsa_library.h"
#include "platform/sound/square_wave.h"
#include "platform/sound/tone_scheduler.h"
#include "platform/sound/tone_timeline.h"

namespace platform::sound {

namespace {

constexpr int kSampleRateHz = 48000;
constexpr unsigned kLatencyUs = 20000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// What a main thread that is late has beyond the device's lead: the
// delay's share of it, kept for a device with a longer lead.
constexpr std::int64_t kLateAllowanceNs = kToneDelayNs - std::int64_t{kLatencyUs} * 1000;
// The pace of the writes (StreamPace): for the 20 ms buffer, a chunk of
// 5 ms each time, so the thread wakes 200 times a second while it streams
// and a wake may come 15 ms late before the device runs dry. A change falls
// on its own frame anywhere in a chunk, so the chunk moves no tone.
constexpr std::int64_t kMaxChunkFrames = StreamPace::MaxChunkFrames(kSampleRateHz);
// After this much silence the stream is drained and the thread sleeps.
constexpr std::int64_t kIdleAfterFrames = kSampleRateHz;
// A stream further behind its changes than this (the process was stopped,
// or the device took that long to open) goes on from now: what it missed
// would be heard too late to belong to its screen.
constexpr std::int64_t kMaxLagFrames = kSampleRateHz / 4;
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

struct OpenedDevice {
  const AlsaLibrary* alsa = nullptr;
  snd_pcm_t* pcm = nullptr;
  std::int64_t lead_frames = 0;
};

std::optional<OpenedDevice> OpenDefaultDevice(const AlsaLibrary& alsa) {
  snd_pcm_t* pcm = nullptr;
  // Opened without blocking so that a busy device fails at once, then
  // switched to blocking writes.
  if (alsa.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return std::nullopt;
  }
  snd_pcm_uframes_t buffer_frames = 0;
  snd_pcm_uframes_t period_frames = 0;
  const bool ready = alsa.nonblock(pcm, 0) == 0 &&
                     alsa.set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                     kSampleRateHz, 1, kLatencyUs) == 0 &&
                     alsa.get_params(pcm, &buffer_frames, &period_frames) == 0 && buffer_frames > 0;
  if (!ready) {
    alsa.close(pcm);
    return std::nullopt;
  }
  // The stream starts once its buffer is full, so the buffer is the lead.
  return OpenedDevice{&alsa, pcm, static_cast<std::int64_t>(buffer_frames)};
}

// Whether the device is ready to take frames, made so if it is not.
bool IsPrepared(const OpenedDevice& device) {
  const snd_pcm_state_t pcm_state = device.alsa->state(device.pcm);
  return pcm_state == SND_PCM_STATE_PREPARED || pcm_state == SND_PCM_STATE_RUNNING ||
         device.alsa->prepare(device.pcm) >= 0;
}

// A stream being written: one lead (the device's buffer) ahead of the
// frames heard.
struct Stream {
  explicit Stream(std::int64_t lead_frames)
      : pace(StreamPace::ForLead(lead_frames, kSampleRateHz)) {}

  std::span<std::int16_t> Chunk() {
    return std::span(samples).first(static_cast<std::size_t>(pace.chunk));
  }

  StreamPace pace;
  StreamTime time{0, kSampleRateHz};
  std::int64_t written = 0;
  std::array<std::int16_t, kMaxChunkFrames> samples{};
  bool chunk_ready = false;  // `Chunk()` holds the frames from `written` on
};

// The underruns recovered within the last second.
class RecoveryCount {
 public:
  // Counts one at `now_ns`; false once there are too many for the device
  // to be coming back.
  bool Allow(std::int64_t now_ns) {
    if (now_ns - window_ns_ > kNsPerSecond) {
      window_ns_ = now_ns;
      count_ = 0;
    }
    return ++count_ <= kMaxRecoveriesPerSecond;
  }

 private:
  std::int64_t window_ns_ = 0;
  int count_ = 0;
};

enum class WriteResult : std::uint8_t { kWritten, kRecovered, kGone };

WriteResult WriteFrames(const OpenedDevice& device, const std::int16_t* samples,
                        std::size_t frames) {
  while (frames > 0) {
    const snd_pcm_sframes_t done = device.alsa->writei(device.pcm, samples, frames);
    if (done > 0) {
      samples += done;
      frames -= static_cast<std::size_t>(done);
      continue;
    }
    if (done == -EINTR) continue;
    // Underrun (-EPIPE) and suspend (-ESTRPIPE) are recovered; anything
    // else, such as a device unplugged or a sound server gone, is final.
    if (done == 0 || device.alsa->recover(device.pcm, static_cast<int>(done), 1) < 0) {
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
  // Sleeps until a queued change sounds; false when asked to stop first.
  bool WaitForTone();
  Ending Play(const OpenedDevice& device);
  // Waits until the chunk from `stream.written` on is due and makes it
  // ready; or the way the stream ends, when it ends before that.
  std::optional<Ending> AwaitChunk(Stream& stream);
  // Fills `chunk` with the frames from `from` on; under `mutex`.
  void Render(std::span<std::int16_t> chunk, std::int64_t from, const StreamTime& time);

  std::atomic<State> state{State::kOpening};
  std::mutex mutex;
  std::condition_variable wake;
  ToneQueue queue;        // under `mutex`
  bool stop = false;      // under `mutex`
  bool finished = false;  // under `mutex`

  // The stream's own, on the audio thread.
  int sounding_hz = 0;
  double phase = 0.0;
  std::int64_t silent_frames = 0;
};

void AlsaSpeaker::Shared::Run() {
  // A machine without alsa-lib has no sound card. (The configuration was
  // examined before the thread started.)
  const AlsaLibrary* alsa = Alsa();
  std::optional<OpenedDevice> device;
  if (alsa != nullptr) {
    alsa->set_error_handler(IgnoreAlsaError);
    device = OpenDefaultDevice(*alsa);
  }
  if (device) {
    const std::int64_t lead_ns = device->lead_frames * kNsPerSecond / kSampleRateHz;
    {
      const std::lock_guard lock(mutex);
      queue.SetDelayNs(std::max(kToneDelayNs, lead_ns + kLateAllowanceNs));
    }
    state.store(State::kOpen);
    Ending ending = Ending::kIdle;
    while (ending == Ending::kIdle && WaitForTone()) {
      ending = Play(*device);
      if (ending != Ending::kGone) alsa->drain(device->pcm);
    }
    if (ending == Ending::kGone) state.store(State::kGone);
    alsa->close(device->pcm);
  } else {
    state.store(State::kNoDevice);
  }
  if (alsa != nullptr) alsa->free_global_config();
  {
    const std::lock_guard lock(mutex);
    finished = true;
    queue.Clear();
  }
  wake.notify_all();
}

bool AlsaSpeaker::Shared::WaitForTone() {
  std::unique_lock lock(mutex);
  for (;;) {
    // Silence while the stream is idle changes nothing.
    while (!queue.Empty() && PlayedHz(queue.Front().frequency_hz) == 0.0) {
      sounding_hz = queue.Pop().frequency_hz;
    }
    if (!queue.Empty()) return true;
    if (stop) return false;
    wake.wait(lock);
  }
}

void AlsaSpeaker::Shared::Render(std::span<std::int16_t> chunk, std::int64_t from,
                                 const StreamTime& time) {
  const auto end = from + static_cast<std::int64_t>(chunk.size());
  for (std::int64_t frame = from; frame < end;) {
    const ToneSpan span = NextSpan(queue, sounding_hz, time, frame, end);
    sounding_hz = span.frequency_hz;
    const double hz = PlayedHz(span.frequency_hz);
    phase = FillSquareWave(chunk.subspan(static_cast<std::size_t>(frame - from),
                                         static_cast<std::size_t>(span.frames)),
                           hz, kSampleRateHz, phase, kAmplitude);
    silent_frames = hz > 0.0 ? 0 : silent_frames + span.frames;
    frame += span.frames;
  }
}

// Streams from a prepared device, the first queued change on frame 0,
// until told to stop and the queue is played, or until a second of silence
// (the caller drains), or until the device is gone.
//
// Frame n is heard at time.StartNs(n), and is written one lead (the
// device's buffer) before that, never earlier: some outputs (a file, the
// null device) take samples as fast as they come, so the monotonic clock
// sets the pace; on a device that plays, a stream that starts late plays
// late by as much, and every tone keeps its length all the same. Once
// stopping, the rest of the queue is written at once: nothing new can come.
AlsaSpeaker::Shared::Ending AlsaSpeaker::Shared::Play(const OpenedDevice& device) {
  Stream stream{device.lead_frames};
  {
    const std::lock_guard lock(mutex);
    stream.time.origin_ns = queue.FrontHeardNs();
  }
  phase = 0.0;
  silent_frames = 0;
  RecoveryCount recoveries;
  bool starting = true;
  for (;;) {
    if (starting && !IsPrepared(device)) return Ending::kGone;
    starting = false;
    if (const std::optional<Ending> ending = AwaitChunk(stream)) return *ending;
    const std::span<const std::int16_t> chunk = stream.Chunk();
    switch (WriteFrames(device, chunk.data(), chunk.size())) {
      case WriteResult::kWritten:
        stream.written += stream.pace.chunk;
        stream.chunk_ready = false;
        break;
      case WriteResult::kRecovered: {
        const std::int64_t now = MonotonicNowNs();
        if (!recoveries.Allow(now)) return Ending::kGone;
        // The stream starts again from empty, and the chunk with it: the
        // changes keep their instants, the silence of the underrun is lost.
        stream.time.Align(stream.written - stream.pace.lead, now);
        starting = true;
        break;
      }
      case WriteResult::kGone:
        return Ending::kGone;
    }
  }
}

std::optional<AlsaSpeaker::Shared::Ending> AlsaSpeaker::Shared::AwaitChunk(Stream& stream) {
  std::unique_lock lock(mutex);
  for (;;) {
    if (!stream.chunk_ready) {
      if (stop && queue.Empty()) return Ending::kStopped;
      if (queue.Empty() && silent_frames >= kIdleAfterFrames) return Ending::kIdle;
    }
    const std::int64_t now = MonotonicNowNs();
    const StreamPace& pace = stream.pace;
    if (pace.lead + stream.time.FrameAt(now) - stream.written > kMaxLagFrames) {
      stream.time.Align(stream.written - pace.lead, now);
    }
    const std::int64_t wait_ns = pace.NsUntilDue(stream.time, stream.written, now);
    if (stop || wait_ns == 0) break;
    wake.wait_for(lock, std::chrono::nanoseconds(wait_ns), [this] { return stop; });
  }
  if (!stream.chunk_ready) {
    Render(stream.Chunk(), stream.written, stream.time);
    stream.chunk_ready = true;
  }
  return std::nullopt;
}

AlsaSpeaker::AlsaSpeaker() : shared_(std::make_shared<Shared>()) {
  // A configuration alsa-lib would read without end is no sound card, and
  // one that defines no device has none to open: no library, no thread.
  if (ExamineAlsaConfig(AlsaHomeFolder) != AlsaConfig::kReadable) {
    shared_->state.store(State::kNoDevice);
    const std::lock_guard lock(shared_->mutex);
    shared_->finished = true;
    return;
  }
  thread_ = QuietThread([shared = shared_] { shared->Run(); });
  if (!thread_.joinable()) {
    shared_->state.store(State::kNoDevice);
    const std::lock_guard lock(shared_->mutex);
    shared_->finished = true;
  }
}

AlsaSpeaker::~AlsaSpeaker() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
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

void AlsaSpeaker::ToneOn(int frequency_hz, std::int64_t at_ns) {
  {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->finished) return;
    shared_->queue.Add({frequency_hz, at_ns}, MonotonicNowNs());
  }
  shared_->wake.notify_all();
}

void AlsaSpeaker::ToneOff(std::int64_t at_ns) {
  ToneOn(0, at_ns);
}

AlsaSpeaker::State AlsaSpeaker::CurrentState() const {
  return shared_->state.load();
}

}  // namespace platform::sound
