#include "platform/terminal/lock_keys.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
// be inside it when the run ends. The few entry points are declared here by
// their documented signatures. Everything here runs on the source's own
// thread.
class X11Source final : public IndicatorSource {
 public:
  explicit X11Source(std::string display_name) : display_name_(std::move(display_name)) {}
  X11Source(const X11Source&) = delete;
  X11Source& operator=(const X11Source&) = delete;
  ~X11Source() override {
    // A connection that failed is not touched again; it ends with the run.
    if (display_ != nullptr && !broken_) close_display_(display_);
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
    if (open_display == nullptr || intern_atom == nullptr || set_error_handler == nullptr ||
        set_io_error_handler == nullptr || close_display_ == nullptr ||
        get_named_indicator_ == nullptr) {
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
  // and the reader gives the server up at its deadline. Every signal is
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
  unsigned long caps_atom_ = 0;
  unsigned long num_atom_ = 0;
};

}  // namespace

std::unique_ptr<IndicatorSource> X11Indicators() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return nullptr;
  return std::make_unique<X11Source>(name);
}

// A source asked on a thread of its own. The thread owns the source and
// shares only this small state with the reader, so a reader that stops
// waiting may go on, or end, while the thread is still inside the source.
class LockKeyReader::Asked {
 public:
  // Starts the thread, which connects at once; nullptr when no thread could
  // be started.
  static std::unique_ptr<Asked> Start(std::unique_ptr<IndicatorSource> source) {
    auto shared = std::make_shared<Shared>();
    const bool started = StartQuietThread(
        [shared, source = std::move(source)]() mutable { Serve(*shared, std::move(source)); });
    if (!started) return nullptr;
    return std::unique_ptr<Asked>(new Asked(std::move(shared)));
  }
  Asked(const Asked&) = delete;
  Asked& operator=(const Asked&) = delete;
  // Tells the thread to end when it next looks; never waits for it.
  ~Asked() {
    const std::lock_guard lock(shared_->mutex);
    shared_->left = true;
    shared_->changed.notify_all();
  }

  // Whether the source connected before `deadline`.
  bool WaitConnected(std::chrono::milliseconds deadline) {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, deadline, [this] { return shared_->connected.has_value(); });
    return shared_->connected.value_or(false);
  }

  // A fresh reading; nullopt when it failed or did not come before
  // `deadline`.
  std::optional<std::uint8_t> Read(std::chrono::milliseconds deadline) {
    std::unique_lock lock(shared_->mutex);
    const std::uint64_t question = ++shared_->asked;
    shared_->changed.notify_all();
    if (!shared_->changed.wait_for(lock, deadline, [&] { return shared_->answered >= question; })) {
      return std::nullopt;
    }
    return shared_->reading;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // All under `mutex`.
    std::optional<bool> connected;
    std::uint64_t asked = 0;
    std::uint64_t answered = 0;
    std::optional<std::uint8_t> reading;
    bool left = false;
  };

  explicit Asked(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  // The thread: connects, then answers each question until the reader has
  // left. The source is destroyed here, on this thread, after the lock is
  // given back.
  static void Serve(Shared& shared, std::unique_ptr<IndicatorSource> source) {
    const bool connected = source->Connect();
    std::unique_lock lock(shared.mutex);
    shared.connected = connected;
    shared.changed.notify_all();
    while (connected) {
      shared.changed.wait(lock, [&] { return shared.left || shared.asked > shared.answered; });
      if (shared.left) break;
      const std::uint64_t question = shared.asked;
      lock.unlock();
      const std::optional<std::uint8_t> reading = source->Read();
      lock.lock();
      shared.reading = reading;
      shared.answered = question;
      shared.changed.notify_all();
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

LockKeyReader::LockKeyReader(int tty_fd, SourceMaker x11, LockKeyDeadlines deadlines)
    : tty_fd_(tty_fd), make_x11_(std::move(x11)), deadlines_(deadlines) {}

LockKeyReader::~LockKeyReader() = default;

void LockKeyReader::ProbeSystemSources(bool ssh_session) {
  offer_.ssh_session = ssh_session;
  std::uint8_t ignored = 0;
  offer_.virtual_console = ReadVirtualConsole(ignored);
  if (!offer_.virtual_console && !ssh_session) {
    if (std::unique_ptr<IndicatorSource> source = make_x11_ ? make_x11_() : nullptr) {
      x11_ = Asked::Start(std::move(source));
      offer_.x11_display = x11_ != nullptr && x11_->WaitConnected(deadlines_.connect);
      if (!offer_.x11_display) x11_.reset();
    }
    if (!offer_.x11_display) FindLeds();
  }
  source_ = ChooseLockSource(offer_);
}

void LockKeyReader::FindLeds() {
  caps_led_files_ = Glob("/sys/class/leds/*::capslock/brightness");
  num_led_files_ = Glob("/sys/class/leds/*::numlock/brightness");
  offer_.keyboard_leds = !caps_led_files_.empty() || !num_led_files_.empty();
}

void LockKeyReader::GiveUpX11() {
  x11_.reset();
  offer_.x11_display = false;
  FindLeds();
  source_ = ChooseLockSource(offer_);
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
      if (const std::optional<std::uint8_t> status = x11_->Read(deadlines_.reading)) {
        return *status;
      }
      GiveUpX11();
      return StatusByte();
    case LockSource::kKeyboardLeds:
      return ReadLeds();
    case LockSource::kNone:
      break;
  }
  return 0;
}

}  // namespace platform::terminal
