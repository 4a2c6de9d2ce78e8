// SPDX-License-Identifier: MIT
// Test support for the Linux console test: a QEMU machine booted from a
// kernel and an initramfs (tests/vt/init), with a shell on its first serial
// port, its monitor for keys and for quitting, and its PC speaker recorded
// into a WAV file. Every wait has a deadline; a machine that does not come
// up is an error, never a hang.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt_test {

struct MachineFiles {
  std::string kernel;
  std::string initramfs;
  std::string speaker_wav;  // where the PC speaker is recorded
  std::string kernel_log;   // the kernel's console (the second serial port)
};

class Machine {
 public:
  // Boots the machine and waits (at most `boot_timeout_ms`) for its shell.
  // Nothing, with `error` set, when it does not come up.
  static std::optional<Machine> Boot(const MachineFiles& files, int boot_timeout_ms,
                                     std::string& error);
  Machine(Machine&& other) noexcept;
  Machine& operator=(Machine&&) = delete;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  // Runs one shell command line and returns what it printed; nothing when
  // it did not finish within `timeout_ms`.
  std::optional<std::string> Run(const std::string& command, int timeout_ms = 10000);
  // A monitor command (sendkey, quit ...); false when the monitor did not
  // answer in time.
  bool Monitor(const std::string& command, int timeout_ms = 5000);
  // The monitor's quit, so that the WAV file is finished; the machine is
  // killed if it does not end within a few seconds.
  void Quit();

  // The bytes of /dev/vcsaN: rows, columns, cursor column and row (from 0),
  // then each cell's character and attribute.
  std::optional<std::vector<std::uint8_t>> ReadVcsa(int console);
  // The characters of /dev/vcsuN, one a cell, row by row: each as it was
  // written, once the console has been asked for them (tests/vt/init does
  // at boot).
  std::optional<std::vector<char32_t>> ReadVcsu(int console);
  // The bytes of the machine's file at `path` from `offset` on.
  std::optional<std::string> ReadFileFrom(const std::string& path, std::size_t offset);

 private:
  Machine() = default;
  bool ReadUntil(int fd, const std::string& marker, std::string& seen, int timeout_ms);

  pid_t pid_ = -1;
  int serial_fd_ = -1;
  int monitor_fd_ = -1;
  std::string socket_folder_;
  std::string serial_seen_;
};

}  // namespace vt_test
