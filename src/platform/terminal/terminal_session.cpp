// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/last_words.h"
#include "platform/quiet_thread.h"

namespace platform::terminal {

namespace {

constexpr std::size_t kSequenceCapacity = 512;

// CAN ends an escape sequence in progress (VT-style terminals, the Linux
// console, tmux) and is ignored anywhere else. The handlers' text may cut
// into a frame, so both of their strings start with it.
constexpr std::string_view kCancel = "\x18";

// How long the handlers wait for a terminal that takes no output.
constexpr std::int64_t kStuckMs = 200;

// Everything the signal handlers need, in static storage: they may touch
// nothing else.
struct RestoreState {
  int in_fd = -1;
  int out_fd = -1;
  // A second, non-blocking open file description of the terminal, so that
  // the way out never blocks in write() and the descriptor the program
  // shares with its shell never turns non-blocking; -1 until it is opened
  // (after the first frame: opening a terminal again takes a while), or
  // when the terminal could not be opened again.
  volatile sig_atomic_t restore_fd = -1;
  termios saved{};
  termios raw{};
  std::array<char, kSequenceCapacity> enter{};
  std::size_t enter_length = 0;
  std::array<char, kSequenceCapacity> leave{};
  std::size_t leave_length = 0;
  // The signals whose handlers give the terminal back for good.
  sigset_t ending{};
  int wake_read_fd = -1;
  int wake_write_fd = -1;
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t resumed = 0;
  // The terminal was given back for a stop and not yet taken again.
  volatile sig_atomic_t left_for_stop = 0;
  // The stop's handler took the terminal back itself, before SIGCONT's ran.
  volatile sig_atomic_t entered_after_stop = 0;
  volatile sig_atomic_t reentries = 0;
  // The output being written by Write: the frame, and how much of it the
  // terminal has taken. `frame_write` says what the frame's writer is doing
  // now: kNoWrite (the count is exact), kNonBlockingWrite (in or around a
  // write() that returns at once: an ending signal waits for it) or
  // kBlockingWrite (in a write() that may not return: the count is unknown).
  const char* volatile frame_data = nullptr;
  volatile std::size_t frame_length = 0;
  volatile std::size_t frame_accepted = 0;
  volatile sig_atomic_t frame_write = 0;
  // An ending signal that came during a non-blocking write, for the writer
  // to act on as soon as the write returns.
  volatile sig_atomic_t deferred_signal = 0;
  // Output is UTF-8, so a frame cut inside a character can be completed.
  volatile sig_atomic_t utf8_output = 0;
};

constexpr sig_atomic_t kNoWrite = 0;
constexpr sig_atomic_t kNonBlockingWrite = 1;
constexpr sig_atomic_t kBlockingWrite = 2;

RestoreState g_state;

// Each handled signal's action before the session, restored at its end.
std::array<struct sigaction, NSIG> g_previous_actions{};
std::array<bool, NSIG> g_installed{};
// Most handlers wait for the first frame: those of the rarer ending signals,
// of a stop, a continue and a resize, some fifty sigaction() calls that it
// need not wait for. Until then those signals are held off, and one that
// comes is delivered to its handler once that is in (a pending SIGPIPE is
// dropped as it becomes ignored). The thread's signal mask from before the
// session comes back then, or at the end.
constexpr int kLaterSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE};
bool g_later_handlers_pending = false;
sigset_t g_mask_before_start{};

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

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

enum class Written : std::uint8_t { kAll, kStuck, kFailed };

// Async-signal-safe. Writes `text` unless the terminal takes it all too
// slowly (kStuck: kStuckMs have passed, or it refused a write poll() said it
// had room for), hangs up or fails. The blocking descriptor is written one
// byte at a time: a terminal with room for any takes one at once.
Written WriteWithin(int fd, bool nonblocking, const char* text, std::size_t length) {
  std::size_t done = 0;
  const std::int64_t deadline = NowMs() + kStuckMs;
  while (done < length) {
    pollfd out{fd, POLLOUT, 0};
    const std::int64_t left_ms = deadline - NowMs();
    const int ready = left_ms > 0 ? poll(&out, 1, static_cast<int>(left_ms)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Written::kFailed;
    if (ready == 0) return Written::kStuck;
    if ((out.revents & POLLOUT) == 0) return Written::kFailed;  // hung up
    const ssize_t written = write(fd, text + done, nonblocking ? length - done : 1);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return Written::kFailed;
    if (written <= 0) return Written::kStuck;
    done += static_cast<std::size_t>(written);
  }
  return Written::kAll;
}

// Async-signal-safe. How many bytes of the frame being written complete the
// UTF-8 character the terminal has taken only the start of (at most three);
// 0 when the cut is between characters, or where it is not known.
std::size_t CompletionLength() {
  const char* const data = g_state.frame_data;
  if (data == nullptr || !g_state.utf8_output || g_state.frame_write != kNoWrite) return 0;
  const std::size_t length = g_state.frame_length;
  const std::size_t accepted = g_state.frame_accepted;
  std::size_t completion = 0;
  while (completion < 3 && accepted + completion < length &&
         (static_cast<unsigned char>(data[accepted + completion]) & 0xC0U) == 0x80U) {
    ++completion;
  }
  return accepted == 0 ? 0 : completion;
}

// Async-signal-safe. Writes the leave string whatever the terminal is
// doing. A frame cut short inside a character is first completed, so that
// the character shows whole and its rest does not swallow the cancel. When
// the terminal is stuck (its reader stopped, with a frame stuck in the
// queue), the output it has not read yet is discarded and the string sent
// again from its start, since the discard may have taken the part already
// sent; stuck once more, the string is given up.
void WriteLeave() {
  const int restore_fd = g_state.restore_fd;
  const bool nonblocking = restore_fd >= 0;
  const int fd = nonblocking ? restore_fd : g_state.out_fd;
  const std::size_t completion = CompletionLength();
  const char* const text = g_state.leave.data();
  const std::size_t length = g_state.leave_length;
  Written written = Written::kAll;
  if (completion > 0) {
    written = WriteWithin(fd, nonblocking, g_state.frame_data + g_state.frame_accepted, completion);
  }
  if (written == Written::kAll) written = WriteWithin(fd, nonblocking, text, length);
  if (written != Written::kStuck) return;
  tcflush(fd, TCOFLUSH);
  WriteWithin(fd, nonblocking, text, length);
}

// Async-signal-safe: write(), poll(), tcflush() and tcsetattr() only, and
// the last words. Settings are restored at once, not after the output has
// drained, which a terminal that does not read would never let happen.
void RestoreTerminal() {
  if (!g_state.active || g_state.left_for_stop) return;
  const int saved_errno = errno;
  platform::SayLastWords();
  WriteLeave();
  tcsetattr(g_state.in_fd, TCSANOW, &g_state.saved);
  errno = saved_errno;
}

void EnterTerminal() {
  if (!g_state.active) return;
  const int saved_errno = errno;
  g_state.reentries = g_state.reentries + 1;
  tcsetattr(g_state.in_fd, TCSANOW, &g_state.raw);
  WriteAll(g_state.out_fd, g_state.enter.data(), g_state.enter_length);
  errno = saved_errno;
}

// The way out from ordinary code (End, exit(), std::terminate): no handler
// may write its own leave string halfway through this one.
void RestoreWithSignalsHeld() {
  const platform::SignalsHeldOff held;
  RestoreTerminal();
  g_state.active = 0;
}

// The way out for an ending signal that came during a non-blocking write
// of a frame, taken by the writer once the write has returned: as the
// signal's handler would have, with the count of what the terminal took.
[[noreturn]] void EndForDeferredSignal(int signal_number) {
  const sigset_t held = platform::AllButFaults();
  pthread_sigmask(SIG_SETMASK, &held, nullptr);
  RestoreTerminal();
  g_state.active = 0;
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + signal_number);  // not reached: the signal's default action ends the process
}

void Wake() {
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(g_state.wake_write_fd, &byte, 1);
  errno = saved_errno;
}

void OnEndingSignal(int signal_number) {
  // The frame's writer is in a write() that returns at once, and only it
  // knows how much the terminal took: it ends the run as soon as it returns.
  if (g_state.frame_write == kNonBlockingWrite) {
    g_state.deferred_signal = signal_number;
    return;
  }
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
  // An ending signal that comes now waits until the terminal is given
  // back, and then finds it given back already.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &g_state.ending, &previous);
  RestoreTerminal();
  g_state.left_for_stop = 1;
  g_state.entered_after_stop = 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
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
    // A SIGCONT handler that runs only now (a runtime that delays handlers,
    // as ThreadSanitizer's does) must not take the terminal a second time.
    g_state.entered_after_stop = 1;
    g_state.resumed = 1;
    Wake();
  }
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(SIGTSTP, &action, nullptr);
}

void OnContinue(int /*signal_number*/) {
  g_state.left_for_stop = 0;
  if (g_state.entered_after_stop) {
    g_state.entered_after_stop = 0;
    return;
  }
  EnterTerminal();
  g_state.resumed = 1;
  Wake();
}

void OnResize(int /*signal_number*/) {
  g_state.resized = 1;
  Wake();
}

// Every signal whose default action ends the process, besides the faults
// and the real-time ones: first those a terminal, a shell or a user sends,
// whose handlers are in before the terminal is taken; then the rest, whose
// handlers wait for the first frame.
constexpr int kCommonEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr int kOtherEndingSignals[] = {
    SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The signals a fault raises; a real fault cannot be ignored.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void Install(int number, void (*handler)(int), int flags, const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  action.sa_flags = flags;
  if (sigaction(number, &action, &g_previous_actions[static_cast<std::size_t>(number)]) == 0) {
    g_installed[static_cast<std::size_t>(number)] = true;
  }
}

// An ending signal is taken over only from its default action: one that
// was ignored when the program started (nohup, a parent's choice) does not
// end the run, and one that has a handler already is someone else's. One
// call puts the handler in and reads the action before it, which goes back
// at once where it was not the default; the caller holds every signal off
// meanwhile, so none meets the handler in between (an ignored one that came
// is discarded when its action goes back, as it would have been).
void InstallEnding(int number, const sigset_t& mask) {
  Install(number, OnEndingSignal, SA_ONSTACK, mask);
  const auto index = static_cast<std::size_t>(number);
  if (!g_installed[index]) return;
  const struct sigaction& previous = g_previous_actions[index];
  if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) {
    sigaction(number, &previous, nullptr);
    g_installed[index] = false;
  }
}

void InstallHandlers() {
  g_installed.fill(false);
  sigset_t all;
  sigfillset(&all);
  // Every handler runs on the thread's alternate stack, so that one that
  // comes where the stack is nearly used up (a small `ulimit -s`), or a
  // stack overflow itself, still gives the terminal back.
  platform::EnsureAlternateSignalStack();
  // The handlers that end the run hold off every other signal but the
  // faults (platform::AllButFaults), so that no second leave string cuts
  // into theirs. The signals whose handlers come later stay held off
  // afterwards, until InstallLaterHandlers.
  const sigset_t held = platform::AllButFaults();
  pthread_sigmask(SIG_SETMASK, &held, &g_mask_before_start);
  for (const int number : kCommonEndingSignals) InstallEnding(number, held);
  sigset_t until_first_frame = g_mask_before_start;
  for (const int number : kOtherEndingSignals) sigaddset(&until_first_frame, number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&until_first_frame, number);
  for (const int number : kLaterSignals) sigaddset(&until_first_frame, number);
  g_later_handlers_pending = true;
  pthread_sigmask(SIG_SETMASK, &until_first_frame, nullptr);
  for (const int number : kFatalSignals)
    Install(number, OnFatalSignal, static_cast<int>(SA_RESETHAND | SA_ONSTACK), all);
}

void InstallLaterHandlers() {
  if (!g_later_handlers_pending) return;
  sigset_t none;
  sigemptyset(&none);
  const sigset_t held = platform::AllButFaults();
  pthread_sigmask(SIG_SETMASK, &held, nullptr);
  for (const int number : kOtherEndingSignals) InstallEnding(number, held);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) InstallEnding(number, held);
  Install(SIGTSTP, OnStop, SA_RESTART | SA_ONSTACK, none);
  Install(SIGCONT, OnContinue, SA_RESTART | SA_ONSTACK, none);
  Install(SIGWINCH, OnResize, SA_RESTART | SA_ONSTACK, none);
  Install(SIGPIPE, SIG_IGN, 0, none);
  g_later_handlers_pending = false;
  // One that came meanwhile is delivered here, to its handler.
  pthread_sigmask(SIG_SETMASK, &g_mask_before_start, nullptr);
}

void RemoveHandlers() {
  for (std::size_t number = 1; number < g_installed.size(); ++number) {
    if (!g_installed[number]) continue;
    sigaction(static_cast<int>(number), &g_previous_actions[number], nullptr);
    g_installed[number] = false;
  }
}

sigset_t EndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int number : kCommonEndingSignals) sigaddset(&ending, number);
  for (const int number : kOtherEndingSignals) sigaddset(&ending, number);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) sigaddset(&ending, number);
  return ending;
}

// Another open file description of the terminal on `fd`, non-blocking.
int ReopenNonBlocking(int fd) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  std::array<char, 64> path{};
  std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  const int again = open(path.data(), kFlags);
  if (again >= 0) return again;
  std::array<char, 256> name{};
  if (ttyname_r(fd, name.data(), name.size()) != 0) return -1;
  return open(name.data(), kFlags);
}

// Ways out that skip the destructors: exit() from anywhere, and
// std::terminate (an exception where none may pass, a thread left joinable).
std::terminate_handler g_previous_terminate = nullptr;

void RestoreAtExit() {
  RestoreWithSignalsHeld();
}

[[noreturn]] void RestoreAndTerminate() {
  RestoreWithSignalsHeld();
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

namespace {

// What failed and the system's reason, from errno.
std::string Failure(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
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

TerminalSession::Started TerminalSession::Start(int in_fd, int out_fd) {
  if (g_state.active) return {std::nullopt, "the terminal is already in use by this program"};
  termios saved{};
  if (tcgetattr(in_fd, &saved) != 0)
    return {std::nullopt, Failure("cannot read the terminal's settings")};
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    return {std::nullopt, Failure("cannot make the wake-up pipe")};
  }

  g_state = {};
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.saved = saved;
  g_state.raw = saved;
  cfmakeraw(&g_state.raw);
  g_state.raw.c_cc[VMIN] = 1;
  g_state.raw.c_cc[VTIME] = 0;
  Append(g_state.enter, g_state.enter_length, kCancel);
  Append(g_state.leave, g_state.leave_length, kCancel);
  g_state.ending = EndingSignals();
  g_state.wake_read_fd = wake[0];
  g_state.wake_write_fd = wake[1];

  InstallHandlers();
  InstallExitHooks();
  g_state.active = 1;
  // Raw mode comes after the handlers, so that no signal finds it without
  // its way back; refused, it is all undone again.
  TerminalSession session;
  session.active_ = true;
  if (tcsetattr(in_fd, TCSADRAIN, &g_state.raw) != 0) {
    std::string failure = Failure("cannot put the terminal into raw mode");
    session.End();
    return {std::nullopt, std::move(failure)};
  }
  return {std::move(session), {}};
}

TerminalSession::TerminalSession(TerminalSession&& other) noexcept : active_(other.active_) {
  other.active_ = false;
}

TerminalSession::~TerminalSession() {
  End();
}

namespace {

// Puts `leave` first among the undos and `enter` last among the modes to
// enter again after a stop; the caller holds the signals off. False, with
// nothing changed, when they do not fit.
bool AddMode(std::string_view enter, std::string_view leave) {
  // The new undo goes first, after the cancel; build the new leave string
  // aside so that a signal never sees half of it.
  std::array<char, kSequenceCapacity> new_leave{};
  std::size_t new_leave_length = 0;
  const std::string_view undos(g_state.leave.data() + kCancel.size(),
                               g_state.leave_length - kCancel.size());
  if (!Append(new_leave, new_leave_length, kCancel) ||
      !Append(new_leave, new_leave_length, leave) || !Append(new_leave, new_leave_length, undos) ||
      g_state.enter_length + enter.size() > kSequenceCapacity) {
    return false;  // a mode that cannot be undone is not entered
  }
  g_state.leave = new_leave;
  g_state.leave_length = new_leave_length;
  Append(g_state.enter, g_state.enter_length, enter);
  return true;
}

}  // namespace

bool TerminalSession::PushMode(std::string_view enter, std::string_view leave, bool send_enter) {
  if (!active_) return false;
  // Signals are held only while the undo state changes; the write may
  // block on a terminal that does not read, and must not hold them off.
  // The undo is in place before the mode is entered.
  bool added = false;
  {
    const platform::SignalsHeldOff held;
    added = AddMode(enter, leave);
  }
  if (!added) return false;
  if (send_enter) WriteAll(g_state.out_fd, enter.data(), enter.size());
  return true;
}

std::string TerminalSession::PushModes(std::span<const Mode> modes) {
  std::string entered;
  if (!active_) return entered;
  const platform::SignalsHeldOff held;
  for (const Mode& mode : modes) {
    if (AddMode(mode.enter, mode.leave)) entered += mode.enter;
  }
  return entered;
}

void TerminalSession::End() {
  if (!active_) return;
  active_ = false;
  {
    const platform::SignalsHeldOff held;
    RestoreTerminal();
    g_state.active = 0;
    RemoveHandlers();
    close(g_state.wake_read_fd);
    close(g_state.wake_write_fd);
    const int restore_fd = g_state.restore_fd;
    g_state.restore_fd = -1;
    if (restore_fd >= 0) close(restore_fd);
    g_state.wake_read_fd = g_state.wake_write_fd = -1;
  }
  // Ended before its first frame: a signal held off since the start now
  // meets its action from before the session.
  if (g_later_handlers_pending) {
    g_later_handlers_pending = false;
    pthread_sigmask(SIG_SETMASK, &g_mask_before_start, nullptr);
  }
}

void TerminalSession::OpenRestoreDescriptor() {
  if (!active_ || g_state.restore_fd >= 0) return;
  g_state.restore_fd = ReopenNonBlocking(g_state.out_fd);
}

void TerminalSession::CompleteStart() {
  if (!active_) return;
  InstallLaterHandlers();
  OpenRestoreDescriptor();
}

int TerminalSession::EventFd() const {
  return g_state.wake_read_fd;
}

bool TerminalSession::EventsPending() const {
  return g_state.resized != 0 || g_state.resumed != 0;
}

void TerminalSession::DrainWakeups() {
  char drain[64];
  while (read(g_state.wake_read_fd, drain, sizeof drain) > 0) {
  }
}

SessionEvents TerminalSession::TakeEvents() {
  SessionEvents events;
  if (!EventsPending()) return events;
  // Read and cleared with the signals held off: one that came between the
  // two would be cleared unseen, and its resize never repainted.
  const platform::SignalsHeldOff held;
  events.resized = g_state.resized != 0;
  events.resumed = g_state.resumed != 0;
  g_state.resized = 0;
  g_state.resumed = 0;
  return events;
}

void TerminalSession::SetUtf8Output(bool utf8) {
  g_state.utf8_output = utf8 ? 1 : 0;
}

TerminalSession::Written TerminalSession::Write(std::string_view bytes) {
  const int restore_fd = g_state.restore_fd;
  const bool nonblocking = restore_fd >= 0;
  const int fd = nonblocking ? restore_fd : g_state.out_fd;
  const int reentries = g_state.reentries;
  g_state.frame_data = nullptr;
  g_state.frame_length = bytes.size();
  g_state.frame_accepted = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_state.frame_data = bytes.data();
  Written result = Written::kAll;
  std::size_t accepted = 0;
  while (accepted < bytes.size()) {
    // Stopped and resumed in the middle: the resume repaints everything.
    if (g_state.reentries != reentries) {
      result = Written::kCut;
      break;
    }
    g_state.frame_write = nonblocking ? kNonBlockingWrite : kBlockingWrite;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const ssize_t written = write(fd, bytes.data() + accepted, bytes.size() - accepted);
    const int error = errno;
    if (written > 0) accepted += static_cast<std::size_t>(written);
    g_state.frame_accepted = accepted;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_state.frame_write = kNoWrite;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (g_state.deferred_signal != 0) EndForDeferredSignal(g_state.deferred_signal);
    if (written > 0 || (written < 0 && error == EINTR)) continue;
    if (written < 0 && error != EAGAIN) {
      result = Written::kGone;
      break;
    }
    // Full: wait for room. A signal now finds the count exact.
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, -1) > 0 && (out.revents & POLLOUT) == 0) {
      result = Written::kGone;  // hung up
      break;
    }
  }
  g_state.frame_data = nullptr;
  return result;
}

}  // namespace platform::terminal
