// SPDX-License-Identifier: MIT
#include "platform/printer/port_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace platform::printer {

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait inside a write, so that the deadline is looked at
// often enough.
constexpr std::chrono::milliseconds kRetryWait{10};

}  // namespace

std::optional<int> ReadLpStatus(int fd) {
  int raw = 0;
  if (ioctl(fd, LPGETSTATUS, &raw) != 0) return std::nullopt;
  return raw;
}

std::unique_ptr<PortPrinter> PortPrinter::Open(const std::string& path, PortKind kind,
                                               PortStatusQuery query,
                                               std::chrono::milliseconds write_deadline) {
  // O_NOCTTY: a port that turns out to be a terminal must not become the
  // program's controlling terminal.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  // A printer in error fails the write at once rather than being retried by
  // the driver. Stand-ins for a port do not know the request; that is fine.
  ioctl(fd, LPABORT, 1);
  return std::unique_ptr<PortPrinter>(new PortPrinter(fd, kind, std::move(query), write_deadline));
}

PortPrinter::PortPrinter(int fd, PortKind kind, PortStatusQuery query,
                         std::chrono::milliseconds write_deadline)
    : fd_(fd), kind_(kind), query_(std::move(query)), write_deadline_(write_deadline) {}

PortPrinter::~PortPrinter() {
  close(fd_);
}

std::uint8_t PortPrinter::Status() {
  const std::optional<int> raw = query_ ? query_(fd_) : std::nullopt;
  return raw ? PortStatus(kind_, *raw) : kPrinterIoError;
}

std::uint8_t PortPrinter::PrintCharacter(std::uint8_t character) {
  const char byte = static_cast<char>(character);
  const std::uint8_t failure = Write(std::string_view(&byte, 1));
  return static_cast<std::uint8_t>(Status() | failure);
}

bool PortPrinter::SendText(std::string_view bytes) {
  return Write(bytes) == 0;
}

std::uint8_t PortPrinter::Write(std::string_view bytes) {
  std::size_t written = 0;
  Clock::time_point last_progress = Clock::now();
  // The lp driver has no poll of its own, so poll may call a port writable
  // that still refuses: after such an answer the next wait is a plain sleep,
  // so that the retries never spin.
  bool poll_said_ready = false;
  while (written < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      last_progress = Clock::now();
      poll_said_ready = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return errno == ENOSPC ? kPrinterOutOfPaper : kPrinterIoError;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        last_progress + write_deadline_ - Clock::now());
    if (left.count() <= 0) return kPrinterTimeOut;
    const std::chrono::milliseconds wait =
        std::clamp(left, std::chrono::milliseconds{1}, kRetryWait);
    if (poll_said_ready) {
      std::this_thread::sleep_for(wait);
      poll_said_ready = false;
    } else {
      pollfd port{fd_, POLLOUT, 0};
      poll_said_ready = poll(&port, 1, static_cast<int>(wait.count())) > 0;
    }
  }
  return 0;
}

}  // namespace platform::printer
