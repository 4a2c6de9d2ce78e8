// SPDX-License-Identifier: MIT
// The program on the real Linux console: a Debian kernel in QEMU with the
// program on tty1 (TERM=linux) and a shell on the serial port. After each
// step the console's screen memory (/dev/vcsa1: code page 437 font
// positions and PC attributes) must hold exactly the program's own screen,
// as the same keys give it on the in-memory device, and its text
// (/dev/vcsu1) each glyph's code point; speakup, the console's screen
// reader, must say each step. `make test-vt` runs it (tests/vt/run), with
// the machine's files in the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "platform/pc_keys.h"
#include "platform/terminal/cp437.h"
#include "platform/virtual/virtual_device.h"
#include "platform/virtual/virtual_printer.h"
#include "printing/print_job.h"
#include "shell/main_screen.h"
#include "test_support/program_facts.h"
#include "test_support/program_reset.h"
#include "test_support/screen_text.h"
#include "vt/qemu_machine.h"
#include "vt/speakup_speech.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::TextScreen;

constexpr int kBootTimeoutMs = 90'000;
// How long a frame may take to show after its key, under software
// emulation on a busy machine.
constexpr int kFrameTimeoutMs = 15'000;
constexpr std::uint8_t kCapsLockBit = 0x40;
constexpr std::uint8_t kNumLockBit = 0x20;
constexpr std::size_t kCells =
    static_cast<std::size_t>(platform::kScreenRows) * platform::kScreenColumns;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A key as the program reads it and as QEMU's sendkey names it.
struct Key {
  std::string typed;  // in the notation of the in-memory device's script
  std::string qemu;
};

Key Typed(char c) {
  static const std::map<char, std::string> kNames = {{'\r', "ret"}, {'\x1b', "esc"}, {' ', "spc"}};
  const auto named = kNames.find(c);
  return {std::string(1, c), named != kNames.end() ? named->second : std::string(1, c)};
}

std::vector<Key> TypedKeys(const std::string& text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back(Typed(c));
  return keys;
}

const Key kDown{std::string{'\0', static_cast<char>(platform::scan::kDown)}, "down"};
const Key kUp{std::string{'\0', static_cast<char>(platform::scan::kUp)}, "up"};

// The program's screen on the in-memory device after `keys`, at `time`
// with the lock keys of `status`: what the console must show.
TextScreen ProgramScreen(const std::vector<Key>& keys, std::uint8_t status,
                         platform::ClockReading time) {
  platform::VirtualDevice device;
  platform::VirtualPrinter printer;
  Console::AttachDevice(device);
  ResetProgramState();
  AttachPrinter(printer);
  device.SetTimeOfDay(time);
  device.SetKeyboardStatus(status);
  for (const Key& key : keys) {
    if (key.typed.size() == 2 && key.typed[0] == '\0') {
      device.PressExtended(static_cast<std::uint8_t>(key.typed[1]));
    } else {
      device.PressKey({static_cast<std::uint8_t>(key.typed[0]), 0});
    }
  }
  try {
    MainScreen();
  } catch (const Console::RunEnded&) {
  } catch (const platform::KeyScriptEnded&) {
  }
  TextScreen screen = Console::Screen();
  AttachNoPrinter();
  Console::AttachNullDevice();
  return screen;
}

// The cells that show the time of day: those that differ between two times.
std::vector<bool> ClockCells(const std::vector<Key>& keys, std::uint8_t status) {
  const TextScreen one = ProgramScreen(keys, status, {10, 30, 0, 0});
  const TextScreen other = ProgramScreen(keys, status, {3, 47, 0, 0});
  std::vector<bool> clock(kCells);
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      clock[static_cast<std::size_t>((row - 1) * platform::kScreenColumns + column - 1)] =
          !(one.At(row, column) == other.At(row, column));
    }
  }
  return clock;
}

std::string Hex(int value) {
  static const char* digits = "0123456789ABCDEF";
  return std::string{digits[(value >> 4) & 15], digits[value & 15]};
}

// What differs between the console's screen memory and `screen`, the
// cells in `skip` left out; empty when they are the same. A blank of code 0
// is a space on the console.
std::string Differences(const std::vector<std::uint8_t>& vcsa, const TextScreen& screen,
                        const std::vector<bool>& skip, bool check_cursor) {
  if (vcsa.size() != 4 + 2 * kCells) {
    return "\n  /dev/vcsa1 holds " + std::to_string(vcsa.size()) + " bytes";
  }
  if (vcsa[0] != platform::kScreenRows || vcsa[1] != platform::kScreenColumns) {
    return "\n  the console is " + std::to_string(vcsa[1]) + "x" + std::to_string(vcsa[0]);
  }
  std::string faults;
  int count = 0;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      const auto index =
          static_cast<std::size_t>((row - 1) * platform::kScreenColumns + column - 1);
      if (skip[index]) continue;
      const platform::Cell& cell = screen.At(row, column);
      const std::uint8_t code = cell.character == 0 ? ' ' : cell.character;
      const std::uint8_t shown_code = vcsa[4 + 2 * index];
      const std::uint8_t shown_attribute = vcsa[5 + 2 * index];
      if (shown_code == code && shown_attribute == cell.attribute) continue;
      if (++count <= 8) {
        faults += "\n  " + std::to_string(row) + "," + std::to_string(column) + ": " +
                  Hex(shown_code) + "/" + Hex(shown_attribute) + " where the screen has " +
                  Hex(code) + "/" + Hex(cell.attribute);
      }
    }
  }
  if (count > 8) faults += "\n  ... " + std::to_string(count) + " cells in all";
  if (check_cursor && screen.cursor_visible &&
      (vcsa[3] + 1 != screen.cursor_row || vcsa[2] + 1 != screen.cursor_column)) {
    faults += "\n  cursor at " + std::to_string(vcsa[3] + 1) + "," + std::to_string(vcsa[2] + 1) +
              ", not " + std::to_string(screen.cursor_row) + "," +
              std::to_string(screen.cursor_column);
  }
  return faults;
}

std::string Utf8(char32_t code_point) {
  std::string text;
  platform::terminal::AppendUtf8(text, code_point);
  return text;
}

// What differs between the console's text (/dev/vcsu1, a code point a
// cell) and the glyphs of `screen`, the cells in `skip` left out; empty
// when they are the same. It is the text that speakup, a copy with the
// mouse and anything else reading the console get.
std::string TextDifferences(const std::vector<char32_t>& vcsu, const TextScreen& screen,
                            const std::vector<bool>& skip) {
  if (vcsu.size() != kCells) {
    return "\n  /dev/vcsu1 holds " + std::to_string(vcsu.size()) + " characters";
  }
  std::string faults;
  int count = 0;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string shown;
    std::string wanted;
    bool differs = false;
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      const auto index =
          static_cast<std::size_t>((row - 1) * platform::kScreenColumns + column - 1);
      const char32_t glyph = platform::terminal::Cp437Glyph(screen.At(row, column).character);
      const char32_t seen = vcsu[index];
      differs = differs || (!skip[index] && seen != glyph);
      shown += seen >= 0xE000 && seen < 0xF900 ? "<U+" + Hex(static_cast<int>(seen >> 8)) +
                                                     Hex(static_cast<int>(seen & 0xFF)) + ">"
                                               : Utf8(seen);
      wanted += Utf8(glyph);
    }
    if (differs && ++count <= 3) {
      faults += "\n  row " + std::to_string(row) + " reads \"";
      faults += shown;
      faults += "\"\n    not \"";
      faults += wanted;
      faults += '"';
    }
  }
  if (count > 3) faults += "\n  ... " + std::to_string(count) + " rows in all";
  return faults;
}

// The samples of a WAV file's first channel (16-bit), and its rate.
struct Recording {
  std::vector<int> samples;
  double rate_hz = 0;
};

Recording ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  Recording recording;
  const std::size_t format = bytes.find("fmt ");
  const std::size_t data = bytes.find("data");
  if (format == std::string::npos || data == std::string::npos || format + 24 > bytes.size()) {
    return recording;
  }
  const auto le = [&](std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
  };
  const std::size_t frame_bytes = 2 * std::max<std::size_t>(le(format + 10, 2), 1);
  recording.rate_hz = le(format + 12, 4);
  for (std::size_t at = data + 8; at + 1 < bytes.size(); at += frame_bytes) {
    recording.samples.push_back(static_cast<std::int16_t>(le(at, 2)));
  }
  return recording;
}

// The lengths of the half cycles of a square wave: the runs of samples on
// one side of its middle.
std::vector<double> HalfCycles(const std::vector<int>& samples) {
  std::vector<double> lengths;
  if (samples.empty()) return lengths;
  const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  const double middle = (*low + *high) / 2.0;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= samples.size(); ++i) {
    if (i < samples.size() && (samples[i] > middle) == (samples[start] > middle)) continue;
    lengths.push_back(static_cast<double>(i - start));
    start = i;
  }
  return lengths;
}

// The tones of a recording of the PC speaker, in order. The emulated wave's
// edges fall on whole samples of a period that is itself rounded, so at the
// higher pitches neighbouring half cycles differ by a sample or two (at
// 1760 Hz, 12.5 samples come as 12, 13 and 14; at 6400 Hz the two halves
// of a cycle are unequal): each half cycle is taken at the mean length of
// those within a millisecond of it. Neighbouring half cycles so taken within
// 6% of their tone's mean are one tone, and a tone lasting 20 ms or more
// counts; a half cycle of over 10 ms is silence.
std::vector<double> RecordedTones(const std::string& path) {
  const Recording recording = ReadWav(path);
  const double rate_hz = recording.rate_hz;
  const std::vector<double> lengths = HalfCycles(recording.samples);
  std::vector<double> middles;
  double start = 0;
  for (const double length : lengths) {
    middles.push_back(start + length / 2);
    start += length;
  }
  struct Tone {
    double half_cycles = 0;
    double samples = 0;
    double smoothed_samples = 0;
  };
  std::vector<Tone> found;
  bool in_tone = false;
  const double window = rate_hz * 0.001;
  std::size_t first = 0;
  std::size_t end = 0;
  double window_samples = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    for (; end < lengths.size() && middles[end] <= middles[i] + window; ++end) {
      window_samples += lengths[end];
    }
    for (; middles[first] < middles[i] - window; ++first) window_samples -= lengths[first];
    const double smoothed = window_samples / static_cast<double>(end - first);
    if (lengths[i] > rate_hz * 0.01) {
      in_tone = false;
      continue;
    }
    if (in_tone) {
      Tone& tone = found.back();
      const double mean = tone.smoothed_samples / tone.half_cycles;
      if (std::abs(smoothed - mean) <= 0.06 * mean) {
        tone.half_cycles += 1;
        tone.samples += lengths[i];
        tone.smoothed_samples += smoothed;
        continue;
      }
    }
    found.push_back({1, lengths[i], smoothed});
    in_tone = true;
  }
  std::vector<double> tones;
  for (const Tone& tone : found) {
    if (tone.samples >= rate_hz * 0.02)
      tones.push_back(rate_hz * tone.half_cycles / (2 * tone.samples));
  }
  return tones;
}

// What speakup says, as tests/vt/init keeps its software synthesizer's
// stream in the machine's /tmp/speech. A part of it ends where the test
// marks the stream (through speakup's synth_direct, which puts text into
// it as it is), once the step's screen shows and something of it is said:
// so the mark comes after all that speakup says of the step, a cursor
// key's line too, which speakup reads when the key's timer runs out (until
// then it says none of the console's output).
class SpeechLog {
 public:
  explicit SpeechLog(vt_test::Machine& machine) : machine_(machine) {}

  // The text said since the last mark (the synthesizer's commands taken
  // out), once something is said, or when nothing is within `timeout_ms`;
  // nothing when the stream cannot be read or the mark does not come.
  std::optional<std::string> NextPart(int timeout_ms = kFrameTimeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (vt_test::SaidForm(vt_test::SoftSynthText(stream_.substr(part_start_))).empty() &&
           Clock::now() < deadline) {
      if (!ReadMore()) return std::nullopt;
    }
    return Mark();
  }

  // All that was said up to now, without waiting for more.
  std::optional<std::string> Mark() {
    const std::string mark = "vtmark" + std::to_string(++marks_) + "#";
    if (!machine_.Run("printf '%s' '" + mark + "' >/sys/accessibility/speakup/synth_direct")) {
      return std::nullopt;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameTimeoutMs);
    std::size_t at = std::string::npos;
    while ((at = stream_.find(mark, part_start_)) == std::string::npos) {
      if (Clock::now() >= deadline || !ReadMore()) return std::nullopt;
    }
    std::string part = vt_test::SoftSynthText(stream_.substr(part_start_, at - part_start_));
    part_start_ = at + mark.size();
    return part;
  }

 private:
  bool ReadMore() {
    const auto more = machine_.ReadFileFrom("/tmp/speech", stream_.size());
    if (more) stream_ += *more;
    return more.has_value();
  }

  vt_test::Machine& machine_;
  std::string stream_;
  std::size_t part_start_ = 0;
  int marks_ = 0;
};

bool IsBlankCode(std::uint8_t code) {
  return code == 0 || code == ' ';
}

// The texts of `after` that differ from `before`, as speakup hears them
// written: each run of a row's cells up to two blanks in a row that has a
// letter or a digit and a cell that changed.
std::vector<std::string> ChangedTexts(const TextScreen& before, const TextScreen& after) {
  std::vector<std::string> texts;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    int column = 1;
    while (column <= platform::kScreenColumns) {
      if (IsBlankCode(after.At(row, column).character)) {
        ++column;
        continue;
      }
      std::string text;
      bool changed = false;
      for (; column <= platform::kScreenColumns; ++column) {
        const bool blank = IsBlankCode(after.At(row, column).character);
        if (blank && (column == platform::kScreenColumns ||
                      IsBlankCode(after.At(row, column + 1).character))) {
          break;
        }
        text += static_cast<char>(after.At(row, column).character);
        changed = changed || !(after.At(row, column) == before.At(row, column));
      }
      if (changed && !vt_test::SaidForm(text).empty()) texts.push_back(text);
    }
  }
  return texts;
}

// One check of what speakup said at a step.
struct SpeechCheck {
  std::string what;
  bool held = false;
};

struct SpokenStep {
  std::string name;
  std::string said;
  std::vector<SpeechCheck> checks;
};

// `said` for the report: its blanks run together, a private-use code
// point (the console's font positions, U+F000 on) as its number, and at
// most 1,000 bytes.
std::string Condensed(const std::string& said) {
  constexpr std::size_t kMostBytes = 1000;
  std::string text;
  for (std::size_t at = 0; at < said.size() && text.size() < kMostBytes; ++at) {
    const auto byte = static_cast<unsigned char>(said[at]);
    if (byte == ' ' && (text.empty() || text.back() == ' ')) continue;
    // U+E000 to U+FFFF are three bytes from EE or EF.
    if ((byte == 0xEE || byte == 0xEF) && at + 2 < said.size()) {
      const int point = ((byte & 0x0F) << 12) |
                        ((static_cast<unsigned char>(said[at + 1]) & 0x3F) << 6) |
                        (static_cast<unsigned char>(said[at + 2]) & 0x3F);
      if (point < 0xF900) {
        text += "<U+" + Hex(point >> 8) + Hex(point & 0xFF) + ">";
        at += 2;
        continue;
      }
    }
    text += said[at];
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.size() < kMostBytes ? text : text + "...";
}

// Prints what was said at each step and how each check went, and expects
// the hard checks to hold.
void ReportAndCheck(const std::deque<SpokenStep>& steps) {
  std::cout << "What speakup said, step by step:\n";
  for (const SpokenStep& spoken : steps) {
    std::cout << "  " << spoken.name << ": \"" << Condensed(spoken.said) << "\"\n";
    for (const SpeechCheck& c : spoken.checks) {
      const char* outcome = c.held ? "holds" : "FAILS";
      std::cout << "    " << outcome << ": " << c.what << "\n";
      EXPECT_TRUE(c.held) << spoken.name << ": " << c.what << "; said: \"" << Condensed(spoken.said)
                          << "\"";
    }
  }
}

bool Says(const std::string& said, std::string_view text) {
  return vt_test::SaidForm(said).find(vt_test::SaidForm(text)) != std::string::npos;
}

bool EndsOn(const std::string& said, std::string_view text) {
  return vt_test::SaidForm(said).ends_with(vt_test::SaidForm(text));
}

class LinuxConsoleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_.kernel = Environment("QUORLANE_VT_KERNEL");
    files_.initramfs = Environment("QUORLANE_VT_INITRAMFS");
    const std::string folder = Environment("QUORLANE_VT_FOLDER");
    files_.speaker_wav = folder + "/speaker.wav";
    files_.kernel_log = folder + "/kernel.log";
    std::remove(files_.speaker_wav.c_str());
    if (files_.kernel.empty() || files_.initramfs.empty() || folder.empty()) {
      boot_error_ = "QUORLANE_VT_KERNEL, QUORLANE_VT_INITRAMFS and QUORLANE_VT_FOLDER are unset";
      return;
    }
    const auto start = Clock::now();
    if (auto machine = vt_test::Machine::Boot(files_, kBootTimeoutMs, boot_error_)) {
      machine_.emplace(std::move(*machine));
    }
    const auto boot_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::cout << "machine up in " << boot_ms << " ms\n";
  }
  static void TearDownTestSuite() { machine_.reset(); }

  void SetUp() override { ASSERT_TRUE(machine_) << boot_error_; }

  static vt_test::Machine& Machine() { return *machine_; }

  // Starts the program on tty1 in `locale`; its process id is kept in the
  // machine for WaitForEnd.
  static void StartProgram(const std::string& locale) {
    ASSERT_TRUE(Machine().Run(
        "LC_ALL=" + locale + " setsid -c quorlane </dev/tty1 >/dev/tty1 2>&1 & echo $! >/tmp/pid"));
  }

  // The program's exit status, once it has ended.
  static std::optional<int> WaitForEnd() {
    const auto status = Machine().Run("wait $(cat /tmp/pid); echo $?", kFrameTimeoutMs);
    if (!status) return std::nullopt;
    return std::atoi(status->c_str());
  }

  static void Press(const Key& key) {
    ASSERT_TRUE(Machine().Monitor("sendkey " + key.qemu)) << key.qemu;
  }

  // Waits until the console shows `screen` (the clock's cells left out),
  // cells and text; the differences when it does not in time.
  static std::string AwaitScreen(const TextScreen& screen, const std::vector<bool>& skip,
                                 bool check_cursor = true, int timeout_ms = kFrameTimeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string faults = "\n  /dev/vcsa1 could not be read";
    do {
      const auto vcsa = Machine().ReadVcsa(1);
      if (vcsa) faults = Differences(*vcsa, screen, skip, check_cursor);
      if (faults.empty()) {
        // The text is written with the cells: once they show, it is there.
        const auto vcsu = Machine().ReadVcsu(1);
        return vcsu ? TextDifferences(*vcsu, screen, skip) : "\n  /dev/vcsu1 could not be read";
      }
    } while (Clock::now() < deadline);
    return faults;
  }

  // Presses `keys` one by one and checks the screen after each.
  static void PressAndCompare(std::vector<Key>& pressed, const std::vector<Key>& keys,
                              std::uint8_t status = 0) {
    for (const Key& key : keys) {
      Press(key);
      pressed.push_back(key);
      const TextScreen expected = ProgramScreen(pressed, status, {10, 30, 0, 0});
      EXPECT_EQ(AwaitScreen(expected, ClockCells(pressed, status)), "")
          << "after the keys up to " << key.qemu << ", showing:\n"
          << test_support::RowText(expected, 1) << "\n"
          << test_support::RowText(expected, 2);
    }
  }

  static vt_test::MachineFiles files_;
  static std::optional<vt_test::Machine> machine_;
  static std::string boot_error_;
};

vt_test::MachineFiles LinuxConsoleTest::files_;
std::optional<vt_test::Machine> LinuxConsoleTest::machine_;
std::string LinuxConsoleTest::boot_error_;

// What speakup says of each step, with its default settings (but Caps
// Lock, tests/vt/init): the title and the menu at the start, the item the
// highlight moves to after Down, Up and each digit (and that it ends on
// it), the fifty states' page and every prompt, the lookup's question and
// its list, the letters typed, New York's facts. The shown minute is kept
// at 10:30 throughout (the time set again before each key, to the same
// minute, draws nothing), so that no clock is said in a step's part. The
// run comes before the other one, which reads the speaker's recording from
// the first run's start-up chime on; it is ended by a signal, with no
// closing chime, which that one counts for its own runs.
TEST_F(LinuxConsoleTest, SpeakupSaysEachStep) {
  SpeechLog speech(Machine());
  ASSERT_TRUE(speech.Mark()) << "no speakup stream in /tmp/speech";
  const std::string half_past_ten = "date -s '2031-05-06 10:30:00' >/dev/null";
  const platform::ClockReading time{10, 30, 0, 0};
  ASSERT_TRUE(Machine().Run(half_past_ten));
  StartProgram("C.UTF-8");

  std::vector<Key> pressed;
  TextScreen before;
  TextScreen shown = ProgramScreen({}, 0, time);
  // Each step's checks are added after it: a deque keeps its steps in place.
  std::deque<SpokenStep> steps;
  // A step that says nothing ends the steps: speakup hears nothing of the
  // program, and every later step would wait in vain.
  struct Silence {};
  const auto hear = [&](const std::string& name) -> SpokenStep& {
    steps.push_back({name, speech.NextPart().value_or(""), {}});
    if (vt_test::SaidForm(steps.back().said).empty()) throw Silence{};
    return steps.back();
  };
  // A step: a key, its screen, what speakup said of it.
  const auto step = [&](const std::string& name, const Key& key) -> SpokenStep& {
    EXPECT_TRUE(Machine().Run(half_past_ten));
    Press(key);
    pressed.push_back(key);
    before = shown;
    shown = ProgramScreen(pressed, 0, time);
    EXPECT_EQ(AwaitScreen(shown, ClockCells(pressed, 0)), "") << name;
    return hear(name);
  };
  const auto check = [](SpokenStep& spoken, const std::string& what, bool held) {
    spoken.checks.push_back({what, held});
  };
  // Every text the step changed, and the ones missing from what was said.
  const auto says_changed = [&](SpokenStep& spoken) {
    std::string missing;
    const std::vector<std::string> texts = ChangedTexts(before, shown);
    for (const std::string& text : texts) {
      if (!Says(spoken.said, text)) missing += " \"" + text + "\"";
    }
    check(spoken,
          "says every text it changed (" + std::to_string(texts.size()) + ")" +
              (missing.empty() ? "" : "; not" + missing),
          missing.empty());
  };
  const auto item = [](int number) { return program_facts::MenuLine(number); };
  const std::string print_question = "Print this screen (Y/N)?";
  const std::string continue_prompt = "Press <Return> to continue, <ESC> to Quit";
  const std::string question = "Enter State abbreviation for which you want information:";

  try {
    EXPECT_EQ(AwaitScreen(shown, ClockCells({}, 0)), "") << "the main menu";
    SpokenStep& start = hear("start");
    check(start, "the title", Says(start.said, program_facts::kTitle));
    check(start, "Main Menu", Says(start.said, "Main Menu"));
    for (int number = 1; number <= program_facts::kMenuItemCount; ++number) {
      check(start, "item " + std::to_string(number), Says(start.said, item(number)));
    }
    check(start, "the help line", Says(start.said, program_facts::kMenuHelpLine));

    SpokenStep& down = step("Down", kDown);
    check(down, "ends on item 2", EndsOn(down.said, item(2)));
    // The hidden cursor rests on the highlighted item, whose row is written
    // last: after Up, speakup ends on the item the highlight moved to.
    SpokenStep& up = step("Up", kUp);
    check(up, "ends on item 1", EndsOn(up.said, item(1)));
    // Each digit once, down the menu and up; the old item is written again
    // too, before the new one.
    for (const char digit : std::string("426351")) {
      const int number = digit - '0';
      SpokenStep& chosen = step(std::string("digit ") + digit, Typed(digit));
      check(chosen, "says item " + std::to_string(number), Says(chosen.said, item(number)));
      check(chosen, "ends on item " + std::to_string(number), EndsOn(chosen.said, item(number)));
    }

    SpokenStep& page = step("Enter: the fifty states' page", Typed('\r'));
    says_changed(page);
    check(page, "ends on the print question", EndsOn(page.said, print_question));
    SpokenStep& go_on = step("n: the prompt to go on", Typed('n'));
    check(go_on, "says the prompt alone",
          vt_test::SaidForm(go_on.said) == vt_test::SaidForm(continue_prompt));
    SpokenStep& menu = step("Esc: the menu again", Typed('\x1b'));
    says_changed(menu);
    SpokenStep& second = step("digit 2", Typed('2'));
    check(second, "ends on item 2", EndsOn(second.said, item(2)));

    SpokenStep& lookup = step("Enter: the lookup", Typed('\r'));
    check(lookup, "the question", Says(lookup.said, question));
    says_changed(lookup);
    for (const char letter : std::string("ny")) {
      SpokenStep& typed = step(std::string("typed ") + letter, Typed(letter));
      check(typed, std::string("says ") + letter + " alone",
            vt_test::SaidForm(typed.said) == std::string(1, letter));
    }
    SpokenStep& facts = step("Enter: New York's facts", Typed('\r'));
    check(facts, "Information for New York", Says(facts.said, "Information for New York"));
    says_changed(facts);
    check(facts, "ends on the print question", EndsOn(facts.said, print_question));
    SpokenStep& facts_go_on = step("n: the prompt to go on", Typed('n'));
    check(facts_go_on, "says the prompt alone",
          vt_test::SaidForm(facts_go_on.said) == vt_test::SaidForm(continue_prompt));
    SpokenStep& again = step("Return: the lookup again", Typed('\r'));
    check(again, "the question", Says(again.said, question));
    says_changed(again);
  } catch (const Silence&) {
    ADD_FAILURE() << steps.back().name << ": speakup said nothing of it in " << kFrameTimeoutMs
                  << " ms; the steps end there";
  }

  ReportAndCheck(steps);

  ASSERT_TRUE(Machine().Run("kill $(cat /tmp/pid)"));
  ASSERT_TRUE(WaitForEnd());
}

// One run: every screen byte for byte, the lock keys, the chime, the clock,
// and the console given back.
TEST_F(LinuxConsoleTest, EveryScreenIsTheProgramsByteForByte) {
  ASSERT_TRUE(Machine().Run("date -s '2031-05-06 10:30:00' >/dev/null"));
  StartProgram("C.UTF-8");
  std::vector<Key> pressed;
  // The main menu, after the start-up chime.
  EXPECT_EQ(AwaitScreen(ProgramScreen({}, 0, {10, 30, 0, 0}), ClockCells({}, 0)), "")
      << "the main menu";

  // The clock follows the machine's: an hour back, then a day and two
  // hours forward, each shown within a second.
  for (const auto& [date, time] :
       {std::pair{"2031-05-06 09:30:10", platform::ClockReading{9, 30, 10, 0}},
        std::pair{"2031-05-07 11:45:10", platform::ClockReading{11, 45, 10, 0}}}) {
    ASSERT_TRUE(Machine().Run(std::string("date -s '") + date + "' >/dev/null"));
    const std::vector<bool> nothing(kCells, false);
    EXPECT_EQ(AwaitScreen(ProgramScreen({}, 0, time), nothing, true, 1000), "")
        << "the clock after the change to " << date;
  }

  // A fifty-state page with its print question, back to the menu; the
  // lookup with its cursor on the typed abbreviation, its facts page and
  // print question.
  PressAndCompare(pressed, TypedKeys("1\rn\x1b"));
  PressAndCompare(pressed, {kDown});
  PressAndCompare(pressed, TypedKeys("\rny\r"));

  // The lock keys, shown at the next key the prompt reads.
  Press({"", "caps_lock"});
  PressAndCompare(pressed, TypedKeys("x"), kCapsLockBit);
  Press({"", "num_lock"});
  PressAndCompare(pressed, TypedKeys("x"), kCapsLockBit | kNumLockBit);
  Press({"", "caps_lock"});
  Press({"", "num_lock"});

  // Back to the menu and Quit: the console's colours back to the default.
  PressAndCompare(pressed, TypedKeys("n\r\r6\r"));
  const auto status = WaitForEnd();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  const auto after = Machine().ReadVcsa(1);
  ASSERT_TRUE(after);
  int other_attributes = 0;
  for (std::size_t i = 5; i < after->size(); i += 2) other_attributes += (*after)[i] != 0x07;
  EXPECT_EQ(other_attributes, 0) << "cells not in the console's light grey on black";

  // In the C locale the boxes are the console font's own, not the
  // line-drawing set's letters, which a console in UTF-8 mode would show.
  ASSERT_TRUE(Machine().Run("date -s '2031-05-06 10:30:00' >/dev/null"));
  StartProgram("C");
  EXPECT_EQ(AwaitScreen(ProgramScreen({}, 0, {10, 30, 0, 0}), ClockCells({}, 0)), "")
      << "the main menu in the C locale";
  Press(Typed('6'));
  Press(Typed('\r'));
  ASSERT_TRUE(WaitForEnd());

  // QEMU writes the recording a little behind the speaker, by its audio
  // timer, and what it has not written when the machine quits is lost: a
  // run started again, up to its menu (its start-up chime's ticks), has the
  // last closing chime written whole.
  StartProgram("C");
  EXPECT_EQ(AwaitScreen(ProgramScreen({}, 0, {10, 30, 0, 0}), ClockCells({}, 0)), "")
      << "the main menu of the run after the last Quit";

  // The chimes as the PC speaker played them, each tone at the PC timer's
  // pitch (the emulated speaker's wave, a few samples a cycle at the
  // highest, is within 5%).
  Machine().Quit();
  const std::vector<double> tones = RecordedTones(files_.speaker_wav);
  const std::vector<double> chime = {200.535, 401.070, 802.409, 1605.898, 3216.124, 6449.632};
  const std::vector<double> closing = {220.592, 330.888,  441.266, 661.776,
                                       882.531, 1322.818, 1765.062};
  const auto near = [](double hz, double expected_hz) {
    return std::abs(hz - expected_hz) <= expected_hz * 0.05;
  };
  std::ostringstream heard;
  for (const double hz : tones) heard << " " << hz;
  // The first run's chime whole, from its first tone: the speaker chosen
  // when the sound card proves absent sounds what the card was given.
  ASSERT_GE(tones.size(), chime.size()) << "heard:" << heard.str();
  for (std::size_t i = 0; i < chime.size(); ++i) {
    EXPECT_NEAR(tones[i], chime[i], chime[i] * 0.05)
        << "tone " << i + 1 << "; heard:" << heard.str();
  }
  // Each run's closing chime whole, its last tone too: Quit ends the run
  // only once the speaker has sounded what it was given.
  std::vector<std::size_t> closing_starts;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    if (near(tones[i], closing.front())) closing_starts.push_back(i);
  }
  EXPECT_EQ(closing_starts.size(), 2U) << "closing chimes; heard:" << heard.str();
  for (const std::size_t start : closing_starts) {
    for (std::size_t i = 0; i < closing.size(); ++i) {
      EXPECT_TRUE(start + i < tones.size() && near(tones[start + i], closing[i]))
          << "closing chime from tone " << start + 1 << ", its tone " << i + 1 << " (" << closing[i]
          << " Hz); heard:" << heard.str();
    }
  }
}

}  // namespace
