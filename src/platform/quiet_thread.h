// Threads that take no signals, so that the terminal's signal handlers run
// on the main thread only: the thread that writes the frames, and that
// drops the rest of one when a stop cut it short.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

namespace platform {

// Holds every signal off on the calling thread while it lives; a thread
// started meanwhile is born with them held off, for good.
class SignalsHeldOff {
 public:
  SignalsHeldOff() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;
  ~SignalsHeldOff() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_{};
};

// Runs `work` on a thread that takes no signals; the thread is not
// joinable when none could be started.
template <typename Work>
std::thread QuietThread(Work work) {
  const SignalsHeldOff held;
  try {
    return std::thread(std::move(work));
  } catch (const std::system_error&) {
    return {};
  }
}

// Runs `work` on a detached thread that takes no signals; false when no
// thread could be started. Nothing ever waits for the thread: `work` must
// own everything it uses.
template <typename Work>
bool StartQuietThread(Work work) {
  std::thread thread = QuietThread(std::move(work));
  if (!thread.joinable()) return false;
  thread.detach();
  return true;
}

}  // namespace platform
