// SPDX-License-Identifier: MIT
// The threads the program starts, all through QuietThread: they take no
// signals, so that the terminal's signal handlers run on the main thread
// only, except the faults they raise themselves, which the handlers catch on
// the faulting thread; they get a stack of their own size, not the one
// `ulimit -s` implies for new threads, and an alternate signal stack, so
// that a fault handler can run even after a stack overflow.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace platform {

// The signals a fault raises on the faulting thread itself. They are never
// held off: a fault cannot wait, and one that comes while its signal is
// held off ends the process without its handler (a stack that runs out
// while signals are held would leave the terminal raw).
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Every signal but the faults.
inline sigset_t AllButFaults() {
  sigset_t held;
  sigfillset(&held);
  for (const int number : kFaultSignals) sigdelset(&held, number);
  return held;
}

// Holds every signal but the faults off on the calling thread while it
// lives; a thread started meanwhile is born with them held off, for good.
class SignalsHeldOff {
 public:
  SignalsHeldOff() {
    const sigset_t held = AllButFaults();
    pthread_sigmask(SIG_SETMASK, &held, &previous_);
  }
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;
  ~SignalsHeldOff() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_{};
};

// The stack of every thread the program starts: room for libcups, libX11
// and ALSA whatever the stack limit, taken from memory only as it is used.
inline constexpr std::size_t kThreadStackBytes = std::size_t{8} << 20U;

// Gives the calling thread an alternate signal stack for the rest of its
// life, once; the fault handlers run on it (SA_ONSTACK).
void EnsureAlternateSignalStack();

// A thread as std::thread is one (join or detach it before it goes), made
// by QuietThread.
class Thread {
 public:
  // The work a thread runs, whatever its type.
  struct Work {
    virtual ~Work() = default;
    virtual void Run() = 0;
  };

  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // Starts `work` on a new quiet thread; the result is not joinable when
  // none could be started.
  static Thread Start(std::unique_ptr<Work> work);

  bool joinable() const { return started_; }
  void join();
  void detach();

 private:
  pthread_t handle_{};
  bool started_ = false;
};

// Runs `work` on a thread that takes no signals but its own faults; the
// thread is not joinable when none could be started.
template <typename Callable>
Thread QuietThread(Callable work) {
  struct Holder final : Thread::Work {
    explicit Holder(Callable work_to_run) : callable(std::move(work_to_run)) {}
    void Run() override { callable(); }
    Callable callable;
  };
  return Thread::Start(std::make_unique<Holder>(std::move(work)));
}

// Runs `work` on a detached quiet thread; false when no thread could be
// started. Nothing ever waits for the thread: `work` must own everything it
// uses.
template <typename Callable>
bool StartQuietThread(Callable work) {
  Thread thread = QuietThread(std::move(work));
  if (!thread.joinable()) return false;
  thread.detach();
  return true;
}

}  // namespace platform
