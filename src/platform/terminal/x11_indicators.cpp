// SPDX-License-Identifier: MIT
#include "platform/terminal/x11_indicators.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <utility>

#include "platform/device.h"

namespace platform::terminal {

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

}  // namespace platform::terminal
