// SPDX-License-Identifier: MIT
// The program with a stand-in for its device helper that breaks the
// protocol, beside a copy of the program: the spooler's helper answers one
// of its three questions with zeros that never end a line. The print goes
// on as with a spooler that does not answer, and the helper is ended and
// reaped.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/child_processes.h"
#include "test_support/isolated_environment.h"
#include "test_support/program_facts.h"
#include "test_support/pty_process.h"
#include "test_support/stand_in_helper.h"
#include "test_support/temp_dir.h"
#include "test_support/vterm_screen.h"

namespace {

using test_support::PtyProcess;
using namespace std::chrono_literals;

// Answers as a spooler with a ready default destination would, but for
// the task FLOOD, which gets zeros without end.
const char* const kStandIn = R"(if [ "$1" = "$FLOOD" ]; then exec cat /dev/zero; fi
case "$1" in
  spooler-ask) echo ready; echo default ;;
  spooler-status) echo ready; printf 'found\n3\ntrue\nstand-in\n' ;;
  spooler-submit) cat > /dev/null; echo ready; echo submitted ;;
esac)";

TEST(HelperFaultsTest, ASpoolerHelperThatSendsNoLineEndFailsThePrint) {
  struct Case {
    const char* flooded_task;
    const char* shown;
  };
  const Case cases[] = {
      {"spooler-ask", "Turn Printer ON!"},
      {"spooler-status", "Turn Printer ON!"},
      {"spooler-submit", "Printing failed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flooded_task);
    const test_support::TempDir dir("quorlane-faults-");
    const std::string program = test_support::ProgramWithStandInHelper(
        QUORLANE_PATH, dir.Path(), std::string("FLOOD=") + c.flooded_task + "\n" + kStandIn);
    PtyProcess process({program}, test_support::IsolatedEnvironment(dir.Path()));
    ASSERT_TRUE(process.WaitForOutput(std::string(program_facts::kMenuHelp)));
    process.Send(program_facts::Choose(program_facts::kNamesItem));
    ASSERT_TRUE(process.WaitForOutput("Print this screen"));
    process.Send("y");
    // The longest deadline of a question is the 10 s a helper has to load
    // libcups and say it is ready; this is far beyond it.
    test_support::VtermScreen screen;
    std::size_t fed = 0;
    const bool shown = test_support::WaitUntil(
        [&] {
          process.Collect(20);
          screen.Feed(std::string_view(process.Output()).substr(fed));
          fed = process.Output().size();
          return screen.Shows(c.shown);
        },
        30s);
    EXPECT_TRUE(shown) << "the screen after Y:\n" << screen.Text();
    if (shown) {
      EXPECT_EQ(test_support::ChildrenOf(process.pid()), std::vector<pid_t>{})
          << "a helper was left running or unreaped";
    }
    process.Signal(SIGTERM);
    EXPECT_TRUE(process.Wait(10000));
  }
}

}  // namespace
