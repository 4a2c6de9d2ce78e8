// The program itself in a pseudo-terminal: how a run ends, as a user sees it,
// in a UTF-8 locale and in one of ISO 8859-1.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "support/pty_process.h"
#include "support/shell_command.h"
#include "test_support/temp_dir.h"

namespace {

using test_support::PtyProcess;

const std::map<std::string, std::string> kXterm = {{"TERM", "xterm-256color"},
                                                   {"COLORTERM", ""},
                                                   {"NO_COLOR", ""},
                                                   {"LC_ALL", "C.UTF-8"},
                                                   {"LOCPATH", ""}};
const char* const kMenuHelp = "Use Number or Cursor Keys to Select Choice";

// What the program wrote after it gave the terminal back.
std::string AfterTheRun(const PtyProcess& process) {
  const std::string& output = process.Output();
  const std::size_t left = output.rfind("\x1b[?1049l");
  return left == std::string::npos ? std::string() : output.substr(left + 8);
}

TEST(QuorlaneRunTest, QuitLeavesTheCreditsInViewAndEndsWithStatus0) {
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Send("6\r");
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  const std::string after = AfterTheRun(process);
  EXPECT_NE(after.find("Quorlane -- v 1.30"), std::string::npos);
  EXPECT_NE(after.find("Free to distribute without fee!"), std::string::npos);
  EXPECT_EQ(after.find('\x1b'), std::string::npos) << "no control sequence after the run";
  // Rows 1 to 22, so that the prompt comes on row 23.
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 22);
  const auto fresh = PtyProcess::FreshSettings();
  const auto now = process.Settings();
  ASSERT_TRUE(fresh && now);
  EXPECT_TRUE(PtyProcess::SameSettings(*fresh, *now));
}

// A locale is taken at its name's word for UTF-8, installed or not: the
// terminal it describes shows every glyph as it is.
TEST(QuorlaneRunTest, ALocaleNamedUtf8ShowsTheGlyphsInUtf8EvenWhenNotInstalled) {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::map<std::string, std::string> environment = kXterm;
    environment["LC_ALL"] = "";
    environment[variable] = "xx_YY.UTF-8";
    PtyProcess process({QUORLANE_PATH}, environment);
    ASSERT_TRUE(process.WaitForOutput(kMenuHelp)) << variable;
    // The menu box's lines, from U+2500 on.
    const std::string& output = process.Output();
    EXPECT_TRUE(output.find("\xE2\x94") != std::string::npos ||
                output.find("\xE2\x95") != std::string::npos)
        << variable;
    EXPECT_EQ(process.Output().find("\x1b(0"), std::string::npos) << variable << ": line drawing";
    process.Send("6\r");
    ASSERT_TRUE(process.Wait()) << variable;
  }
}

TEST(QuorlaneRunTest, CtrlCInTheLookupEndsWithBreak) {
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Send("2\r");
  ASSERT_TRUE(process.WaitForOutput("Enter State abbreviation"));
  process.Send("ny\x03");
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 130);
  const std::string after = AfterTheRun(process);
  EXPECT_NE(after.find("ny*Break*"), std::string::npos) << after;
}

TEST(QuorlaneRunTest, TerminatedRunLeavesNothingBehind) {
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Signal(SIGTERM);
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->signaled);
  EXPECT_EQ(AfterTheRun(process), "");
}

// An xterm in a locale of ISO 8859-1, generated for the tests into a folder
// of their own: localedef needs no root there.
class Latin1RunTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test_support::ShellOutput("command -v localedef").empty()) {
      skip_reason_ = "localedef is not installed";
      return;
    }
    dir_.emplace("quorlane-locale-");
    folder_ = dir_->Path();
    // Exit status 1 means warnings, with the locale made all the same.
    test_support::ShellOutput("localedef -i en_US -f ISO-8859-1 '" + folder_ +
                              "/en_US.ISO-8859-1'");
    charmap_ = test_support::ShellOutput("env LOCPATH='" + folder_ +
                                         "' LC_ALL=en_US.ISO-8859-1 locale charmap");
    // With LOCPATH set, glibc's newlocale() leaks its copy of the path, made
    // with argz_add_sep(); the TLS library under the print spooler's client
    // calls it as it loads. GCC's runtime names the function __argz_add_sep,
    // clang's argz_add_sep: a suppression matches any name that holds it.
    std::ofstream(folder_ + "/leaks-of-others") << "leak:argz_add_sep\n";
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_EQ(charmap_, "ISO-8859-1\n")
        << "no locale made in " << folder_ << " (its sources come in the package locales)";
  }

  static std::map<std::string, std::string> Environment() {
    const char* leak_options = std::getenv("LSAN_OPTIONS");
    return {
        {"TERM", "xterm-256color"},
        {"COLORTERM", ""},
        {"NO_COLOR", ""},
        {"LOCPATH", folder_},
        {"LC_ALL", "en_US.ISO-8859-1"},
        {"LSAN_OPTIONS", std::string(leak_options ? leak_options : "") +
                             ":print_suppressions=0:suppressions=" + folder_ + "/leaks-of-others"}};
  }

  // Describes every byte from 80 up that ISO 8859-1 does not print (every
  // UTF-8 sequence has at least one); empty when there is none.
  static std::string NotLatin1(const std::string& bytes) {
    std::string faults;
    for (std::size_t i = 0; i < bytes.size() && faults.size() < 200; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte >= 0x80 && byte < 0xA0) {
        faults += " " + std::to_string(byte) + " at " + std::to_string(i);
      }
    }
    return faults;
  }

  // The line-drawing set was used, and ASCII is in G0 when the run is over.
  static void ExpectAsciiLeftInG0(const std::string& output) {
    const std::size_t lines = output.rfind("\x1b(0");
    const std::size_t ascii = output.rfind("\x1b(B");
    ASSERT_NE(lines, std::string::npos);
    ASSERT_NE(ascii, std::string::npos);
    EXPECT_GT(ascii, lines);
    EXPECT_GT(ascii, output.rfind("\x1b[?1049l"));
  }

 private:
  static inline std::string skip_reason_;
  static inline std::optional<test_support::TempDir> dir_;
  static inline std::string folder_;
  static inline std::string charmap_;
};

TEST_F(Latin1RunTest, TheScreenAndTheCreditsComeInLatin1AndLineDrawing) {
  PtyProcess process({QUORLANE_PATH}, Environment());
  // The box is drawn in the line-drawing set; the arrows stand as ASCII.
  ASSERT_TRUE(process.WaitForOutput("Cursor Keys to Select Choice"));
  EXPECT_NE(process.Output().find(">> M"), std::string::npos);
  EXPECT_NE(process.Output().find("\x1b(0lqqqq"), std::string::npos);
  process.Send("6\r");
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  EXPECT_EQ(NotLatin1(process.Output()), "");
  ExpectAsciiLeftInG0(process.Output());

  // The credits left in view are plain text, their box in ASCII.
  const std::string after = AfterTheRun(process);
  EXPECT_EQ(after.find('\x1b', after.find("\x1b(B") + 1), std::string::npos) << after;
  const std::string edge = "+" + std::string(77, '-') + "+";
  const std::size_t top = after.find(edge);
  ASSERT_NE(top, std::string::npos) << after;
  EXPECT_NE(after.find(edge, top + 1), std::string::npos) << after;
  EXPECT_NE(after.find("Quorlane -- v 1.30"), std::string::npos);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 22);
}

TEST_F(Latin1RunTest, TerminatedRunLeavesAsciiInG0) {
  PtyProcess process({QUORLANE_PATH}, Environment());
  ASSERT_TRUE(process.WaitForOutput("Cursor Keys to Select Choice"));
  process.Signal(SIGTERM);
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->signaled);
  ExpectAsciiLeftInG0(process.Output());
  EXPECT_EQ(NotLatin1(process.Output()), "");
}

}  // namespace
