// SPDX-License-Identifier: MIT
#include "platform/terminal/lock_keys.h"

#include <dlfcn.h>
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

namespace {

// The indicators of an X server through libX11, loaded at run time so that
// the program does not depend on it, and never unloaded: a thread may still
// be inside it when the run ends. Each connection is a source of its own. The few entry points are
// declared here by their documented signatures. Everything here runs on the source's own thread.
class X11Source final : public IndicatorSource {
 public:
  explicit X11Source(std::string display_name) : display_name_(std::move(display_name)) {}
  X11Source(const X11Source&) = delete;
  X11Source& operator=(const X11Source&) = delete;
  // A connection that libX11 reported lost is closed too: its IO error
  // exit handler (MarkBroken) leaves the display marked dead, and closing
  // it sends nothing. (Without that handler, libX11 1.6, the thread never
  // comes back from a lost connection to get here.)
  ~X11Source() override {
    if (display_ != nullptr) close_display_(display_);
  }

  bool Connect() override {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    const auto open_display = Resolve<OpenDisplay>(library, "XOpenDisplay");
    const auto intern_atom = Resolve<InternAtom>(library, "XInternAtom");
    const auto set_error_handler = Resolve<SetErrorHandler>(library, "XSetErrorHandler");
    const auto set_io_error_handler = Resolve<SetIoErrorHandler>(library, "XSetIOErrorHandler");
    // libX11 1.7 and later: without it, a lost connection ends in the IO
    // error handler, which must then never return.
    const auto set_io_error_exit_handler =
        Resolve<SetIoErrorExitHandler>(library, "XSetIOErrorExitHandler");
    close_display_ = Resolve<CloseDisplay>(library, "XCloseDisplay");
    get_named_indicator_ = Resolve<GetNamedIndicator>(library, "XkbGetNamedIndicator");
    const auto select_events = Resolve<SelectEvents>(library, "XkbSelectEvents");
    connection_number_ = Resolve<ConnectionNumber>(library, "XConnectionNumber");
    pending_ = Resolve<Pending>(library, "XPending");
    next_event_ = Resolve<NextEvent>(library, "XNextEvent");
    if (open_display == nullptr || intern_atom == nullptr || set_error_handler == nullptr ||
        set_io_error_handler == nullptr || close_display_ == nullptr ||
        get_named_indicator_ == nullptr || select_events == nullptr ||
        connection_number_ == nullptr || pending_ == nullptr || next_event_ == nullptr) {
      return false;
    }
    // libX11's own handlers print on the screen and end the program.
    set_error_handler(IgnoreError);
    set_io_error_handler(set_io_error_exit_handler != nullptr ? QuietIoError : ParkOnIoError);
    display_ = open_display(display_name_.c_str());
    if (display_ == nullptr) return false;
    if (set_io_error_exit_handler != nullptr) {
      set_io_error_exit_handler(display_, MarkBroken, this);
    }
    caps_atom_ = intern_atom(display_, "Caps Lock", 0);
    num_atom_ = intern_atom(display_, "Num Lock", 0);
    // The core keyboard's indicator changes come as events.
    select_events(display_, kXkbUseCoreKbd, kXkbIndicatorStateNotifyMask,
                  kXkbIndicatorStateNotifyMask);
    int state = 0;
    return get_named_indicator_(display_, caps_atom_, nullptr, &state, nullptr, nullptr) != 0 &&
           !broken_;
  }

  std::optional<std::uint8_t> Read() override {
    const auto status = static_cast<std::uint8_t>((Indicator(caps_atom_) ? kCapsLockBit : 0) |
                                                  (Indicator(num_atom_) ? kNumLockBit : 0));
    if (broken_) return std::nullopt;
    return status;
  }

  // An event from the server (the indicators changed), or the reading
  // interval for a server that sends none. Every event waiting is taken.
  bool WaitForChange() override {
    if (pending_(display_) == 0 && !broken_) {
      pollfd connection{connection_number_(display_), POLLIN, 0};
      poll(&connection, 1, kReadingIntervalMs);
    }
    while (!broken_ && pending_(display_) > 0) next_event_(display_, event_.data());
    return !broken_;
  }

 private:
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using InternAtom = unsigned long (*)(void*, const char*, int);
  using GetNamedIndicator = int (*)(void*, unsigned long, int*, int*, void*, int*);
  using ErrorHandler = int (*)(void*, void*);
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  using IoErrorExitHandler = void (*)(void*, void*);
  using SetIoErrorExitHandler = void (*)(void*, IoErrorExitHandler, void*);
  using SelectEvents = int (*)(void*, unsigned int, unsigned long, unsigned long);
  using ConnectionNumber = int (*)(void*);
  using Pending = int (*)(void*);
  using NextEvent = int (*)(void*, void*);

  // From XKB.h: the core keyboard, and the indicator state's event.
  static constexpr unsigned int kXkbUseCoreKbd = 0x0100;
  static constexpr unsigned long kXkbIndicatorStateNotifyMask = 1UL << 4U;
  // For a server that sends no indicator events.
  static constexpr int kReadingIntervalMs = 1000;
  // XEvent is a union of 24 longs.
  static constexpr std::size_t kEventLongs = 24;

  template <typename Function>
  static Function Resolve(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
  }

  static int IgnoreError(void* /*display*/, void* /*event*/) { return 0; }
  static int QuietIoError(void* /*display*/) { return 0; }
  static void MarkBroken(void* /*display*/, void* source) {
    static_cast<X11Source*>(source)->broken_ = true;
  }
  // Returning would end the program; this thread sleeps instead, for good,
  // and the indicators stay as they were last read. Every signal is
  // held off here, so the pause never ends.
  [[noreturn]] static int ParkOnIoError(void* /*display*/) {
    for (;;) pause();
  }

  bool Indicator(unsigned long atom) const {
    int state = 0;
    return get_named_indicator_(display_, atom, nullptr, &state, nullptr, nullptr) != 0 &&
           state != 0;
  }

  std::string display_name_;
  void* display_ = nullptr;
  bool broken_ = false;
  CloseDisplay close_display_ = nullptr;
  GetNamedIndicator get_named_indicator_ = nullptr;
  ConnectionNumber connection_number_ = nullptr;
  Pending pending_ = nullptr;
  NextEvent next_event_ = nullptr;
  std::array<long, kEventLongs> event_{};
  unsigned long caps_atom_ = 0;
  unsigned long num_atom_ = 0;
};

}  // namespace

std::unique_ptr<IndicatorSource> X11Indicators() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  return std::make_unique<X11Source>(name);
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
      if (source->Connect()) {
        if (!FollowConnection(shared, *source)) return;
        pause = retry.first;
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
