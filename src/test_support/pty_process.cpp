// SPDX-License-Identifier: MIT
#include "test_support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test_support {

namespace {

// Deadlines are built on this monotonic clock, so setting the system's time neither shortens nor
// stretches a wait. Whole milliseconds, rounded down: 12 s and 345'678'901 ns give 12345.
std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

namespace {

// Runs `program` as a foreground job: its own process group, with this
// process (the session leader) waiting as its parent; ends as it ended.
[[noreturn]] void RunAsJob(char** args) {
  const pid_t job = fork();
  if (job == 0) {
    // Parent and child both make this call, so the group exists before either hands it the
    // terminal, whichever runs first.
    setpgid(0, 0);
    // A background group that calls tcsetpgrp() gets SIGTTOU, which would stop it. The default
    // must come back before execv(), since an ignored signal stays ignored in the new program.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    execv(args[0], args);
    // _exit() leaves the stdio buffers and exit handlers copied from the test process alone; 127
    // is the shell's status for a command that could not be run.
    _exit(127);
  }
  setpgid(job, job);
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(STDIN_FILENO, job);
  int status = 0;
  // Without WUNTRACED a stopped job does not end this wait, so the leader stays while the job is
  // stopped and continued.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  // The leader dies of the job's own signal, so that Wait() reports it as if there were no parent
  // between: a job ended by SIGTERM gives {true, 15}.
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

// The child never returns from here: it becomes the program or, with job control, the leader in
// RunAsJob(). The parent keeps the master side, and pid_ is the process that forkpty() started, so
// under job control the leader's and not the program's.
PtyProcess::PtyProcess(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env, int columns, int rows,
                       bool job_control)
    : job_control_(job_control) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  char name[256] = {};
  // The pointers refer to the strings in `argv`, and the list ends with the null that execv()
  // needs. execv() does not search PATH, so argv[0] has to be a path.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_ = forkpty(&master_fd_, name, nullptr, &size);
  if (pid_ == 0) {
    // Whatever the test runner was started with (nohup, a background job).
    for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
    // The signal mask survives execv() as ignored signals do, so it is emptied too.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const auto& [key, value] : env) {
      if (value.empty()) {
        unsetenv(key.c_str());
      } else {
        setenv(key.c_str(), value.c_str(), 1);
      }
    }
    if (job_control) RunAsJob(args.data());
    execv(args[0], args.data());
    _exit(127);
  }
  slave_name_ = name;
  // Drain() reads until nothing is left; on a blocking descriptor its last read() would hang.
  if (master_fd_ >= 0) fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // Once reaped, the number may belong to another process, so it is neither killed nor waited for
  // again.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_fd_ >= 0) close(master_fd_);
}

// Waits at most `timeout_ms` for the first bytes, then takes all that is there without waiting
// further. An empty terminal and one whose program side is closed both end the loop through a
// failed read().
void PtyProcess::Drain(int timeout_ms) {
  if (master_fd_ < 0) return;
  pollfd in{master_fd_, POLLIN, 0};
  if (poll(&in, 1, timeout_ms) <= 0) return;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(master_fd_, buffer, sizeof buffer);
    if (got <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool PtyProcess::WaitForOutput(const std::string& text, std::size_t from, int timeout_ms) {
  const std::int64_t end = NowMs() + timeout_ms;
  for (;;) {
    // The whole output from `from` on is searched each time, so a text split between two reads is
    // found, and one already collected succeeds even with a timeout of 0.
    if (output_.find(text, std::min(from, output_.size())) != std::string::npos) return true;
    const std::int64_t left = end - NowMs();
    if (left <= 0) return false;
    Drain(static_cast<int>(std::min<std::int64_t>(left, 50)));
  }
}

// Returns once the terminal has taken every byte or write() fails for good. No output is collected
// meanwhile; SendCollecting() does that.
void PtyProcess::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(master_fd_, bytes.data() + sent, bytes.size() - sent);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
}

bool PtyProcess::SendCollecting(const std::string& bytes, int timeout_ms) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid(), 0));
  std::size_t sent = 0;
  std::int64_t last_progress = NowMs();
  bool ok = true;
  while (sent < bytes.size() && master_fd_ >= 0) {
    std::array<pollfd, 2> fds{};
    fds[0] = {master_fd_, POLLIN | POLLOUT, 0};
    fds[1] = {pidfd, POLLIN, 0};  // a negative fd is skipped by poll
    // The limit runs from the last byte taken, not from the start: with 5000, a program that takes
    // some input every 4 s never times out.
    const std::int64_t left = last_progress + timeout_ms - NowMs();
    if (left <= 0) {
      ok = false;
      break;
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(std::min<std::int64_t>(left, 100))) < 0 &&
        errno != EINTR) {
      break;
    }
    // Output is read before more is written: that frees a program blocked on a full terminal to
    // read its input again.
    if ((fds[0].revents & POLLIN) != 0) Drain(0);
    // `ok` stays true here, since only a timeout counts as failure.
    if ((fds[1].revents & POLLIN) != 0) break;  // the program has ended
    if ((fds[0].revents & POLLOUT) == 0) continue;
    const ssize_t n = write(master_fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      last_progress = NowMs();
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;
    }
  }
  if (pidfd >= 0) close(pidfd);
  return ok;
}

std::string PtyProcess::TakeOutput() {
  std::string taken;
  // Offsets into Output() noted before this call no longer fit afterwards.
  taken.swap(output_);
  return taken;
}

std::optional<std::size_t> PtyProcess::UnreadInput() const {
  // This process holds only the master side, so the terminal is opened by name; O_NOCTTY keeps it
  // from becoming the test's controlling terminal.
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Bytes written to the master side reach the terminal's input queue
  // through a kernel worker, and FIONREAD counts only what has arrived; a
  // poll() on the terminal waits for that worker first, so that bytes still
  // on their way count as unread.
  pollfd arrived{fd, POLLIN, 0};
  poll(&arrived, 1, 0);
  int unread = 0;
  const bool ok = ioctl(fd, FIONREAD, &unread) == 0;
  close(fd);
  if (!ok) return std::nullopt;
  return static_cast<std::size_t>(unread);
}

pid_t PtyProcess::pid() const {
  if (!job_control_) return pid_;
  // A pid once found is kept, so it is still known after the program has ended; a look that finds
  // none is repeated at the next call.
  if (program_pid_ <= 0) {
    // The job is the only child of the session leader.
    const std::string path =
        "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
    if (std::FILE* children = std::fopen(path.c_str(), "r")) {
      long child = -1;
      if (std::fscanf(children, "%ld", &child) == 1) program_pid_ = static_cast<pid_t>(child);
      std::fclose(children);
    }
  }
  return program_pid_;
}

void PtyProcess::Signal(int signal_number) {
  kill(pid(), signal_number);
}

void PtyProcess::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The kernel tells the terminal's foreground process group of a changed size with SIGWINCH.
  ioctl(master_fd_, TIOCSWINSZ, &size);
}

namespace {

// How a process ended, from wait4's status and usage.
PtyProcess::Exit ExitOf(int status, const rusage& usage) {
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status), usage.ru_maxrss};
  return {false, WEXITSTATUS(status), usage.ru_maxrss};
}

}  // namespace

std::optional<PtyProcess::Exit> PtyProcess::Wait(int timeout_ms) {
  const std::int64_t end = NowMs() + timeout_ms;
  for (;;) {
    int status = 0;
    rusage usage{};
    // Looking without blocking, in turn with Drain(), lets a program that still has much to write
    // finish and end. A stop is not reported here; WaitStopped() looks for that.
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
      reaped_ = true;
      // Fetches what the program wrote just before its end.
      Drain(0);
      return ExitOf(status, usage);
    }
    if (NowMs() >= end) return std::nullopt;
    Drain(20);
  }
}

std::optional<PtyProcess::Exit> PtyProcess::WaitUnread(int timeout_ms) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  const std::int64_t end = NowMs() + timeout_ms;
  for (;;) {
    int status = 0;
    rusage usage{};
    const pid_t done = wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
      reaped_ = true;
      if (pidfd >= 0) close(pidfd);
      return ExitOf(status, usage);
    }
    // Checked after wait4(), so a timeout of 0 still looks once.
    const std::int64_t left = end - NowMs();
    if (left <= 0) break;
    // The pidfd becomes readable when the process ends; without one, look
    // again shortly.
    if (pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      poll(&ended, 1, static_cast<int>(left));
    } else {
      poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, 10)));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return std::nullopt;
}

namespace {

// The system call a sleeping process is in, its number and first two
// arguments ("1 0x1 ..." is write() on descriptor 1).
struct SleepingCall {
  long number = -1;
  unsigned long first = 0;
  unsigned long second = 0;
};

// Waits until the process sleeps in a system call that `wanted` accepts.
template <typename Wanted>
bool WaitSleepingIn(pid_t pid, const Wanted& wanted, int timeout_ms) {
  const std::int64_t end = NowMs() + timeout_ms;
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (;;) {
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
      SleepingCall call;
      const int matched =
          std::fscanf(file, "%ld 0x%lx 0x%lx", &call.number, &call.first, &call.second);
      std::fclose(file);
      // A process that is running shows a word instead of numbers, so nothing matches and the loop
      // looks again.
      if (matched == 3 && wanted(call)) return true;
    }
    if (NowMs() >= end) return false;
    poll(nullptr, 0, 2);
  }
}

// In a write() to standard output, or waiting for room for one: in poll()
// on that one descriptor.
bool BlockedWriting(const SleepingCall& call) {
  // The second argument of poll() and ppoll() is the number of descriptors: 1 means waiting for
  // room here, while WaitAtRest() takes a ppoll() on 2 or more as the wait for a key.
  return (call.number == SYS_write && call.first == STDOUT_FILENO) ||
         ((call.number == SYS_poll || call.number == SYS_ppoll) && call.second == 1);
}

}  // namespace

bool PtyProcess::WaitBlockedWriting(int timeout_ms) {
  return WaitSleepingIn(pid(), BlockedWriting, timeout_ms);
}

bool PtyProcess::WaitAtRest(int timeout_ms) {
  // The wait for a key polls the terminal, its events and its timer.
  return WaitSleepingIn(
      pid(), [](const SleepingCall& call) { return call.number == SYS_ppoll && call.second > 1; },
      timeout_ms);
}

bool PtyProcess::WaitStopped(int timeout_ms) {
  const std::int64_t end = NowMs() + timeout_ms;
  for (;;) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid()) + "/stat").c_str(), "r");
    char state = '?';
    if (stat != nullptr) {
      // Skips the pid and the name in parentheses: "4242 (demo) T" gives 'T'.
      const int matched = std::fscanf(stat, "%*d %*s %c", &state);
      std::fclose(stat);
      if (matched == 1 && state == 'T') {
        Drain(50);
        return true;
      }
    }
    if (NowMs() >= end) return false;
    // Reading on while waiting keeps a full terminal from holding the program up before it stops.
    Drain(20);
  }
}

std::optional<termios> PtyProcess::Settings() const {
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios settings{};
  const bool ok = tcgetattr(fd, &settings) == 0;
  close(fd);
  if (!ok) return std::nullopt;
  return settings;
}

void PtyProcess::Hangup() {
  if (master_fd_ >= 0) close(master_fd_);
  // With -1, Drain(), SendCollecting() and the destructor pass over the closed descriptor.
  master_fd_ = -1;
}

std::optional<termios> PtyProcess::FreshSettings() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return std::nullopt;
  termios settings{};
  const bool ok = tcgetattr(slave, &settings) == 0;
  close(slave);
  close(master);
  if (!ok) return std::nullopt;
  return settings;
}

bool PtyProcess::SameSettings(const termios& a, const termios& b) {
  // Compared field by field, because a memcmp() of the whole structure would also compare its
  // padding.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace test_support
