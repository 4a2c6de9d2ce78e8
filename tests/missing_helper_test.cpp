// SPDX-License-Identifier: MIT
// The program copied without its device helper: it runs as on a machine
// without the devices the helper serves ("Turn Printer ON!" with a ready
// spooler, no sound card, the lock keys from elsewhere), and once the run
// has ended and the terminal is given back it says on standard error what
// went unused and where it looked for the helper. With its helper beside
// it, or with nothing that wanted one, it says nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "test_support/child_processes.h"
#include "test_support/isolated_environment.h"
#include "test_support/private_spooler.h"
#include "test_support/program_facts.h"
#include "test_support/pty_process.h"
#include "test_support/stand_in_helper.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::PtyProcess;

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Case {
  const char* name;
  bool helper_beside;  // the real helper copied beside the program
  bool print;          // Y at the names list's print question
  // A sound configuration that defines a device, and an X display: both
  // want the helper at start-up.
  bool sound_and_display;
  // What standard error holds after the run, DIR standing for the folder
  // that holds bin/quorlane.
  std::string said;
};

TEST(MissingHelperTest, SaysWhatWentUnusedAndWhereItLookedOnceTheRunHasEnded) {
  const std::string reason = test_support::PrivateSpooler::ReasonToSkip();
  if (!reason.empty()) GTEST_SKIP() << reason;
  const std::string not_found =
      " not used: the device helper quorlane-devices was not found at DIR/bin/quorlane-devices "
      "or DIR/libexec/quorlane/quorlane-devices\n";
  const Case cases[] = {
      {"a print without the helper", false, true, false,
       "quorlane: the print spooler was" + not_found},
      {"a sound card and a display without the helper", false, false, true,
       "quorlane: the sound card and the X server's lock keys were" + not_found},
      {"nothing that wants the helper", false, false, false, ""},
      {"a print with the helper", true, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::PrivateSpooler spooler;
    std::string error;
    ASSERT_TRUE(spooler.Start(error)) << error;
    const test_support::TempDir dir("quorlane-no-helper-");
    std::filesystem::create_directories(dir.Path() + "/bin");
    const std::string program = dir.Path() + "/bin/quorlane";
    std::filesystem::copy_file(QUORLANE_PATH, program);
    if (c.helper_beside) {
      std::filesystem::copy_file(test_support::RealHelperBeside(QUORLANE_PATH),
                                 dir.Path() + "/bin/quorlane-devices");
    }
    std::map<std::string, std::string> environment = test_support::IsolatedEnvironment(dir.Path());
    // The private spooler's own settings, in this process's environment.
    environment.erase("CUPS_SERVER");
    if (c.sound_and_display) {
      std::ofstream(dir.Path() + "/sound.conf") << "pcm.!default { type null }\n";
      environment["ALSA_CONFIG_PATH"] = dir.Path() + "/sound.conf";
      environment["DISPLAY"] = ":97";
    }
    const std::string said_file = dir.Path() + "/standard-error";
    PtyProcess process({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program, said_file}, environment);
    ASSERT_TRUE(process.WaitForOutput(std::string(program_facts::kMenuHelp)));
    if (c.print) {
      process.Send(program_facts::Choose(program_facts::kNamesItem));
      ASSERT_TRUE(process.WaitForOutput("Print this screen"));
      // Return at each printer message (each drawn anew, after its chime)
      // and at the continue prompt, until the menu is back: three messages
      // and the prompt at most.
      bool printer_off = false;
      bool back = false;
      std::string key = "y";
      for (int keys = 0; keys <= 4 && !back; ++keys) {
        const std::size_t from = process.Output().size();
        process.Send(key);
        key = "\r";
        const auto came = [&process, from](std::string_view text) {
          return process.Output().find(text, from) != std::string::npos;
        };
        ASSERT_TRUE(test_support::WaitUntil(
            [&] {
              process.Collect(20);
              return came(program_facts::kMenuHelp) || came("Turn Printer ON!") ||
                     came("Press <Return> to continue");
            },
            std::chrono::seconds(30)))
            << "no message, prompt or menu after the key";
        back = came(program_facts::kMenuHelp);
        if (!back && came("Turn Printer ON!")) printer_off = true;
      }
      ASSERT_TRUE(back) << "not back at the menu";
      if (c.helper_beside) {
        EXPECT_FALSE(printer_off);
        EXPECT_TRUE(spooler.WaitForCapture()) << "the job never reached the spooler";
      } else {
        EXPECT_TRUE(printer_off) << "the print question went on without a printer message";
      }
    }
    const std::size_t before_quit = process.Output().size();
    process.Send(program_facts::Choose(program_facts::kQuitItem));
    const std::optional<PtyProcess::Exit> exit = process.Wait(10000);
    ASSERT_TRUE(exit) << "the run did not end";
    EXPECT_FALSE(exit->signaled);
    EXPECT_EQ(exit->code, 0);
    // The program names the folders as it finds itself, links resolved.
    const std::string folder = std::filesystem::canonical(dir.Path()).string();
    std::string expected = c.said;
    for (std::size_t at; (at = expected.find("DIR")) != std::string::npos;) {
      expected.replace(at, 3, folder);
    }
    EXPECT_EQ(FileText(said_file), expected);
    // The screen itself is as ever: the credits left in view, nothing said there.
    EXPECT_EQ(process.Output().find("quorlane:", before_quit), std::string::npos);
  }
}

}  // namespace
