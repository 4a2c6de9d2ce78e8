// SPDX-License-Identifier: MIT
#include "platform/quiet_thread.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

namespace platform {

namespace {

// Room for a handler that writes the terminal's way back, and for the
// sanitizers' own handlers.
constexpr std::size_t kMinimumAlternateStackBytes = std::size_t{64} << 10U;

// sysconf gives -1 when it has no value; that counts as 0, so the 64 KiB minimum applies. A system
// value of 8192 also yields 65536, and only a larger one raises the size.
std::size_t AlternateStackBytes() {
  const long system_minimum = sysconf(_SC_SIGSTKSZ);
  const std::size_t system_bytes =
      system_minimum > 0 ? static_cast<std::size_t>(system_minimum) : 0;
  return std::max(kMinimumAlternateStackBytes, system_bytes);
}

// An alternate signal stack, the calling thread's while this lives.
class AlternateSignalStack {
 public:
  // memory_ is set only once the kernel has accepted the stack. After a failure it stays null, the
  // thread goes on without an alternate stack, and the destructor has nothing to undo.
  AlternateSignalStack() : bytes_(AlternateStackBytes()) {
    void* memory =
        mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = bytes_;
    if (sigaltstack(&stack, nullptr) != 0) {
      munmap(memory, bytes_);
      return;
    }
    memory_ = memory;
  }
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;
  ~AlternateSignalStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    // Switched off before the memory is unmapped, or a signal arriving in between would run its
    // handler on a stack that is gone.
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory_, bytes_);
  }

 private:
  std::size_t bytes_;
  void* memory_ = nullptr;
};

void* RunThread(void* argument) {
  // Takes over the ownership that Start releases, so the work is destroyed on this thread.
  const std::unique_ptr<Thread::Work> work(static_cast<Thread::Work*>(argument));
  // Born with every signal held off but the faults (Start).
  EnsureAlternateSignalStack();
  work->Run();
  return nullptr;
}

}  // namespace

void EnsureAlternateSignalStack() {
  // Built on a thread's first call and destroyed when that thread ends; further calls on it do
  // nothing.
  thread_local const AlternateSignalStack stack;
}

// The source gives up started_, so its destructor does not terminate and only one object can join.
Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), started_(std::exchange(other.started_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Overwriting a running thread's handle would leave nobody able to join it, so this ends the
    // program as the destructor does.
    if (started_) std::terminate();
    handle_ = other.handle_;
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

Thread::~Thread() {
  if (started_) std::terminate();
}

Thread Thread::Start(std::unique_ptr<Work> work) {
  Thread thread;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return thread;
  pthread_attr_setstacksize(&attributes, kThreadStackBytes);
  {
    // A new thread inherits its creator's signal mask, so the signals are held around
    // pthread_create and restored at the end of this block.
    const SignalsHeldOff held;
    if (pthread_create(&thread.handle_, &attributes, RunThread, work.get()) == 0) {
      // Released only on success; otherwise `work` still owns the object and frees it. The new
      // thread may already have deleted it, which is harmless as release merely forgets the
      // pointer.
      static_cast<void>(work.release());
      thread.started_ = true;
    }
  }
  pthread_attr_destroy(&attributes);
  return thread;
}

void Thread::join() {
  if (!started_) return;
  pthread_join(handle_, nullptr);
  started_ = false;
}

void Thread::detach() {
  if (!started_) return;
  pthread_detach(handle_);
  // Lets the destructor pass; the handle is not used again.
  started_ = false;
}

}  // namespace platform
