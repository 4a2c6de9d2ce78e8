// SPDX-License-Identifier: MIT
#include "vt/qemu_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace vt_test {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kShellReady = "vt-shell-ready";
const char* const kMonitorPrompt = "(qemu) ";
const char* const kCommandEnd = "__vt_command_end__";

// Under software emulation the guest's UART driver here moves bytes only
// when the port interrupts: bytes below the receive FIFO's trigger level
// wait for more to come, and so does output. Blank lines, which the shell
// takes for empty commands, keep it moving: enough after each command to
// pass the trigger level, and more while its answer is awaited.
const std::string kFifoPush(16, '\n');
constexpr int kPushEveryMs = 100;

int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The machine's hardware accelerator only where the processor has one:
// /dev/kvm may open on a processor without vmx or svm, and then the kernel
// hangs in its decompressor.
bool ProcessorVirtualises() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream flags(line);
    std::string flag;
    while (flags >> flag) {
      if (flag == "vmx" || flag == "svm") return true;
    }
  }
  return false;
}

// Connects to QEMU's socket at `path` once QEMU has made it; -1 at the
// deadline or when QEMU has ended (and then `qemu` is reaped and -1).
int ConnectUnix(const std::string& path, pid_t& qemu, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  while (Clock::now() < deadline) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
    close(fd);
    if (qemu < 0) return -1;
    if (waitpid(qemu, nullptr, WNOHANG) == qemu) {
      qemu = -1;
      return -1;
    }
    usleep(20'000);
  }
  return -1;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<Machine> Machine::Boot(const MachineFiles& files, int boot_timeout_ms,
                                     std::string& error) {
  Machine machine;
  // Socket paths must be short; the build folder's may not be.
  char folder[] = "/tmp/quorlane-vt-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    error = "no temporary folder for the sockets";
    return std::nullopt;
  }
  machine.socket_folder_ = folder;
  const std::string serial = machine.socket_folder_ + "/serial";
  const std::string monitor = machine.socket_folder_ + "/monitor";
  std::vector<std::string> argv = {
      "qemu-system-x86_64",
      "-machine",
      ProcessorVirtualises() ? "pc,accel=kvm:tcg" : "pc,accel=tcg",
      "-m",
      "256",
      "-display",
      "none",
      "-vga",
      "std",
      "-no-reboot",
      "-kernel",
      files.kernel,
      "-initrd",
      files.initramfs,
      "-append",
      "console=ttyS1 quiet panic=-1",
      "-chardev",
      "socket,id=shell,path=" + serial + ",server=on,wait=off",
      "-serial",
      "chardev:shell",
      "-serial",
      "file:" + files.kernel_log,
      "-monitor",
      "unix:" + monitor + ",server=on,wait=off",
      "-audiodev",
      "wav,id=speaker,path=" + files.speaker_wav,
      "-machine",
      "pcspk-audiodev=speaker",
  };
  const pid_t test = getpid();
  machine.pid_ = fork();
  if (machine.pid_ == 0) {
    // The machine goes with the test, however the test ends (a time-out,
    // a signal), never left running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(1);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (machine.pid_ < 0) {
    error = "cannot start QEMU";
    return std::nullopt;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(boot_timeout_ms);
  machine.serial_fd_ = ConnectUnix(serial, machine.pid_, deadline);
  machine.monitor_fd_ = ConnectUnix(monitor, machine.pid_, deadline);
  if (machine.serial_fd_ < 0 || machine.monitor_fd_ < 0) {
    error = "QEMU ended or did not open its sockets (is qemu-system-x86 installed? the kernel " +
            files.kernel + " there?)";
    return std::nullopt;
  }
  std::string seen;
  if (!machine.ReadUntil(machine.monitor_fd_, kMonitorPrompt, seen, MsLeft(deadline))) {
    error = "QEMU's monitor did not answer";
    return std::nullopt;
  }
  if (!machine.ReadUntil(machine.serial_fd_, kShellReady, machine.serial_seen_, MsLeft(deadline))) {
    error = "the machine did not come up within " + std::to_string(boot_timeout_ms) +
            " ms (its kernel's messages: " + files.kernel_log + ")";
    return std::nullopt;
  }
  machine.serial_seen_.clear();
  return machine;
}

Machine::Machine(Machine&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      serial_fd_(std::exchange(other.serial_fd_, -1)),
      monitor_fd_(std::exchange(other.monitor_fd_, -1)),
      socket_folder_(std::move(other.socket_folder_)),
      serial_seen_(std::move(other.serial_seen_)) {
  other.socket_folder_.clear();
}

Machine::~Machine() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (serial_fd_ >= 0) close(serial_fd_);
  if (monitor_fd_ >= 0) close(monitor_fd_);
  if (!socket_folder_.empty()) {
    unlink((socket_folder_ + "/serial").c_str());
    unlink((socket_folder_ + "/monitor").c_str());
    rmdir(socket_folder_.c_str());
  }
}

bool Machine::ReadUntil(int fd, const std::string& marker, std::string& seen, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (seen.find(marker) == std::string::npos) {
    pollfd in{fd, POLLIN, 0};
    const bool serial = fd == serial_fd_;
    const int ready =
        poll(&in, 1, serial ? std::min(kPushEveryMs, MsLeft(deadline)) : MsLeft(deadline));
    if (ready < 0 || (ready == 0 && MsLeft(deadline) == 0)) return false;
    if (ready == 0) {
      if (serial && !WriteAll(fd, kFifoPush)) return false;
      continue;
    }
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> Machine::Run(const std::string& command, int timeout_ms) {
  // The command in braces, so that one ending in & still ends the line.
  if (!WriteAll(serial_fd_, "{ " + command + "\n}; echo " + kCommandEnd + "\n" + kFifoPush)) {
    return std::nullopt;
  }
  if (!ReadUntil(serial_fd_, std::string(kCommandEnd) + "\n", serial_seen_, timeout_ms)) {
    return std::nullopt;
  }
  const std::size_t end = serial_seen_.find(kCommandEnd);
  std::string output = serial_seen_.substr(0, end);
  serial_seen_.erase(0, end + std::strlen(kCommandEnd) + 1);
  return output;
}

bool Machine::Monitor(const std::string& command, int timeout_ms) {
  if (!WriteAll(monitor_fd_, command + "\n")) return false;
  std::string seen;
  // The monitor echoes the line, then answers with its prompt again.
  return ReadUntil(monitor_fd_, std::string("\r\n") + kMonitorPrompt, seen, timeout_ms);
}

void Machine::Quit() {
  if (pid_ <= 0) return;
  WriteAll(monitor_fd_, "quit\n");
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(20'000);
  }
}

namespace {

// The numbers of od's hexadecimal dump.
template <typename Number>
std::vector<Number> HexNumbers(const std::string& text) {
  std::vector<Number> numbers;
  std::istringstream in(text);
  std::string hex;
  while (in >> hex) numbers.push_back(static_cast<Number>(std::strtoul(hex.c_str(), nullptr, 16)));
  return numbers;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> Machine::ReadVcsa(int console) {
  const auto text = Run("od -An -v -tx1 /dev/vcsa" + std::to_string(console));
  if (!text) return std::nullopt;
  return HexNumbers<std::uint8_t>(*text);
}

std::optional<std::vector<char32_t>> Machine::ReadVcsu(int console) {
  // In the machine's own byte order, as od reads four bytes at a time.
  const auto text = Run("od -An -v -tx4 /dev/vcsu" + std::to_string(console));
  if (!text) return std::nullopt;
  return HexNumbers<char32_t>(*text);
}

std::optional<std::string> Machine::ReadFileFrom(const std::string& path, std::size_t offset) {
  const auto text =
      Run("tail -c +" + std::to_string(offset + 1) + " " + path + " | od -An -v -tx1");
  if (!text) return std::nullopt;
  const std::vector<std::uint8_t> bytes = HexNumbers<std::uint8_t>(*text);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace vt_test
