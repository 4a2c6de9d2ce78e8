// SPDX-License-Identifier: MIT
// The terminal as a resource: raw mode, the alternate screen and the other
// modes the program runs in, and the way back from each of them on every way
// out: the normal end, a signal, a fatal fault, a stop with Ctrl-Z.
//
// Every change pushes its undo. The undos are kept as one prebuilt string
// plus the saved termios settings, so that a signal handler can restore the
// terminal with write() and tcsetattr() alone. Every signal whose default
// action ends the process restores the terminal first (unless it was
// ignored when the session started). A handler may come in the middle of a
// frame: it first sends the rest of a UTF-8 character the terminal has only
// the start of (where Write knows how far the frame got), then a cancel of
// any escape sequence in progress; and it never waits for a terminal that
// does not read: after a short wait the output the terminal has not read is
// discarded to make room for it (and what the terminal had already taken of
// the frame then ends wherever the discard left it).
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::terminal {

// Whether the program can run on this terminal at all: standard input and
// output must be a terminal and TERM must name one. The text is the one line
// to print when it cannot.
std::optional<std::string> WhyNotATerminal(bool stdin_is_tty, bool stdout_is_tty, const char* term);

// Signals the session turns into events instead of ending the run.
struct SessionEvents {
  bool resized = false;
  bool resumed = false;
};

class TerminalSession {
 public:
  struct Started;
  // Takes over the terminal on `in_fd` / `out_fd`: saves its settings, enters
  // raw mode and the modes, installs the signal handlers. When any of that
  // cannot be done it changes nothing and returns no session, with what
  // failed and the system's reason ("cannot make the wake-up pipe: Too
  // many open files").
  static Started Start(int in_fd, int out_fd);

  TerminalSession(TerminalSession&& other) noexcept;
  TerminalSession& operator=(TerminalSession&&) = delete;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // Adds a mode: sends `enter` now and `leave` on the way out (in reverse
  // order of pushing), also after a signal and around a stop. With
  // `send_enter` false the caller sends `enter` itself, at once, with
  // output of its own. False when the mode could not be added (its undo
  // does not fit), and `enter` is not to be sent.
  bool PushMode(std::string_view enter, std::string_view leave, bool send_enter = true);
  // A mode as PushModes takes it.
  struct Mode {
    std::string_view enter;
    std::string_view leave;
  };
  // PushMode for each of `modes` in turn, with the signals held off once
  // for all, none of them sent: what is to be sent, the enters of the modes
  // added, one after the other.
  std::string PushModes(std::span<const Mode> modes);
  // Opens the terminal a second time, without blocking, for the way out to
  // write to (until then it writes to the blocking descriptor a byte at a
  // time, each after poll() says there is room). Once is enough.
  void OpenRestoreDescriptor();
  // What taking the terminal over leaves until the first frame is out: the
  // handlers of the rarer ending signals (SIGUSR1, SIGALRM, the real-time
  // ones, ...), of SIGTSTP, SIGCONT and SIGWINCH, and SIGPIPE ignored (all
  // held off until then); and OpenRestoreDescriptor.
  void CompleteStart();
  // Puts the terminal back as it was; the session is over.
  void End();

  // A file descriptor that becomes readable when a resize or resume happened.
  int EventFd() const;
  // Whether an event waits, without a system call.
  bool EventsPending() const;
  // Empties the event descriptor, once poll() has found it readable. Each
  // event is set before its byte is written, so a byte drained here never
  // hides an event; TakeEvents still finds it.
  void DrainWakeups();
  // Takes the events that happened since the last call, without a system
  // call when there are none.
  SessionEvents TakeEvents();
  // Whether output is UTF-8: the way out then completes a character that a
  // frame cut short has sent only the start of.
  void SetUtf8Output(bool utf8);
  enum class Written : std::uint8_t {
    kAll,
    kCut,   // a stop and continue came in the middle: the rest is of no use
    kGone,  // the terminal has gone (hung up, or write() failed)
  };
  // Writes `bytes` whole, waiting as long as the terminal does not read,
  // with no signal held off. Once the second descriptor is open it writes
  // there without blocking and keeps the count of what the terminal took,
  // so that a way out in the middle (an ending signal, a stop) knows where
  // the frame was cut.
  Written Write(std::string_view bytes);

 private:
  TerminalSession() = default;
  bool active_ = false;
};

struct TerminalSession::Started {
  std::optional<TerminalSession> session;
  std::string failure;  // empty when the session started
};

}  // namespace platform::terminal
