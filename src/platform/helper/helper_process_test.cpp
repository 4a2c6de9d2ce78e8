// SPDX-License-Identifier: MIT
// The device helper's process: where it is found, what it is started with,
// and that a helper which does not answer, or does not end, never holds the
// program up. /bin/sh stands in for the helper.
#include "platform/helper/helper_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "test_support/child_processes.h"
#include "test_support/temp_dir.h"

namespace platform::helper {
namespace {

using namespace std::chrono_literals;
using test_support::HasEnded;
using test_support::ProcessState;
using test_support::WaitUntil;

std::optional<HelperProcess> Shell(const std::string& script) {
  return HelperProcess::Start("/bin/sh", {"-c", script});
}

void MakeExecutable(const std::string& path, bool executable = true) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  chmod(path.c_str(), executable ? 0755 : 0644);
}

TEST(HelperBesideTest, FoundBesideTheProgramElseInItsLibexecFolder) {
  const test_support::TempDir temp("quorlane-helper-");
  const std::string build = temp.Path() + "/build/src";
  const std::string installed = temp.Path() + "/usr";
  MakeExecutable(build + "/quorlane-devices");
  MakeExecutable(installed + "/bin/quorlane");
  MakeExecutable(installed + "/libexec/quorlane/quorlane-devices");
  MakeExecutable(temp.Path() + "/plain/quorlane-devices", /*executable=*/false);
  EXPECT_EQ(HelperBeside(build + "/quorlane"), build + "/quorlane-devices");
  EXPECT_EQ(HelperBeside(installed + "/bin/quorlane"),
            installed + "/bin/../libexec/quorlane/quorlane-devices");
  EXPECT_EQ(HelperBeside(temp.Path() + "/plain/quorlane"), std::nullopt) << "not executable";
  EXPECT_EQ(HelperBeside(temp.Path() + "/elsewhere/quorlane"), std::nullopt);
  EXPECT_EQ(HelperBeside("quorlane"), std::nullopt);
}

TEST(HelperProcessTest, AMissingHelperIsNone) {
  EXPECT_FALSE(HelperProcess::Start("/nonexistent/quorlane-devices", {"sound-card"}));
}

// What the program says reaches the helper's input, its end too, and the
// helper's lines come back whole, however they are cut.
TEST(HelperProcessTest, LinesGoBothWaysAndTheInputEnds) {
  std::optional<HelperProcess> helper =
      Shell("printf 'ready\\nfir'; sleep 0.05; printf 'st\\nsecond\\n'; wc -c");
  ASSERT_TRUE(helper);
  const std::string big(300000, 'x');  // more than a socket holds
  ASSERT_TRUE(helper->SendAll(big, Clock::now() + 10s));
  helper->EndInput();
  const auto deadline = Clock::now() + 10s;
  EXPECT_EQ(helper->ReceiveLine(deadline), "ready");
  EXPECT_EQ(helper->ReceiveLine(deadline), "first");
  EXPECT_EQ(helper->ReceiveLine(deadline), "second");
  const std::optional<std::string> count = helper->ReceiveLine(deadline);
  ASSERT_TRUE(count);
  EXPECT_EQ(std::stoul(*count), big.size());
  EXPECT_EQ(helper->ReceiveLine(deadline), std::nullopt) << "the helper has ended";
}

// The helper has standard input, output and error only, no signal held off
// or ignored, and a stack limit with room for its libraries whatever the
// program's own.
TEST(HelperProcessTest, StartsCleanWithRoomForItsStack) {
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = rlim_t{64} * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
  // As the program has them: SIGPIPE ignored, and every signal held off on
  // the thread that starts the helper.
  const auto previous_pipe = signal(SIGPIPE, SIG_IGN);
  sigset_t all;
  sigset_t previous_mask;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous_mask);
  std::optional<HelperProcess> helper = Shell(
      "ls /proc/self/fd | tr '\\n' ' '; echo; ulimit -s;"
      " sed -n 's/^\\(SigBlk\\|SigIgn\\):[[:space:]]*//p' /proc/self/status;"
      " echo problem >&2");
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  signal(SIGPIPE, previous_pipe);
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &after), 0);
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &previous), 0);
  EXPECT_EQ(after.rlim_cur, small.rlim_cur) << "the program's own limit is given back";
  ASSERT_TRUE(helper);
  const auto deadline = Clock::now() + 10s;
  // ls's own listing of the folder is the fourth.
  EXPECT_EQ(helper->ReceiveLine(deadline), "0 1 2 3 ");
  const std::optional<std::string> stack_kib = helper->ReceiveLine(deadline);
  ASSERT_TRUE(stack_kib);
  EXPECT_GE(std::stoul(*stack_kib), 8192U);
  // Signals 1 to 31: the C library keeps the first real-time ones for
  // itself.
  const auto standard_signals = [&helper, deadline] {
    return std::stoull(helper->ReceiveLine(deadline).value_or("ffff"), nullptr, 16) & 0x7fffffffU;
  };
  EXPECT_EQ(standard_signals(), 0U) << "signals held off";
  EXPECT_EQ(standard_signals(), 0U) << "signals ignored";
  EXPECT_EQ(helper->ReceiveLine(deadline), std::nullopt) << "standard error is not the socket";
}

TEST(HelperProcessTest, AHelperThatDoesNotAnswerIsLateAndOneThatDoesNotEndIsEnded) {
  std::optional<HelperProcess> helper = Shell("exec sleep 60");
  ASSERT_TRUE(helper);
  const pid_t pid = helper->pid();
  const auto start = Clock::now();
  std::string said;
  EXPECT_EQ(helper->Receive(said, Clock::now() + 100ms), HelperProcess::Received::kLate);
  EXPECT_EQ(helper->ReceiveLine(Clock::now() + 100ms), std::nullopt);
  helper->WaitForEnd(Clock::now() + 100ms);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_NE(kill(pid, 0), 0) << "the helper was ended and reaped";
  EXPECT_FALSE(helper->SendNow("x")) << "nothing goes to a helper that has gone";
}

// A line longer than any the helper may send is the helper's fault: it is
// ended and reaped, and nothing it sent is taken, then or later.
TEST(HelperProcessTest, ALineLongerThanTheProtocolAllowsEndsTheHelper) {
  // 4 MiB, far more than any line, and few enough that a reader that takes
  // it all still comes back.
  std::optional<HelperProcess> helper =
      Shell("head -c 4194304 /dev/zero; echo; echo after; exec sleep 60");
  ASSERT_TRUE(helper);
  const pid_t pid = helper->pid();
  const std::optional<std::string> line = helper->ReceiveLine(Clock::now() + 10s);
  EXPECT_FALSE(line) << "a line of " << line.value_or("").size() << " bytes was taken";
  EXPECT_EQ(ProcessState(pid), std::nullopt) << "the helper was not ended and reaped";
  EXPECT_EQ(helper->ReceiveLine(Clock::now() + 1s), std::nullopt);
  EXPECT_FALSE(helper->SendNow("x"));
}

// A helper that has ended is reaped as soon as its end is seen, by a read
// (its side of the socket closed) or by a send (nobody reads it): no zombie
// is left while the program goes on.
TEST(HelperProcessTest, AHelperSeenToHaveEndedIsReapedAtOnce) {
  struct Case {
    const char* name;
    const char* script;
    std::function<void(HelperProcess&)> see_the_end;
  };
  const Case cases[] = {
      {"by a read", "exit 0",
       [](HelperProcess& helper) {
         std::string said;
         EXPECT_EQ(helper.Receive(said, Clock::now() + 10s), HelperProcess::Received::kEnded);
       }},
      {"by a send", "kill -KILL $$",
       [](HelperProcess& helper) { EXPECT_FALSE(helper.SendNow("x")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HelperProcess> helper = Shell(c.script);
    ASSERT_TRUE(helper);
    const pid_t pid = helper->pid();
    ASSERT_TRUE(WaitUntil([pid] { return HasEnded(pid); }));
    c.see_the_end(*helper);
    EXPECT_EQ(ProcessState(pid), std::nullopt) << "left a zombie";
  }
}

}  // namespace
}  // namespace platform::helper
