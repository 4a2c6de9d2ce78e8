// SPDX-License-Identifier: MIT
#include "platform/quiet_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Checks quiet threads from the inside: FactsOfThisThread runs on the thread under test and
// records its stack size, alternate stack and signal mask. The first test reads those facts after
// joining. The second has a detached thread, which cannot be joined, and learns through a pipe
// that the work ran.
struct ThreadFacts {
  std::size_t stack_bytes = 0;
  bool alternate_stack = false;
  bool faults_taken = false;
  bool other_signals_held_off = false;
};

ThreadFacts FactsOfThisThread() {
  ThreadFacts facts;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &facts.stack_bytes);
    pthread_attr_destroy(&attributes);
  }
  stack_t stack{};
  // A null new stack makes this a query that changes nothing, as the null set does for
  // pthread_sigmask below.
  facts.alternate_stack = sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) == 0;
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  facts.faults_taken = sigismember(&mask, SIGSEGV) == 0 && sigismember(&mask, SIGBUS) == 0 &&
                       sigismember(&mask, SIGFPE) == 0 && sigismember(&mask, SIGILL) == 0;
  facts.other_signals_held_off = sigismember(&mask, SIGINT) == 1 &&
                                 sigismember(&mask, SIGTERM) == 1 &&
                                 sigismember(&mask, SIGWINCH) == 1;
  return facts;
}

// Every thread started through QuietThread has the program's own stack
// size whatever the limit says, an alternate signal stack, and takes its
// own faults but no other signal.
TEST(QuietThreadTest, HasItsOwnStackAnAlternateStackAndTakesOnlyItsFaults) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
  rlimit small = saved;
  // Lowers only the soft limit, to 64 KiB, far below the 8 MiB expected; the hard limit stays, so
  // the old value can be restored.
  small.rlim_cur = rlim_t{64} * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
  ThreadFacts facts;
  // The thread writes to a local of this test through a reference, so the facts may be read only
  // after join.
  platform::Thread thread = platform::QuietThread([&facts] { facts = FactsOfThisThread(); });
  ASSERT_TRUE(thread.joinable());
  thread.join();
  setrlimit(RLIMIT_STACK, &saved);
  EXPECT_GE(facts.stack_bytes, platform::kThreadStackBytes);
  EXPECT_TRUE(facts.alternate_stack);
  EXPECT_TRUE(facts.faults_taken);
  EXPECT_TRUE(facts.other_signals_held_off);
}

TEST(QuietThreadTest, ADetachedThreadRunsItsWork) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // The descriptor is captured by value, since a detached thread may outlive the locals here.
  ASSERT_TRUE(platform::StartQuietThread([fd = pipe_fds[1]] {
    const char done = 'x';
    [[maybe_unused]] const ssize_t written = write(fd, &done, 1);
  }));
  char got = 0;
  // Blocks until the thread has written, which also keeps the descriptors open until then.
  EXPECT_EQ(read(pipe_fds[0], &got, 1), 1);
  EXPECT_EQ(got, 'x');
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
