// SPDX-License-Identifier: MIT
#include "platform/terminal/lock_keys.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/device.h"
#include "platform/quiet_thread.h"

namespace platform::terminal {

LockSource ChooseLockSource(const LockSourceOffer& offer) {
  if (offer.kitty_keys) return LockSource::kKittyKeys;
  if (offer.virtual_console) return LockSource::kVirtualConsole;
  if (offer.ssh_session) return LockSource::kNone;
  if (offer.x11_display) return LockSource::kX11;
  if (offer.keyboard_leds) return LockSource::kKeyboardLeds;
  return LockSource::kNone;
}

// The X server followed on a thread of its own. The thread owns its sources
// and shares only this small state with the reader, so that the reader may
// go on, or end, while the thread is still inside a source.
class LockKeyReader::Follower {
 public:
  // Starts the thread, which connects `first` at once and makes a new
  // source with `make` for each later try; nullptr when no thread could be
  // started.
  static std::unique_ptr<Follower> Start(std::unique_ptr<IndicatorSource> first, SourceMaker make,
                                         LockKeyRetry retry) {
    auto shared = std::make_shared<Shared>();
    const bool started =
        StartQuietThread([shared, first = std::move(first), make = std::move(make),
                          retry]() mutable { Follow(*shared, std::move(first), make, retry); });
    if (!started) return nullptr;
    return std::unique_ptr<Follower>(new Follower(std::move(shared)));
  }
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;
  // Tells the thread to end when it next looks; never waits for it.
  ~Follower() {
    const std::lock_guard lock(shared_->mutex);
    shared_->left = true;
    shared_->changed.notify_all();
  }

  // The last state the server gave; nullopt before its first answer.
  std::optional<std::uint8_t> Latest() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->latest;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // Both under `mutex`.
    std::optional<std::uint8_t> latest;
    bool left = false;
  };

  explicit Follower(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  static bool Left(Shared& shared) {
    const std::lock_guard lock(shared.mutex);
    return shared.left;
  }

  // Publishes each reading of one connection until it is lost; false when
  // the reader has left.
  static bool FollowConnection(Shared& shared, IndicatorSource& source) {
    while (const std::optional<std::uint8_t> reading = source.Read()) {
      {
        const std::lock_guard lock(shared.mutex);
        if (shared.left) return false;
        shared.latest = reading;
      }
      if (!source.WaitForChange()) break;
    }
    return true;
  }

  // The thread: a connection, followed until it is lost, then after a
  // pause the next, until the reader has left. Each source is destroyed
  // here, on this thread.
  static void Follow(Shared& shared, std::unique_ptr<IndicatorSource> source,
                     const SourceMaker& make, LockKeyRetry retry) {
    std::chrono::milliseconds pause = retry.first;
    while (source) {
      const auto connected_at = std::chrono::steady_clock::now();
      if (source->Connect()) {
        if (!FollowConnection(shared, *source)) return;
        // Only a connection that lasted starts the pauses afresh: one that
        // drops at once each time (a helper that breaks off after its
        // first reading) is tried less and less often, not ten times a
        // second.
        if (std::chrono::steady_clock::now() - connected_at >= retry.longest) pause = retry.first;
      }
      source.reset();
      std::unique_lock lock(shared.mutex);
      if (shared.changed.wait_for(lock, pause, [&shared] { return shared.left; })) return;
      lock.unlock();
      pause = std::min(pause * 2, retry.longest);
      source = make ? make() : nullptr;
    }
  }

  std::shared_ptr<Shared> shared_;
};

namespace {

std::vector<std::string> Glob(const char* pattern) {
  std::vector<std::string> paths;
  glob_t found{};
  if (glob(pattern, 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  }
  globfree(&found);
  return paths;
}

bool AnyLedOn(const std::vector<std::string>& files) {
  for (const std::string& path : files) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char value = '0';
    const ssize_t got = read(fd, &value, 1);
    close(fd);
    if (got == 1 && value != '0') return true;
  }
  return false;
}

}  // namespace

LockKeyReader::LockKeyReader(int tty_fd, SourceMaker x11, LockKeyRetry retry)
    : tty_fd_(tty_fd), make_x11_(std::move(x11)), retry_(retry) {}

LockKeyReader::~LockKeyReader() = default;

void LockKeyReader::ProbeSystemSources(bool ssh_session) {
  offer_.ssh_session = ssh_session;
  std::uint8_t ignored = 0;
  offer_.virtual_console = ReadVirtualConsole(ignored);
  if (!offer_.virtual_console && !ssh_session) {
    // The LEDs stand in until the X server answers, and where there is none.
    FindLeds();
    if (std::unique_ptr<IndicatorSource> source = make_x11_ ? make_x11_() : nullptr) {
      x11_ = Follower::Start(std::move(source), make_x11_, retry_);
      offer_.x11_display = x11_ != nullptr;
    }
  }
  source_ = ChooseLockSource(offer_);
}

void LockKeyReader::FindLeds() {
  caps_led_files_ = Glob("/sys/class/leds/*::capslock/brightness");
  num_led_files_ = Glob("/sys/class/leds/*::numlock/brightness");
  offer_.keyboard_leds = !caps_led_files_.empty() || !num_led_files_.empty();
}

void LockKeyReader::UseKittyKeys() {
  offer_.kitty_keys = true;
  source_ = ChooseLockSource(offer_);
}

void LockKeyReader::SetFromKeys(bool caps_lock, bool num_lock) {
  kitty_status_ =
      static_cast<std::uint8_t>((caps_lock ? kCapsLockBit : 0) | (num_lock ? kNumLockBit : 0));
}

bool LockKeyReader::ReadVirtualConsole(std::uint8_t& status) const {
  char flags = 0;
  if (ioctl(tty_fd_, KDGKBLED, &flags) != 0) return false;
  status = static_cast<std::uint8_t>(((flags & K_CAPSLOCK) ? kCapsLockBit : 0) |
                                     ((flags & K_NUMLOCK) ? kNumLockBit : 0));
  return true;
}

std::uint8_t LockKeyReader::ReadLeds() const {
  return static_cast<std::uint8_t>((AnyLedOn(caps_led_files_) ? kCapsLockBit : 0) |
                                   (AnyLedOn(num_led_files_) ? kNumLockBit : 0));
}

std::uint8_t LockKeyReader::StatusByte() {
  switch (source_) {
    case LockSource::kKittyKeys:
      return kitty_status_;
    case LockSource::kVirtualConsole: {
      std::uint8_t status = 0;
      return ReadVirtualConsole(status) ? status : 0;
    }
    case LockSource::kX11:
      if (const std::optional<std::uint8_t> status = x11_->Latest()) return *status;
      return ReadLeds();
    case LockSource::kKeyboardLeds:
      return ReadLeds();
    case LockSource::kNone:
      break;
  }
  return 0;
}

}  // namespace platform::terminal
