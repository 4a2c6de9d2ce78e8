// SPDX-License-Identifier: MIT
// The program itself in a pseudo-terminal: how a run ends, as a user sees it,
// in a UTF-8 locale and in one of ISO 8859-1.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/terminal/cp437.h"
#include "test_support/output_scanner.h"
#include "test_support/program_facts.h"
#include "test_support/pty_process.h"
#include "test_support/sanitizers.h"
#include "test_support/shell_command.h"
#include "test_support/temp_dir.h"
#include "test_support/vterm_screen.h"

namespace {

using test_support::PtyProcess;

const std::map<std::string, std::string> kXterm = {{"TERM", "xterm-256color"},
                                                   {"COLORTERM", ""},
                                                   {"NO_COLOR", ""},
                                                   {"LC_ALL", "C.UTF-8"},
                                                   {"LOCPATH", ""}};
const std::string kMenuHelp{program_facts::kMenuHelp};
const std::string kChooseQuit = program_facts::Choose(program_facts::kQuitItem);
const char* const kMenuItem = "Chime ON/OFF";

// What the program wrote after it gave the terminal back.
std::string AfterTheRun(const PtyProcess& process) {
  const std::string& output = process.Output();
  const std::size_t left = output.rfind("\x1b[?1049l");
  return left == std::string::npos ? std::string() : output.substr(left + 8);
}

TEST(QuorlaneRunTest, QuitLeavesTheCreditsInViewAndEndsWithStatus0) {
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Send(kChooseQuit);
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  const std::string after = AfterTheRun(process);
  EXPECT_NE(after.find(program_facts::kTitle), std::string::npos);
  EXPECT_NE(after.find(program_facts::kDistributionNote), std::string::npos);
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

using test_support::kAddressSanitizer;

// Every character whose PC code is a control code, as UTF-8 text.
std::string ControlCodeGlyphs() {
  std::string glyphs;
  for (int code = 1; code <= 0x7F; code = code == 0x1F ? 0x7F : code + 1) {
    platform::terminal::AppendUtf8(glyphs,
                                   platform::terminal::Cp437Glyph(static_cast<std::uint8_t>(code)));
  }
  return glyphs;
}

// Characters typed or pasted as text are never keys: in the menu the note
// (13) takes no choice; in the lookup the heart (3) is no Ctrl-C, the left
// arrow (27) no Escape.
TEST(QuorlaneRunTest, ControlCodeGlyphsTypedOrPastedAreNoKeys) {
  const std::string glyphs = ControlCodeGlyphs();
  const std::string pasted = "\x1b[200~" + glyphs + "\x1b[201~";
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Send(glyphs + pasted + "2\r");
  ASSERT_TRUE(process.WaitForOutput("Enter State abbreviation")) << "the menu took another choice";
  process.Send("\x1b[200~I \u2665 NY\x1b[201~" + glyphs + pasted);
  // Ctrl-U clears the line: then an answer.
  process.Send("\x15ny\r");
  ASSERT_TRUE(process.WaitForOutput("Albany")) << AfterTheRun(process);
  process.Send("n");
  ASSERT_TRUE(process.WaitForOutput("<ESC> to Quit"));
  const std::size_t before_menu = process.Output().size();
  process.Send("\x1b");
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp, before_menu));
  process.Send("6\r");
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0) << AfterTheRun(process);
  EXPECT_EQ(process.Output().find("*Break*"), std::string::npos);
}

// The terminal's answer to the start-up questions, in two pieces that a slow
// link delivers 100 ms apart: the first read by the program, then the rest.
struct SplitReply {
  std::string reply;
  std::size_t cut;
};

void SendInTwoPieces(PtyProcess& process, const SplitReply& split) {
  process.Send(split.reply.substr(0, split.cut));
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (process.UnreadInput().value_or(0) > 0 && std::chrono::steady_clock::now() < limit) {
    process.Collect(5);
  }
  // Past the lone Escape's 50 ms, well within the reply's second.
  process.Collect(100);
  process.Send(split.reply.substr(split.cut));
}

const SplitReply kSplitReplies[] = {
    {"\x1b[?62;22c", 1}, {"\x1b[?62;22c", 2},         {"\x1b[?62;22c", 3},
    {"\x1b[?62;22c", 6}, {"\x1b[?2u\x1b[?62;22c", 1}, {"\x1b[?2u\x1b[?62;22c", 3},
};

// At start-up the reply moves no highlight: Enter takes item 1.
TEST(QuorlaneRunTest, AReplySplitAtStartUpIsNoKey) {
  for (const SplitReply& split : kSplitReplies) {
    SCOPED_TRACE(testing::Message()
                 << "cut after byte " << split.cut << " of " << split.reply.substr(1));
    PtyProcess process({QUORLANE_PATH}, kXterm);
    ASSERT_TRUE(process.WaitForOutput("\x1b[c"));
    SendInTwoPieces(process, split);
    ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
    process.Send("\r");
    EXPECT_TRUE(process.WaitForOutput("Print this screen"));
    EXPECT_EQ(process.Output().find("Enter State abbreviation"), std::string::npos);
  }
}

// A reply that comes late, while an abbreviation is typed, is not typed.
TEST(QuorlaneRunTest, AReplySplitInTheLookupIsNotTyped) {
  for (const SplitReply& split : kSplitReplies) {
    SCOPED_TRACE(testing::Message()
                 << "cut after byte " << split.cut << " of " << split.reply.substr(1));
    PtyProcess process({QUORLANE_PATH}, kXterm);
    ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
    process.Send("2\r");
    ASSERT_TRUE(process.WaitForOutput("Enter State abbreviation"));
    process.Send("n");
    SendInTwoPieces(process, split);
    process.Send("y\r");
    EXPECT_TRUE(process.WaitForOutput("Albany"));
  }
}

// The screen the program's output draws, for failure messages.
std::string ScreenNow(const PtyProcess& process) {
  test_support::VtermScreen screen;
  screen.Feed(process.Output());
  return screen.Text();
}

// A screen reader reads at the terminal's cursor, shown or hidden, and
// follows it: after each menu move the hidden cursor rests on the
// highlighted item's first letter (not on the row the highlight left), and
// at the print question on the question.
class FocusRunTest : public testing::Test {
 protected:
  // Feeds the program's frames, each whole, into the screen until `shown`
  // holds after one; false when none did within the time.
  bool AwaitFrame(const std::function<bool()>& shown) {
    const std::string frame_end = "\x1b[?2026l";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 ||
          !process_.WaitForOutput(frame_end, fed_, static_cast<int>(left.count()))) {
        return false;
      }
      const std::size_t end = process_.Output().find(frame_end, fed_) + frame_end.size();
      screen_.Feed(std::string_view(process_.Output()).substr(fed_, end - fed_));
      fed_ = end;
      if (shown()) return true;
    }
  }
  // The item in the menu's highlight colours (black on light grey), 0 for none.
  int HighlightedItem() const {
    for (int item = 1; item <= program_facts::kMenuItemCount; ++item) {
      const int row = program_facts::kMenuFirstRow + item - 1;
      if (screen_.CellAt(row, program_facts::MenuTextColumn(item)).background == 7) return item;
    }
    return 0;
  }
  std::pair<int, int> Cursor() const {
    const test_support::VtermScreen::Cursor cursor = screen_.CursorNow();
    EXPECT_FALSE(cursor.visible);
    return {cursor.row, cursor.column};
  }

  PtyProcess process_{{QUORLANE_PATH}, kXterm};
  test_support::VtermScreen screen_;
  std::size_t fed_ = 0;
};

TEST_F(FocusRunTest, TheHiddenCursorRestsOnTheHighlightedItemAndOnThePrintQuestion) {
  namespace facts = program_facts;
  ASSERT_TRUE(AwaitFrame([this] { return HighlightedItem() == 1; })) << screen_.Text();
  const std::pair<const char*, int> moves[] = {
      {"\x1b[B", 2}, {"\x1b[A", 1}, {"4", 4}, {"2", 2}, {"\x1b[A", 1}};
  for (const auto& [key, item] : moves) {
    SCOPED_TRACE("to item " + std::to_string(item));
    process_.Send(key);
    ASSERT_TRUE(AwaitFrame([this, item = item] { return HighlightedItem() == item; }))
        << screen_.Text();
    EXPECT_EQ(Cursor(),
              std::make_pair(facts::kMenuFirstRow + item - 1, facts::MenuTextColumn(item)))
        << screen_.Text();
  }

  process_.Send("\r");
  const std::string question = "Print this screen (Y/N)?";
  int row = 0;
  ASSERT_TRUE(AwaitFrame([&] {
    for (row = 1; row <= 25; ++row) {
      if (screen_.Row(row).find(question) != std::string::npos) return true;
    }
    return false;
  })) << screen_.Text();
  const int column = static_cast<int>(screen_.Row(row).find(question)) + 1;
  EXPECT_EQ(Cursor(), std::make_pair(row, column)) << "on the question's first letter";
  process_.Signal(SIGTERM);
  ASSERT_TRUE(process_.Wait());
}

// Control strings a terminal sends unasked (or to a shell that asked just
// before the program started), each with a digit from 2 to 6 last among its
// digits, so that typed they would move the menu's highlight off item 1.
struct UnaskedString {
  const char* name;
  std::string bytes;
};

std::string ClipboardReply() {
  std::string reply = "\x1b]52;c;";
  while (reply.size() < 4096) reply += "SGVsbG8sIHdvcmxkIQo=";
  return reply + "\x07";
}

const UnaskedString kUnaskedStrings[] = {
    {"OSC 11 background", "\x1b]11;rgb:2828/2c2c/3434\x1b\\"},
    {"OSC 4 palette colour", "\x1b]4;3;rgb:cdcd/0000/0000\x07"},
    {"OSC 52 clipboard", ClipboardReply()},
    {"DCS XTVERSION", "\x1bP>|xterm(379)\x1b\\"},
    {"DCS XTGETTCAP", "\x1bP1+r436f=323536\x1b\\"},
    {"APC kitty graphics", "\x1b_Gi=42;OK\x1b\\"},
    {"PM", "\x1b^page 4\x1b\\"},
    {"SOS", "\x1bXpart 5\x1b\\"},
};

// Each kind, whole and then split after its introducer, in the menu: its
// digits move no highlight, so Down and Enter take the item after the
// first, the lookup.
static_assert(program_facts::kLookupItem == 2, "Down from item 1 takes the lookup");
TEST(QuorlaneRunTest, ControlStringsNobodyAskedForMoveNoHighlight) {
  for (const UnaskedString& string : kUnaskedStrings) {
    SCOPED_TRACE(string.name);
    PtyProcess process({QUORLANE_PATH}, kXterm);
    ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
    process.Send(string.bytes);
    SendInTwoPieces(process, {string.bytes, 2});
    process.Send("\x1b[B\r");
    EXPECT_TRUE(process.WaitForOutput("Enter State abbreviation"))
        << "Down from item 1 and Enter did not take item " << program_facts::kLookupItem << ":\n"
        << ScreenNow(process);
    process.Signal(SIGTERM);
    ASSERT_TRUE(process.Wait());
  }
}

// Each kind, whole and then split before its last byte, in the lookup's
// question between the keys of an answer: only those keys are typed.
TEST(QuorlaneRunTest, ControlStringsNobodyAskedForAreNotTypedInTheLookup) {
  for (const UnaskedString& string : kUnaskedStrings) {
    SCOPED_TRACE(string.name);
    PtyProcess process({QUORLANE_PATH}, kXterm);
    ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
    process.Send(program_facts::Choose(program_facts::kLookupItem));
    ASSERT_TRUE(process.WaitForOutput("Enter State abbreviation"));
    process.Send("n" + string.bytes);
    SendInTwoPieces(process, {string.bytes, string.bytes.size() - 1});
    process.Send("y\r");
    EXPECT_TRUE(process.WaitForOutput("Albany")) << "the answer was not NY:\n"
                                                 << ScreenNow(process);
    process.Signal(SIGTERM);
    ASSERT_TRUE(process.Wait());
  }
}

// A start that fails names what failed and the system's reason, ends with
// status 2, and leaves the terminal as it was.
TEST(QuorlaneRunTest, AStartUpFailureNamesItsCause) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's and UndefinedBehaviorSanitizer's checks open pipes of "
                    "their own, which four file descriptors leave no room for";
  }
  const std::string program = QUORLANE_PATH;
  // Only standard input, output and error open, and room for one more file:
  // enough to load the program, too few for its pipe.
  const std::string command =
      "for fd in /proc/$$/fd/*; do fd=${fd##*/}; ((fd > 2)) && eval \"exec $fd>&-\"; done; "
      "ulimit -n 4 && exec \"$0\"";
  PtyProcess process({"/bin/bash", "-c", command, program}, kXterm);
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 2);
  EXPECT_NE(process.Output().find("quorlane: cannot make the wake-up pipe: Too many open files"),
            std::string::npos)
      << process.Output();
  const auto fresh = PtyProcess::FreshSettings();
  const auto now = process.Settings();
  ASSERT_TRUE(fresh && now);
  EXPECT_TRUE(PtyProcess::SameSettings(*fresh, *now));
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

  // The first byte an ISO 8859-1 terminal would take as a control, C1
  // ones among them (every UTF-8 sequence has at least one); empty when
  // there is none.
  static std::string NotLatin1(const std::string& bytes) {
    return test_support::OutputFault(
        bytes, {false, "\r\n\a\x18", test_support::OutputRules::Escapes::kAny});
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
  process.Send(kChooseQuit);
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
  EXPECT_NE(after.find(program_facts::kTitle), std::string::npos);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 22);
}

// A character typed in the locale's character set is read in it: the
// xterm's e acute (0xE9) is typed into the lookup and shown.
TEST_F(Latin1RunTest, TypedCharactersAreReadInTheLocalesCharacterSet) {
  PtyProcess process({QUORLANE_PATH}, Environment());
  ASSERT_TRUE(process.WaitForOutput("Cursor Keys to Select Choice"));
  process.Send("2\r");
  ASSERT_TRUE(process.WaitForOutput("Enter State abbreviation"));
  const std::size_t asked = process.Output().size();
  process.Send("\xe9");
  EXPECT_TRUE(process.WaitForOutput("\xe9", asked));
  process.Signal(SIGTERM);
  ASSERT_TRUE(process.Wait());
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

// The program's menu as a terminal of each family shows it, against the
// same menu in an xterm: monochrome terminals look as with NO_COLOR (reverse
// for the highlight), 8-colour ones have bright foregrounds as bold.
struct FamilyLook {
  const char* term;
  bool monochrome;
};

// What differs between a cell and the xterm's cell `want`, as a terminal
// of 8 colours (bright as bold) or none (`monochrome`, where `want` is of
// NO_COLOR) shows it; empty when nothing does.
std::string LookFault(const test_support::VtermScreen::Cell& got,
                      test_support::VtermScreen::Cell want, bool monochrome) {
  if (!monochrome && want.foreground >= 8 && want.foreground < 16) {
    want.foreground -= 8;
    want.bold = true;
  }
  // Bold shows on a glyph only; the clock's digits may differ, should the
  // minute turn between the two runs.
  const bool glyph = got.character != 0 && got.character != ' ';
  const bool digits = got.character >= '0' && got.character <= '9';
  const auto blank = [](std::uint32_t c) { return c == 0 ? std::uint32_t{' '} : c; };
  if ((digits || blank(got.character) == blank(want.character)) &&
      got.foreground == want.foreground && got.background == want.background &&
      got.reverse == want.reverse && got.underline == want.underline &&
      (!glyph || got.bold == want.bold)) {
    return "";
  }
  const auto describe = [](const test_support::VtermScreen::Cell& cell) {
    return "U+" + std::to_string(cell.character) + " fg " + std::to_string(cell.foreground) +
           " bg " + std::to_string(cell.background) + (cell.bold ? " bold" : "") +
           (cell.reverse ? " reverse" : "") + (cell.underline ? " underline" : "");
  };
  return describe(got) + ", not " + describe(want);
}

class TerminalFamilyLookTest : public testing::TestWithParam<FamilyLook> {
 protected:
  // The screen of the main menu in TERM=`term`.
  static void MenuIn(const std::map<std::string, std::string>& env,
                     test_support::VtermScreen& screen) {
    PtyProcess process({QUORLANE_PATH}, env);
    ASSERT_TRUE(process.WaitForOutput(kMenuItem));
    const std::size_t shown = process.Output().find(kMenuItem);
    ASSERT_TRUE(process.WaitForOutput("\x1b[?2026l", shown));
    screen.Feed(process.Output());
  }
};

TEST_P(TerminalFamilyLookTest, MenuAsTheTerminalCanShowIt) {
  const FamilyLook& look = GetParam();
  std::map<std::string, std::string> reference_env = kXterm;
  if (look.monochrome) reference_env["NO_COLOR"] = "1";
  test_support::VtermScreen reference;
  MenuIn(reference_env, reference);
  std::map<std::string, std::string> env = kXterm;
  env["TERM"] = look.term;
  test_support::VtermScreen seen;
  MenuIn(env, seen);

  std::string faults;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::string fault =
          LookFault(seen.CellAt(row, column), reference.CellAt(row, column), look.monochrome);
      if (!fault.empty() && ++count <= 6) {
        faults += "\n  " + std::to_string(row) + "," + std::to_string(column) + ": " + fault;
      }
    }
  }
  if (count > 6) faults += "\n  ... " + std::to_string(count) + " cells in all";
  EXPECT_EQ(faults, "") << "TERM=" << look.term;
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalFamilyLookTest,
                         testing::Values(FamilyLook{"vt100", true}, FamilyLook{"vt220", true},
                                         FamilyLook{"xterm-mono", true}, FamilyLook{"ansi", false},
                                         FamilyLook{"linux", false}),
                         [](const testing::TestParamInfo<FamilyLook>& param) {
                           std::string name = param.param.term;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

std::string Visible(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
  return out;
}

// The cursor's style, as the terminal reported it at start, is what the run
// leaves; the reply is read, never typed.
TEST(QuorlaneRunTest, TheCursorStyleTheTerminalReportedIsGivenBack) {
  PtyProcess process({QUORLANE_PATH}, kXterm);
  ASSERT_TRUE(process.WaitForOutput("\x1bP$q q\x1b\\"));
  process.Send("\x1bP1$r2 q\x1b\\");
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Send("2\r");
  ASSERT_TRUE(process.WaitForOutput("Enter State abbreviation"));
  process.Send("\r");
  const std::size_t back = process.Output().size();
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp, back));
  process.Send("6\r");
  const auto exit = process.Wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 0);
  // From the menu on, the lookup's cursor shape set: only the way out.
  const std::string way_out = process.Output().substr(back);
  EXPECT_NE(way_out.find("\x1b[2 q"), std::string::npos) << "the user's steady block back in:\n"
                                                         << Visible(way_out);
  EXPECT_EQ(way_out.find("\x1b[0 q"), std::string::npos) << "no reset to the default";
}

// rxvt draws the cursor in its default foreground, black on the program's
// black screen: while the line input shows it, it has the text's colour,
// and the user's colour comes back at the end.
TEST(QuorlaneRunTest, TheLineInputsCursorShowsInRxvt) {
  std::map<std::string, std::string> env = kXterm;
  env["TERM"] = "rxvt-unicode-256color";
  PtyProcess process({QUORLANE_PATH}, env);
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  process.Send("2\r");
  ASSERT_TRUE(process.WaitForOutput("Enter State abbreviation"));
  const std::size_t asked = process.Output().find("Enter State abbreviation");
  ASSERT_TRUE(process.WaitForOutput("\x1b[?25h", asked));
  EXPECT_NE(process.Output().find("\x1b]12;#aaaaaa\x1b\\", asked), std::string::npos)
      << "the cursor in light grey";
  process.Send("\r");
  const std::size_t back = process.Output().size();
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp, back));
  process.Send("6\r");
  ASSERT_TRUE(process.Wait());
  const std::size_t leave = process.Output().rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_NE(process.Output().find("\x1b]112\x1b\\"), std::string::npos) << "the user's colour back";
}

}  // namespace
