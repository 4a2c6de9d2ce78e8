#include "platform/terminal/lock_keys.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/device.h"

namespace platform::terminal {

LockSource ChooseLockSource(const LockSourceOffer& offer) {
  if (offer.kitty_keys) return LockSource::kKittyKeys;
  if (offer.virtual_console) return LockSource::kVirtualConsole;
  if (offer.ssh_session) return LockSource::kNone;
  if (offer.x11_display) return LockSource::kX11;
  if (offer.keyboard_leds) return LockSource::kKeyboardLeds;
  return LockSource::kNone;
}

// libX11, loaded at run time so that the program does not depend on it. The
// few entry points are declared here by their documented signatures.
struct LockKeyReader::X11 {
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using InternAtom = unsigned long (*)(void*, const char*, int);
  using GetNamedIndicator = int (*)(void*, unsigned long, int*, int*, void*, int*);

  void* library = nullptr;
  void* display = nullptr;
  CloseDisplay close_display = nullptr;
  GetNamedIndicator get_named_indicator = nullptr;
  unsigned long caps_atom = 0;
  unsigned long num_atom = 0;

  static std::unique_ptr<X11> Connect() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    auto x11 = std::make_unique<X11>();
    x11->library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11->library == nullptr) return nullptr;
    const auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11->library, "XOpenDisplay"));
    const auto intern_atom = reinterpret_cast<InternAtom>(dlsym(x11->library, "XInternAtom"));
    x11->close_display = reinterpret_cast<CloseDisplay>(dlsym(x11->library, "XCloseDisplay"));
    x11->get_named_indicator =
        reinterpret_cast<GetNamedIndicator>(dlsym(x11->library, "XkbGetNamedIndicator"));
    if (open_display == nullptr || intern_atom == nullptr || x11->close_display == nullptr ||
        x11->get_named_indicator == nullptr) {
      return nullptr;
    }
    x11->display = open_display(name);
    if (x11->display == nullptr) return nullptr;
    x11->caps_atom = intern_atom(x11->display, "Caps Lock", 0);
    x11->num_atom = intern_atom(x11->display, "Num Lock", 0);
    int state = 0;
    if (!x11->get_named_indicator(x11->display, x11->caps_atom, nullptr, &state, nullptr,
                                  nullptr)) {
      return nullptr;
    }
    return x11;
  }

  bool Indicator(unsigned long atom) const {
    int state = 0;
    return get_named_indicator(display, atom, nullptr, &state, nullptr, nullptr) != 0 && state != 0;
  }

  ~X11() {
    if (display != nullptr) close_display(display);
    if (library != nullptr) dlclose(library);
  }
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

LockKeyReader::LockKeyReader(int tty_fd) : tty_fd_(tty_fd) {}

LockKeyReader::~LockKeyReader() = default;

void LockKeyReader::ProbeSystemSources(bool ssh_session) {
  offer_.ssh_session = ssh_session;
  std::uint8_t ignored = 0;
  offer_.virtual_console = ReadVirtualConsole(ignored);
  if (!offer_.virtual_console && !ssh_session) {
    x11_ = X11::Connect();
    offer_.x11_display = x11_ != nullptr;
    if (!offer_.x11_display) {
      caps_led_files_ = Glob("/sys/class/leds/*::capslock/brightness");
      num_led_files_ = Glob("/sys/class/leds/*::numlock/brightness");
      offer_.keyboard_leds = !caps_led_files_.empty() || !num_led_files_.empty();
    }
  }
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
      return static_cast<std::uint8_t>((x11_->Indicator(x11_->caps_atom) ? kCapsLockBit : 0) |
                                       (x11_->Indicator(x11_->num_atom) ? kNumLockBit : 0));
    case LockSource::kKeyboardLeds:
      return ReadLeds();
    case LockSource::kNone:
      break;
  }
  return 0;
}

}  // namespace platform::terminal
