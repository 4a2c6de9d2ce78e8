#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/last_words.h"

namespace platform::terminal {

namespace {

constexpr std::size_t kSequenceCapacity = 512;

// Everything the signal handlers need, in static storage: they may touch
// nothing else.
struct RestoreState {
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  termios raw{};
  std::array<char, kSequenceCapacity> enter{};
  std::size_t enter_length = 0;
  std::array<char, kSequenceCapacity> leave{};
  std::size_t leave_length = 0;
  int wake_read_fd = -1;
  int wake_write_fd = -1;
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
  // The terminal was given back for a stop and not yet taken again.
  volatile sig_atomic_t left_for_stop = 0;
};

RestoreState g_state;

constexpr std::size_t kHandledSignals = 13;
std::array<struct sigaction, kHandledSignals> g_previous_actions{};

// write() the whole buffer, retrying after interruptions; gives up silently
// (the terminal may be gone, and there is no one left to tell).
void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: write() and tcsetattr() only, and the last words.
void RestoreTerminal() {
  if (!g_state.active) return;
  const int saved_errno = errno;
  platform::SayLastWords();
  WriteAll(g_state.out_fd, g_state.leave.data(), g_state.leave_length);
  tcsetattr(g_state.in_fd, TCSADRAIN, &g_state.saved);
  errno = saved_errno;
}

void EnterTerminal() {
  if (!g_state.active) return;
  const int saved_errno = errno;
  tcsetattr(g_state.in_fd, TCSADRAIN, &g_state.raw);
  WriteAll(g_state.out_fd, g_state.enter.data(), g_state.enter_length);
  errno = saved_errno;
}

void Wake() {
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(g_state.wake_write_fd, &byte, 1);
  errno = saved_errno;
}

void OnEndingSignal(int signal_number) {
  RestoreTerminal();
  g_state.active = 0;
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The handler is reset to the default by SA_RESETHAND; the raised signal is
// delivered on return, so a fault sent by kill() ends the run as well as one
// from the processor.
void OnFatalSignal(int signal_number) {
  RestoreTerminal();
  g_state.active = 0;
  raise(signal_number);
}

void OnStop(int /*signal_number*/) {
  RestoreTerminal();
  g_state.left_for_stop = 1;
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Running again. SIGCONT has normally taken the terminal back already; a
  // process whose group has no parent shell is not stopped at all, and then
  // it must take the terminal back itself.
  if (g_state.left_for_stop) {
    g_state.left_for_stop = 0;
    EnterTerminal();
    g_state.resumed = 1;
    Wake();
  }
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

void OnContinue(int /*signal_number*/) {
  g_state.left_for_stop = 0;
  EnterTerminal();
  g_state.resumed = 1;
  Wake();
}

void OnResize(int /*signal_number*/) {
  g_state.resized = 1;
  Wake();
}

struct HandledSignal {
  int number;
  void (*handler)(int);
  unsigned flags;
};

// The ending signals restore the terminal and then end the run as they
// would have; the fatal ones too; stop, continue and resize become events.
const std::array<HandledSignal, kHandledSignals> kHandled = {{
    {SIGINT, OnEndingSignal, 0},
    {SIGTERM, OnEndingSignal, 0},
    {SIGHUP, OnEndingSignal, 0},
    {SIGQUIT, OnEndingSignal, 0},
    {SIGSEGV, OnFatalSignal, SA_RESETHAND},
    {SIGBUS, OnFatalSignal, SA_RESETHAND},
    {SIGFPE, OnFatalSignal, SA_RESETHAND},
    {SIGILL, OnFatalSignal, SA_RESETHAND},
    {SIGABRT, OnFatalSignal, SA_RESETHAND},
    {SIGTSTP, OnStop, SA_RESTART},
    {SIGCONT, OnContinue, SA_RESTART},
    {SIGWINCH, OnResize, SA_RESTART},
    {SIGPIPE, SIG_IGN, 0},
}};

void InstallHandlers() {
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = kHandled[i].handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(kHandled[i].flags);
    sigaction(kHandled[i].number, &action, &g_previous_actions[i]);
  }
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    sigaction(kHandled[i].number, &g_previous_actions[i], nullptr);
  }
}

// Ways out that skip the destructors: exit() from anywhere, and
// std::terminate (an exception where none may pass, a thread left joinable).
std::terminate_handler g_previous_terminate = nullptr;

void RestoreAtExit() {
  RestoreTerminal();
  g_state.active = 0;
}

[[noreturn]] void RestoreAndTerminate() {
  RestoreTerminal();
  g_state.active = 0;
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void InstallExitHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreAtExit);
  g_previous_terminate = std::set_terminate(RestoreAndTerminate);
}

bool Append(std::array<char, kSequenceCapacity>& buffer, std::size_t& length,
            std::string_view text) {
  if (length + text.size() > buffer.size()) return false;
  std::memcpy(buffer.data() + length, text.data(), text.size());
  length += text.size();
  return true;
}

}  // namespace

std::optional<std::string> WhyNotATerminal(bool stdin_is_tty, bool stdout_is_tty,
                                           const char* term) {
  if (!stdin_is_tty || !stdout_is_tty) {
    return "quorlane: standard input and output must be a terminal";
  }
  if (term == nullptr || *term == '\0')
    return "quorlane: TERM is not set; it must name the terminal";
  if (std::strcmp(term, "dumb") == 0) {
    return "quorlane: the terminal (TERM=dumb) cannot show a full screen";
  }
  return std::nullopt;
}

std::optional<TerminalSession> TerminalSession::Start(int in_fd, int out_fd) {
  if (g_state.active) return std::nullopt;
  termios saved{};
  if (tcgetattr(in_fd, &saved) != 0) return std::nullopt;
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) return std::nullopt;

  g_state = {};
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.saved = saved;
  g_state.raw = saved;
  cfmakeraw(&g_state.raw);
  g_state.raw.c_cc[VMIN] = 1;
  g_state.raw.c_cc[VTIME] = 0;
  g_state.wake_read_fd = wake[0];
  g_state.wake_write_fd = wake[1];

  InstallHandlers();
  InstallExitHooks();
  g_state.active = 1;
  tcsetattr(in_fd, TCSADRAIN, &g_state.raw);

  TerminalSession session;
  session.active_ = true;
  return session;
}

TerminalSession::TerminalSession(TerminalSession&& other) noexcept : active_(other.active_) {
  other.active_ = false;
}

TerminalSession::~TerminalSession() {
  End();
}

void TerminalSession::PushMode(std::string_view enter, std::string_view leave) {
  if (!active_) return;
  // The new undo goes first; build the new leave string aside so that a
  // signal never sees half of it.
  std::array<char, kSequenceCapacity> new_leave{};
  std::size_t new_leave_length = 0;
  if (!Append(new_leave, new_leave_length, leave) ||
      !Append(new_leave, new_leave_length,
              std::string_view(g_state.leave.data(), g_state.leave_length)) ||
      g_state.enter_length + enter.size() > kSequenceCapacity) {
    return;  // a mode that cannot be undone is not entered
  }
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  g_state.leave = new_leave;
  g_state.leave_length = new_leave_length;
  Append(g_state.enter, g_state.enter_length, enter);
  WriteAll(g_state.out_fd, enter.data(), enter.size());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalSession::End() {
  if (!active_) return;
  active_ = false;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  RestoreTerminal();
  g_state.active = 0;
  RemoveHandlers();
  close(g_state.wake_read_fd);
  close(g_state.wake_write_fd);
  g_state.wake_read_fd = g_state.wake_write_fd = -1;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

int TerminalSession::EventFd() const {
  return g_state.wake_read_fd;
}

SessionEvents TerminalSession::TakeEvents() {
  char drain[64];
  while (read(g_state.wake_read_fd, drain, sizeof drain) > 0) {
  }
  SessionEvents events;
  events.resized = g_state.resized != 0;
  events.resumed = g_state.resumed != 0;
  g_state.resized = 0;
  g_state.resumed = 0;
  return events;
}

std::string_view LeaveSequence() {
  return {g_state.leave.data(), g_state.leave_length};
}

}  // namespace platform::terminal
