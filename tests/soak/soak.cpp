// SPDX-License-Identifier: MIT
// The soak: the real program in an 80x25 xterm-like pseudo-terminal for
// SOAK_SECONDS (60 by default), under seeded bursts of keys a user could
// type, hostile bytes and window-size changes. After each burst the program
// is led back to the main menu, the window set to 80x25, and the screen that
// its whole output draws in libvterm must be the menu again and must answer
// a key. Every byte it sends is checked for raw control bytes, and at the end
// SIGTERM must end it with the terminal given back. A fault prints the seed
// (SOAK_SEED replays the run), what was last sent and the screen.
//
// The soak waits only for conditions: the program is at rest when its main
// thread sleeps in ppoll() without a deadline, no signal is pending, the
// terminal holds no unread input and no output is left to collect. Nothing
// here depends on how long a step takes, only the overall limits do.
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/isolated_environment.h"
#include "test_support/output_scanner.h"
#include "test_support/program_facts.h"
#include "test_support/pty_process.h"
#include "test_support/temp_dir.h"
#include "test_support/vterm_screen.h"

namespace {

using test_support::PtyProcess;

// Generous limits: a step that takes longer than these is a hang.
constexpr int kSettleLimitMs = 60'000;
constexpr int kSendLimitMs = 30'000;
constexpr int kMaxRecoverySteps = 40;
constexpr int kMenuFirstRow = program_facts::kMenuFirstRow;
constexpr int kMenuItems = program_facts::kMenuItemCount;
constexpr std::size_t kPasteBytes = std::size_t{100} * 1024;

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

using test_support::OutputScanner;
using test_support::Printable;

// What the program may send: UTF-8 text with no C0 or C1 code point but CR,
// LF, BEL and CAN; every ESC starts a complete CSI sequence, a
// character-set designation or a keypad or cursor save.
constexpr test_support::OutputRules kOutputRules{true, "\r\n\a\x18",
                                                 test_support::OutputRules::Escapes::kAny};

struct Figures {
  int bursts = 0;
  long keys = 0;
  long hostile = 0;
  long resizes = 0;
  int restarts = 0;
  int quits = 0;
  int breaks = 0;
  std::uint64_t output_bytes = 0;
  std::uint64_t input_bytes = 0;
};

// A run of the program, its output replayed and checked as it comes.
class Run {
 public:
  Run(const std::string& program, const std::map<std::string, std::string>& env)
      : process_({program}, env, 80, 25) {}

  // Moves the output collected so far into the scanner and the screen.
  // Bytes after the leave sequence are not scanned: the program has put the
  // terminal back in its own mode by then, and the terminal echoes the input
  // still on its way, raw bytes included.
  std::string Absorb() {
    const std::string bytes = process_.TakeOutput();
    if (bytes.empty()) return "";
    screen_.Feed(bytes);
    std::string_view scanned = bytes;
    if (!left_) {
      constexpr std::string_view kLeave = "\x1b[?1049l";
      const std::size_t from = tail_.size() >= kLeave.size() ? tail_.size() - kLeave.size() + 1 : 0;
      const std::size_t at = (tail_ + bytes).find(kLeave, from);
      if (at != std::string::npos) {
        left_ = true;
        scanned = scanned.substr(0, at + kLeave.size() - tail_.size());
      }
    } else {
      scanned = {};
    }
    std::string fault = scanner_.Scan(scanned, offset_);
    offset_ += bytes.size();
    tail_ =
        (tail_ + bytes)
            .substr(tail_.size() + bytes.size() > 4096 ? tail_.size() + bytes.size() - 4096 : 0);
    return fault;
  }

  PtyProcess& process() { return process_; }
  test_support::VtermScreen& screen() { return screen_; }
  std::uint64_t output_bytes() const { return offset_; }
  // The last output, for the leave sequence.
  const std::string& tail() const { return tail_; }
  // Whether the leave sequence has come.
  bool left() const { return left_; }
  std::optional<PtyProcess::Exit> exit;

 private:
  PtyProcess process_;
  test_support::VtermScreen screen_;
  bool left_ = false;  // the leave sequence has come
  OutputScanner scanner_{kOutputRules};
  std::uint64_t offset_ = 0;
  std::string tail_;
};

// Whether the program sleeps in ppoll() without a deadline: waiting for a
// key (or the menu's minute timer) and nothing else. "271 0x... 0x3 0x0 ..."
// names the call and its arguments; the third is the deadline's address.
bool SleepsWithoutDeadline(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fds;
  std::string count;
  std::string deadline;
  if (!(file >> number >> fds >> count >> deadline)) return false;
  return number == SYS_ppoll && deadline == "0x0";
}

bool NoSignalPending(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  int seen = 0;
  while (std::getline(file, line)) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if (line.find_first_not_of("0\t ", 7) != std::string::npos) return false;
      ++seen;
    }
  }
  return seen == 2;
}

class Soak {
 public:
  Soak(std::string program, std::uint64_t seed, int seconds, std::string quiet_folder)
      : program_(std::move(program)),
        seed_(seed),
        seconds_(seconds),
        folder_(std::move(quiet_folder)),
        random_(seed) {}

  int Main() {
    std::printf("soak: seed %llu, %d s, %s\n", static_cast<unsigned long long>(seed_), seconds_,
                program_.c_str());
    std::fflush(stdout);
    if (!Start() || !Learn()) return Report();
    const std::int64_t end = NowMs() + static_cast<std::int64_t>(seconds_) * 1000;
    while (fault_.empty() && NowMs() < end) {
      ++figures_.bursts;
      Burst();
      if (fault_.empty()) BackToTheMenu();
      if (fault_.empty()) CheckMenu();
    }
    if (fault_.empty()) Terminate();
    return Report();
  }

 private:
  bool Fault(const std::string& what) {
    if (fault_.empty()) fault_ = what;
    return false;
  }

  bool Start() {
    run_ = std::make_unique<Run>(program_, test_support::IsolatedEnvironment(folder_));
    fresh_ = PtyProcess::FreshSettings();
    if (!fresh_) return Fault("no pseudo-terminal");
    if (!Settle()) return false;
    if (!MenuShown()) return Fault("the program did not start with the main menu");
    return true;
  }

  // The menu as the first start-up drew it, rows 1 to 22 (the clock and the
  // lock keys below change); the highlight is read from the colours.
  bool Learn() {
    for (int row = 1; row <= 22; ++row) menu_.push_back(run_->screen().Row(row));
    return true;
  }

  bool MenuShown() const {
    const test_support::VtermScreen& screen = run_->screen();
    static const std::string kQuitLine =
        std::string(1, program_facts::kQuitKey) + ") " +
        std::string(program_facts::kMenuItems[program_facts::kQuitItem - 1]);
    return screen.Shows(program_facts::kTitle) && screen.Shows("Main Menu") &&
           screen.Shows(kQuitLine) && screen.Shows(program_facts::kMenuHelp);
  }

  // Waits until the program rests (see the top of the file) and its output
  // is replayed; false (a fault, unless it ended) when it does not within
  // the limit or its output is wrong.
  bool Settle() {
    PtyProcess& process = run_->process();
    const std::int64_t end = NowMs() + kSettleLimitMs;
    int quiet_checks = 0;
    while (NowMs() < end) {
      if (const auto ended = process.Wait(0)) {
        run_->exit = ended;
        return Absorbed();
      }
      process.Collect(quiet_checks == 0 ? 5 : 0);
      const bool new_output = !process.Output().empty();
      if (!Absorbed()) return false;
      const auto unread = process.UnreadInput();
      const pid_t pid = process.pid();
      if (!new_output && unread && *unread == 0 && SleepsWithoutDeadline(pid) &&
          NoSignalPending(pid)) {
        // Twice in a row with nothing between: the program sleeps for good.
        if (++quiet_checks == 2) return true;
      } else {
        quiet_checks = 0;
      }
    }
    return Fault("the program did not come to rest within " + std::to_string(kSettleLimitMs) +
                 " ms (a hang or a busy loop)");
  }

  bool Absorbed() {
    const std::string fault = run_->Absorb();
    if (!fault.empty()) return Fault(fault);
    return true;
  }

  // Sends bytes; a run that ends meanwhile is noted, not a fault.
  bool Send(const std::string& bytes) {
    last_sent_ = bytes.size() > 200
                     ? bytes.substr(0, 100) + "..." + bytes.substr(bytes.size() - 100)
                     : bytes;
    figures_.input_bytes += bytes.size();
    if (!run_->process().SendCollecting(bytes, kSendLimitMs)) {
      return Fault("the program took no input for " + std::to_string(kSendLimitMs) + " ms");
    }
    return Absorbed();
  }

  // A run that ended by a way out of its own: checked and started again.
  bool RestartIfEnded() {
    if (!run_->exit) {
      if (const auto ended = run_->process().Wait(0)) run_->exit = ended;
    }
    if (!run_->exit) return true;
    if (!Absorbed()) return false;
    const PtyProcess::Exit exit = *run_->exit;
    if (exit.signaled) {
      return Fault("the program died by signal " + std::to_string(exit.code) + " (" +
                   strsignal(exit.code) + ")");
    }
    if (exit.code != 0 && exit.code != 130) {
      return Fault("the program ended with status " + std::to_string(exit.code));
    }
    if (!Restored()) return false;
    (exit.code == 0 ? figures_.quits : figures_.breaks) += 1;
    figures_.output_bytes += run_->output_bytes();
    ++figures_.restarts;
    size_ = {80, 25};
    return Start();
  }

  // The terminal given back: the leave sequence sent and the settings as a
  // fresh terminal has them.
  bool Restored() {
    // The echo of input that was on its way may have pushed the leave
    // sequence out of the tail; the scanner saw it come.
    if (!run_->left()) {
      return Fault("the run ended without leaving the alternate screen");
    }
    const auto now = run_->process().Settings();
    if (!now || !PtyProcess::SameSettings(*fresh_, *now)) {
      return Fault("the run ended with the terminal's settings not restored");
    }
    return true;
  }

  int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
  bool OneIn(int n) { return Pick(n) == 0; }

  // A key a user could type, in xterm's forms.
  std::string RandomKey() {
    static const std::vector<std::string> kSpecial = {"\r",
                                                      "\r",
                                                      "\r",
                                                      "\x1b",
                                                      "\x1b[A",
                                                      "\x1b[B",
                                                      "\x1b[C",
                                                      "\x1b[D",
                                                      "\x1bOA",
                                                      "\x1bOB",
                                                      "\x1b[H",
                                                      "\x1b[F",
                                                      "\x1b[5~",
                                                      "\x1b[6~",
                                                      "\x1b[2~",
                                                      "\x1b[3~",
                                                      "\x1bOP",
                                                      "\x1bOQ",
                                                      "\x1bOR",
                                                      "\x1bOS",
                                                      "\x1b[15~",
                                                      "\x1b[17~",
                                                      "\x1b[18~",
                                                      "\x1b[19~",
                                                      "\x1b[20~",
                                                      "\x1b[21~",
                                                      "\x1b[23~",
                                                      "\x1b[24~",
                                                      "\x1b[1;5D",
                                                      "\x1b[1;5C",
                                                      "\x1b[1;5F",
                                                      "\x1b[1;2P",
                                                      "\x7f",
                                                      "\t",
                                                      " ",
                                                      "\x1b[Z",
                                                      "y",
                                                      "Y",
                                                      "n",
                                                      "N",
                                                      "q",
                                                      "\x15",
                                                      std::string("\x1b") + "a",
                                                      "\"",
                                                      ",",
                                                      "\x1b[1;3A",
                                                      "\x1b[13;2u"};
    switch (Pick(10)) {
      case 0:
      case 1:
      case 2:
        return std::string(1, static_cast<char>('1' + Pick(6)));
      case 3:
        return std::string(1, static_cast<char>('0' + Pick(10)));
      case 4:
      case 5:
        return std::string(1, static_cast<char>((OneIn(2) ? 'a' : 'A') + Pick(26)));
      default:
        // Ctrl-C ends the run in the line input: rarely, so that runs last.
        if (OneIn(60)) return "\x03";
        return kSpecial[static_cast<std::size_t>(Pick(static_cast<int>(kSpecial.size())))];
    }
  }

  std::string RandomBytes(int count, int low, int high) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(low + Pick(high - low + 1));
    return bytes;
  }

  std::string Paste(std::size_t size) {
    static const std::string kText =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-\"'()/";
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
      text +=
          OneIn(300) ? '\r' : kText[static_cast<std::size_t>(Pick(static_cast<int>(kText.size())))];
    }
    return text;
  }

  // Hostile bytes: what a broken link, a stuck key or a careless paste sends.
  std::string HostileInput() {
    ++figures_.hostile;
    switch (Pick(8)) {
      case 0: {  // sequences cut at random points, run together
        std::string bytes;
        for (int i = 0; i < 1 + Pick(20); ++i) {
          const std::string key = RandomKey();
          bytes += key.substr(0, static_cast<std::size_t>(Pick(static_cast<int>(key.size()) + 1)));
        }
        return bytes;
      }
      case 1: {  // invalid UTF-8: stray continuations, overlong forms, surrogates, F5-FF
        static const std::vector<std::string> kBroken = {
            "\x80",         "\xbf",         "\xc0\x80",         "\xc1\xbf",
            "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5",
            "\xff",         "\xfe",         "\xe2\x82",         "\xf0\x9f\x98",
            "\xc3"};
        std::string bytes;
        for (int i = 0; i < 1 + Pick(30); ++i) {
          bytes += kBroken[static_cast<std::size_t>(Pick(static_cast<int>(kBroken.size())))];
          if (OneIn(3)) bytes += static_cast<char>('a' + Pick(26));
        }
        return bytes;
      }
      case 2:
        return std::string(static_cast<std::size_t>(1 + Pick(64)), '\0');
      case 3: {  // a CSI with 4,000 parameters
        std::string bytes = "\x1b[";
        for (int i = 0; i < 4000; ++i) bytes += std::to_string(Pick(100000)) + ";";
        return bytes + (OneIn(2) ? "A" : "~");
      }
      case 4:
        return "\x1b[200~" + Paste(kPasteBytes) + "\x1b[201~";
      case 5:
        return Paste(kPasteBytes);
      case 6:  // every byte value, controls included
        return RandomBytes(1 + Pick(200), 0, 255);
      default: {  // a paste that never ends, then keys
        std::string bytes = "\x1b[200~" + Paste(static_cast<std::size_t>(Pick(2000)) + 1);
        for (int i = 0; i < Pick(10); ++i) bytes += RandomKey();
        return bytes;
      }
    }
  }

  void Resize(int columns, int rows) {
    if (!Absorbed()) return;
    run_->process().Resize(columns, rows);
    run_->screen().Resize(columns, rows);
    size_ = {columns, rows};
    ++figures_.resizes;
  }

  void RandomResize() {
    static const std::vector<std::pair<int, int>> kSizes = {
        {0, 0}, {1, 1}, {300, 100}, {80, 25}, {80, 24}, {79, 25}, {40, 12}, {132, 43}};
    if (OneIn(3)) {
      Resize(1 + Pick(300), 1 + Pick(100));
    } else {
      const auto& [columns, rows] =
          kSizes[static_cast<std::size_t>(Pick(static_cast<int>(kSizes.size())))];
      Resize(columns, rows);
    }
  }

  // Random keys, counted; `count` of them.
  std::string RandomKeys(int count) {
    std::string keys;
    for (int i = 0; i < count; ++i) keys += RandomKey();
    figures_.keys += count;
    return keys;
  }

  // Sends and starts the program again if the bytes ended the run.
  bool SendAndRestart(const std::string& bytes) { return Send(bytes) && RestartIfEnded(); }
  bool SettleAndRestart() { return Settle() && RestartIfEnded(); }

  // One burst: keys in small groups (each followed by a rest, so that a
  // lone Escape counts as one), hostile bytes, or window changes among keys.
  void Burst() {
    const int kind = Pick(10);
    if (kind < 5) {
      KeyBurst();
    } else if (kind < 8) {
      HostileBurst();
    } else {
      ResizeBurst();
    }
  }

  void KeyBurst() {
    for (int group = 0; group < 1 + Pick(12) && fault_.empty(); ++group) {
      if (!SendAndRestart(RandomKeys(1 + Pick(8))) || !SettleAndRestart()) return;
    }
  }

  void HostileBurst() {
    for (int i = 0; i < 1 + Pick(3) && fault_.empty(); ++i) {
      if (!SendAndRestart(HostileInput())) return;
    }
    // Whatever was left open (a paste, a sequence) is closed.
    SendAndRestart("\x1b[201~");
  }

  void ResizeBurst() {
    for (int i = 0; i < 2 + Pick(8) && fault_.empty(); ++i) {
      RandomResize();
      if (OneIn(2) && !SendAndRestart(RandomKeys(1 + Pick(4)))) return;
      if (OneIn(2) && !SettleAndRestart()) return;
    }
  }

  // Back to the main menu from wherever the burst left the program: the
  // screen tells where it is, and the key for that place is sent.
  //   the print question or the printer message: N
  //   the continue prompt: Escape (leaves every display)
  //   the abbreviation question: Ctrl-U (the line emptied), then Enter
  // A run that ends on the way (it cannot, by these keys) is started again.
  void BackToTheMenu() {
    if (size_ != std::pair<int, int>{80, 25}) Resize(80, 25);
    for (int step = 0; step < kMaxRecoverySteps && fault_.empty(); ++step) {
      if (!Settle() || !RestartIfEnded()) return;
      const test_support::VtermScreen& screen = run_->screen();
      if (MenuShown()) return;
      if (screen.Shows("Print this screen (Y/N)?") || screen.Shows("Turn Printer ON!")) {
        Send("n");
      } else if (screen.Shows("Press <Return> to continue")) {
        Send("\x1b");
      } else if (screen.Shows("Enter State abbreviation")) {
        Send("\x15\r");
      } else {
        Fault("a screen that is none of the program's places");
        return;
      }
    }
    Fault("the main menu did not come back after " + std::to_string(kMaxRecoverySteps) + " keys");
  }

  // The menu is whole, as at start-up but for the highlight, and a digit
  // moves the highlight to its item.
  void CheckMenu() {
    const test_support::VtermScreen& screen = run_->screen();
    if (screen.rows() != 25 || screen.columns() != 80) {
      Fault("the window is not 80x25");
      return;
    }
    for (int row = 1; row <= 22; ++row) {
      if (screen.Row(row) != menu_[static_cast<std::size_t>(row - 1)]) {
        Fault("row " + std::to_string(row) + " of the menu differs from the start-up's:\n  \"" +
              screen.Row(row) + "\"\nnot\n  \"" + menu_[static_cast<std::size_t>(row - 1)] + "\"");
        return;
      }
    }
    const int from = Highlighted();
    if (from == 0) {
      Fault("no single item of the menu is highlighted");
      return;
    }
    const int to = 1 + (from + Pick(kMenuItems - 1)) % kMenuItems;
    if (!Send(std::string(1, program_facts::ItemKey(to))) || !Settle()) return;
    if (run_->exit) {
      Fault("a digit in the menu ended the run");
      return;
    }
    if (Highlighted() != to) {
      Fault("the digit " + std::to_string(to) + " did not move the highlight from item " +
            std::to_string(from));
    }
  }

  // The item (from 1) whose background differs from all the others; 0 when
  // there is no single one.
  int Highlighted() const {
    std::array<std::uint32_t, kMenuItems> backgrounds{};
    for (int item = 0; item < kMenuItems; ++item) {
      backgrounds[static_cast<std::size_t>(item)] =
          run_->screen().Background(kMenuFirstRow + item, 20);
    }
    int found = 0;
    for (int item = 0; item < kMenuItems; ++item) {
      const auto same = std::count(backgrounds.begin(), backgrounds.end(),
                                   backgrounds[static_cast<std::size_t>(item)]);
      if (same == 1) {
        if (found != 0) return 0;
        found = item + 1;
      }
    }
    return found;
  }

  // SIGTERM at the end: the program dies by it, the leave sequence comes
  // last and the settings are as a fresh terminal's.
  void Terminate() {
    run_->process().Signal(SIGTERM);
    const auto exit = run_->process().Wait(kSettleLimitMs);
    if (!exit) {
      Fault("the program did not end after SIGTERM");
      return;
    }
    if (!Absorbed()) return;
    if (!exit->signaled || exit->code != SIGTERM) {
      Fault("the program did not die by SIGTERM (" +
            std::string(exit->signaled ? "signal " : "status ") + std::to_string(exit->code) + ")");
      return;
    }
    const std::string& tail = run_->tail();
    const std::size_t left = tail.rfind("\x1b[?1049l");
    if (left == std::string::npos || left + 8 != tail.size()) {
      Fault("the leave sequence is not the last output: \"" +
            Printable(tail.substr(tail.size() > 200 ? tail.size() - 200 : 0)) + "\"");
      return;
    }
    const auto now = run_->process().Settings();
    if (!now || !PtyProcess::SameSettings(*fresh_, *now)) {
      Fault("the terminal's settings were not restored after SIGTERM");
    }
    figures_.output_bytes += run_->output_bytes();
    run_.reset();
  }

  int Report() {
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double cpu_s =
        static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
        static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
    if (run_) figures_.output_bytes += run_->output_bytes();
    std::printf(
        "soak: %d bursts, %ld keys, %ld hostile inputs, %ld resizes, %d restarts (%d quit, %d "
        "Ctrl-C), %llu bytes in, %llu bytes out; the program's CPU time %.2f s, peak memory "
        "%ld KiB\n",
        figures_.bursts, figures_.keys, figures_.hostile, figures_.resizes, figures_.restarts,
        figures_.quits, figures_.breaks, static_cast<unsigned long long>(figures_.input_bytes),
        static_cast<unsigned long long>(figures_.output_bytes), cpu_s, children.ru_maxrss);
    if (fault_.empty()) {
      std::printf("soak: passed (seed %llu)\n", static_cast<unsigned long long>(seed_));
      return 0;
    }
    std::printf("soak: FAILED (seed %llu; SOAK_SEED=%llu replays it): %s\n",
                static_cast<unsigned long long>(seed_), static_cast<unsigned long long>(seed_),
                fault_.c_str());
    std::printf("soak: last sent: \"%s\"\n", Printable(last_sent_).c_str());
    if (run_) std::printf("soak: the screen:\n%s", run_->screen().Text().c_str());
    return 1;
  }

  std::string program_;
  std::uint64_t seed_;
  int seconds_;
  std::string folder_;
  std::mt19937_64 random_;
  std::unique_ptr<Run> run_;
  std::optional<termios> fresh_;
  std::vector<std::string> menu_;
  std::pair<int, int> size_{80, 25};
  Figures figures_;
  std::string fault_;
  std::string last_sent_;
};

std::uint64_t Seed() {
  if (const char* text = std::getenv("SOAK_SEED"); text != nullptr && *text != '\0') {
    return std::strtoull(text, nullptr, 10);
  }
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) | device();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : QUORLANE_PATH;
  int seconds = 60;
  if (const char* text = std::getenv("SOAK_SECONDS"); text != nullptr && *text != '\0') {
    seconds = std::max(1, std::atoi(text));
  }
  // A folder for the empty sound configuration and the spooler's absent
  // socket.
  const test_support::TempDir folder("quorlane-soak-");
  const int status = Soak(program, Seed(), seconds, folder.Path()).Main();
  return status;
}
