// SPDX-License-Identifier: MIT
// Test support: a program run in a pseudo-terminal of a given size, with its
// output collected, keys sent, signals delivered and its end awaited.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class PtyProcess {
 public:
  struct Exit {
    bool signaled = false;
    int code = -1;  // exit status, or the signal number when signaled
    // The peak resident memory of the largest of the process and every
    // process under it that was waited for (the kernel's maxrss).
    long peak_rss_kb = 0;
  };

  // Starts `argv` in a new pseudo-terminal of `columns` x `rows`, with the
  // environment variables in `env` set (an empty value unsets the variable)
  // and every signal at its default action, unblocked, as from a shell.
  // With `job_control`, the program runs in a process group of its own in
  // the foreground, under a parent in the same session, as a shell runs a
  // job: only then does a stop signal really stop it.
  PtyProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             int columns = 80, int rows = 25, bool job_control = false);
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;
  ~PtyProcess();

  // Collects output until it contains `text` after `from` (an offset into
  // Output()); false after `timeout_ms`.
  bool WaitForOutput(const std::string& text, std::size_t from = 0, int timeout_ms = 5000);
  const std::string& Output() const { return output_; }
  void Send(const std::string& bytes);
  // Sends `bytes` while collecting output, so that a program that echoes
  // while the terminal's input is full never blocks on both sides. Stops
  // early when the program ends; false when it took no byte for
  // `timeout_ms`.
  bool SendCollecting(const std::string& bytes, int timeout_ms = 5000);
  // Collects whatever output comes within `timeout_ms`.
  void Collect(int timeout_ms) { Drain(timeout_ms); }
  // The output collected so far, which is then forgotten (for long runs).
  std::string TakeOutput();
  // The bytes sent that the program has not read yet.
  std::optional<std::size_t> UnreadInput() const;
  void Signal(int signal_number);
  void Resize(int columns, int rows);
  // Waits for the program to end (or, with `stopped`, to stop).
  std::optional<Exit> Wait(int timeout_ms = 5000);
  // Waits for the program to end without reading its output, so that the
  // terminal stays as full as the program left it.
  std::optional<Exit> WaitUnread(int timeout_ms = 5000);
  // Waits until the program is stopped (job control only).
  bool WaitStopped(int timeout_ms = 5000);
  // Waits until the program sleeps in a write() to its standard output, or
  // in a poll() for room to write: the terminal takes no more. Reads no
  // output.
  bool WaitBlockedWriting(int timeout_ms = 5000);
  // Waits until the program's main thread sleeps in its ppoll() of the
  // terminal and its events: it is at rest, waiting for input or a timer.
  // Reads no output.
  bool WaitAtRest(int timeout_ms = 5000);
  // The terminal's settings as the program would find them now.
  std::optional<termios> Settings() const;
  // Closes the terminal's master side: the terminal goes away.
  void Hangup();
  // The program's own process (under job control, not its parent's).
  pid_t pid() const;

  // The settings a fresh pseudo-terminal starts with, as the program found
  // them before it changed anything.
  static std::optional<termios> FreshSettings();
  static bool SameSettings(const termios& a, const termios& b);

 private:
  void Drain(int timeout_ms);

  int master_fd_ = -1;
  pid_t pid_ = -1;
  mutable pid_t program_pid_ = -1;
  bool job_control_ = false;
  std::string slave_name_;
  std::string output_;
  bool reaped_ = false;
};

}  // namespace test_support
