// SPDX-License-Identifier: MIT
// The terminal benchmark: the program beside its floor and two peers on the
// same machine in one go, each in an 80x25 pseudo-terminal as an xterm
// (TERM=xterm-256color, UTF-8, no sound card, no print spooler, no X):
//   - the program itself (16 colours, and 24-bit colour for the menu),
//   - floor: the program's own recorded bytes written back, one write() a
//     key, by a static program that does nothing else,
//   - ncurses_replay: the same screens the program drew, recorded through
//     libvterm and drawn again by ncurses, one refresh() a key,
//   - dialog --menu with the main menu's six items (the menu figures only).
// Two key scripts: menu highlight moves, and a tour of every menu choice.
// Each figure is the median of five runs; the floor's and the replay's
// screens are checked against the program's. Then, for the program alone: the
// peak memory of a run that prints through a real spooler (a private
// cupsd), and the instructions of the whole tour on the in-memory device
// under callgrind. Prints one markdown table with the ratios.
//
//   terminal_bench --program P --floor F --replay R --virtual-tour V [--dialog D]
//                  [--dynamic-floor F2] [--static-program P2]
//
// For the start-ups alone, two more subjects where they are named: the
// floor linked dynamically (what the dynamic loader costs a program that
// does nothing else) and the program linked statically, the C library too
// (what it costs the program).
//
// BENCH_QUICK=1 measures the start-ups and the menu moves of the program
// and its floor alone, and prints their ratios; BENCH_QUICK=start-up only
// the start-ups, 101 of each.
//
// A measurement, not a test: it never fails on a figure, only when a run
// could not be made.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame_file.h"
#include "key_scripts.h"
#include "recording_file.h"
#include "test_support/isolated_environment.h"
#include "test_support/private_spooler.h"
#include "test_support/program_facts.h"
#include "test_support/pty_process.h"
#include "test_support/temp_dir.h"
#include "test_support/vterm_screen.h"

namespace {

using test_support::PtyProcess;

// The program's synchronized-update end closes each of its frames.
const std::string kFrameEnd = "\x1b[?2026l";
// Output has come to rest once this long passes without a byte.
constexpr int kQuietMs = 50;
constexpr int kRuns = 5;
constexpr int kIdleSeconds = 10;

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number after "name:" in a /proc file of "name: value" lines, or 0.
long Field(const std::string& content, const std::string& name) {
  const std::size_t at = content.find("\n" + name + ":");
  if (at == std::string::npos) return 0;
  return std::strtol(content.c_str() + at + name.size() + 2, nullptr, 10);
}

// What the kernel counts for a process, all its threads together.
struct Counters {
  double cpu_ms = 0;     // time on a CPU (schedstat, in nanoseconds)
  long wake_ups = 0;     // context switches, voluntary and not
  long write_calls = 0;  // syscw
  long peak_rss_kb = 0;  // VmHWM
};

Counters Read(pid_t pid) {
  Counters counters;
  const std::string process = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(process + "/task", error)) {
    const std::string folder = task.path().string();
    counters.cpu_ms += std::strtod(ReadFile(folder + "/schedstat").c_str(), nullptr) / 1e6;
    const std::string status = "\n" + ReadFile(folder + "/status");
    counters.wake_ups +=
        Field(status, "voluntary_ctxt_switches") + Field(status, "nonvoluntary_ctxt_switches");
  }
  counters.write_calls = Field("\n" + ReadFile(process + "/io"), "syscw");
  counters.peak_rss_kb = Field("\n" + ReadFile(process + "/status"), "VmHWM");
  return counters;
}

bool Exited(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT: the process stays a zombie, whose counters can still be read.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

struct Subject {
  std::string name;
  std::vector<std::string> command;
  std::map<std::string, std::string> environment;
  bool frame_marks = false;  // its frames end with kFrameEnd
  std::string ready_text;    // shown once start-up is over ("" when quiet is enough)
  // It asks for the cursor keys' application forms (ncurses' keypad mode),
  // which an xterm then sends: ESC O A, not ESC [ A.
  bool application_keys = false;

  std::string KeyBytes(const std::string& bytes) const {
    if (!application_keys || bytes.size() != 3 || bytes.compare(0, 2, "\x1b[") != 0) return bytes;
    return std::string("\x1bO") + bytes[2];
  }
};

// Waits for output after `from` to come to rest: nothing more for kQuietMs,
// and with frame marks a frame end last. The time the last byte came, or
// nothing after `timeout_ms`.
std::optional<double> WaitQuiet(PtyProcess& process, std::size_t from, bool frame_marks,
                                int timeout_ms = 5000) {
  const double deadline = NowMs() + timeout_ms;
  // Output already there came at the latest now.
  double last = process.Output().size() > from ? NowMs() : -1;
  for (;;) {
    const std::size_t before = process.Output().size();
    process.Collect(kQuietMs);
    const std::string& output = process.Output();
    if (output.size() > before) {
      last = NowMs();
      continue;
    }
    const bool complete = !frame_marks || (output.size() >= from + kFrameEnd.size() &&
                                           output.compare(output.size() - kFrameEnd.size(),
                                                          kFrameEnd.size(), kFrameEnd) == 0);
    if (last >= 0 && complete) return last;
    if (NowMs() > deadline) return std::nullopt;
  }
}

// Collects output until the process has ended; the time the last byte came.
std::optional<double> WaitEnd(PtyProcess& process, int timeout_ms = 5000) {
  const double deadline = NowMs() + timeout_ms;
  double last = NowMs();
  while (!Exited(process.pid())) {
    const std::size_t before = process.Output().size();
    process.Collect(5);
    if (process.Output().size() > before) last = NowMs();
    if (NowMs() > deadline) return std::nullopt;
  }
  const std::size_t before = process.Output().size();
  process.Collect(0);
  if (process.Output().size() > before) last = NowMs();
  return last;
}

// The frames file takes libvterm's colours as they are.
static_assert(bench::kDefaultColor == test_support::VtermScreen::kDefaultColor &&
              bench::kRgbColor == test_support::VtermScreen::kRgbColor);

// Records the screen after each key into a frames file, through libvterm,
// and, given a second path, the bytes that brought it into a recording file
// for the floor.
class Recorder {
 public:
  explicit Recorder(std::string path, std::string bytes_path = "")
      : path_(std::move(path)), bytes_path_(std::move(bytes_path)) {}

  void Take(const std::string& output) {
    const std::string_view fresh = std::string_view(output).substr(fed_);
    if (!bytes_path_.empty()) chunks_.emplace_back(fresh);
    screen_.Feed(fresh);
    fed_ = output.size();
    auto frame = std::make_unique<bench::Frame>();
    for (int row = 1; row <= bench::kRows; ++row) {
      for (int column = 1; column <= bench::kColumns; ++column) {
        const test_support::VtermScreen::Cell cell = screen_.CellAt(row, column);
        bench::FrameCell& out = frame->At(row, column);
        out.character = static_cast<std::int32_t>(cell.character);
        out.foreground = cell.foreground;
        out.background = cell.background;
        out.looks = (cell.bold ? bench::kBold : 0) | (cell.underline ? bench::kUnderline : 0) |
                    (cell.blink ? bench::kBlink : 0) | (cell.reverse ? bench::kReverse : 0);
      }
    }
    const test_support::VtermScreen::Cursor cursor = screen_.CursorNow();
    frame->cursor_row = cursor.row;
    frame->cursor_column = cursor.column;
    frame->cursor_visible = cursor.visible ? 1 : 0;
    frames_.push_back(std::move(frame));
  }

  bool Save() const {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = true;
    for (const auto& frame : frames_) {
      written = written && std::fwrite(frame.get(), sizeof(bench::Frame), 1, file) == 1;
    }
    return std::fclose(file) == 0 && written && (bytes_path_.empty() || SaveBytes());
  }

  std::size_t Count() const { return frames_.size(); }

  // How many of `other`'s frames show what this one's do, cell by cell (an
  // empty cell the same as a blank).
  std::size_t Matching(const Recorder& other) const {
    const auto same = [](const bench::FrameCell& a, const bench::FrameCell& b) {
      const auto glyph = [](std::int32_t c) { return c == 0 ? ' ' : c; };
      return glyph(a.character) == glyph(b.character) && a.foreground == b.foreground &&
             a.background == b.background && a.looks == b.looks;
    };
    std::size_t matching = 0;
    for (std::size_t i = 0; i < std::min(frames_.size(), other.frames_.size()); ++i) {
      if (std::equal(frames_[i]->cells.begin(), frames_[i]->cells.end(),
                     other.frames_[i]->cells.begin(), same)) {
        ++matching;
      }
    }
    return matching;
  }

 private:
  // The start-up's output split after the first frame end: the floor
  // writes its first frame apart, as the program does.
  bool SaveBytes() const {
    if (chunks_.empty()) return false;
    std::vector<std::string_view> records;
    const std::string_view start_up = chunks_.front();
    const std::size_t first_end = start_up.find(kFrameEnd);
    if (first_end == std::string_view::npos) return false;
    records.push_back(start_up.substr(0, first_end + kFrameEnd.size()));
    records.push_back(start_up.substr(first_end + kFrameEnd.size()));
    records.insert(records.end(), chunks_.begin() + 1, chunks_.end());
    std::FILE* file = std::fopen(bytes_path_.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = true;
    for (const std::string_view record : records) {
      const auto length = static_cast<bench::RecordLength>(record.size());
      written = written && std::fwrite(&length, sizeof length, 1, file) == 1 &&
                (record.empty() || std::fwrite(record.data(), record.size(), 1, file) == 1);
    }
    return std::fclose(file) == 0 && written;
  }

  std::string path_;
  std::string bytes_path_;
  test_support::VtermScreen screen_{bench::kColumns, bench::kRows};
  std::size_t fed_ = 0;
  std::vector<std::unique_ptr<bench::Frame>> frames_;
  std::vector<std::string> chunks_;
};

struct KeyFigures {
  std::string kind;
  std::size_t bytes = 0;
  long write_calls = 0;
  double latency_ms = 0;
};

struct RunFigures {
  std::vector<KeyFigures> keys;
  double cpu_ms = 0;  // over the keys, the ending one left out
  int cpu_keys = 0;
  long peak_rss_kb = 0;
};

class RunFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The time from `started` to `subject`'s first frame in `process`.
double FirstFrameMs(const Subject& subject, PtyProcess& process, double started) {
  if (subject.frame_marks) {
    if (!process.WaitForOutput(kFrameEnd)) throw RunFailed(subject.name + ": no first frame");
    return NowMs() - started;
  }
  const std::optional<double> last = WaitQuiet(process, 0, false);
  if (!last) throw RunFailed(subject.name + ": no first frame");
  return *last - started;
}

// Starts `subject` and waits until its start-up is over; the time to its
// first frame.
double Start(const Subject& subject, PtyProcess& process, double started) {
  const double first_frame = FirstFrameMs(subject, process, started);
  if (!subject.ready_text.empty() && !process.WaitForOutput(subject.ready_text)) {
    throw RunFailed(subject.name + ": start-up never showed \"" + subject.ready_text + "\"");
  }
  if (!WaitQuiet(process, 0, subject.frame_marks)) throw RunFailed(subject.name + ": never quiet");
  return first_frame;
}

// Start-up alone, kStartups times for each subject and in turn, so that a
// disturbance on the machine falls on every subject alike (a start takes a
// few milliseconds, and five of them swing by one): the median time to the
// first frame of each. Each round takes the subjects in an order of its own:
// a start is slower right after a large program's (ncurses and dialog leave
// the caches full of their pages), and in a fixed order one subject would
// always follow the same one.
constexpr int kStartups = 61;

// The median time to the first frame, and the median time on a CPU (all
// threads, from the fork on) by the moment the bench has seen it: the
// second swings far less with the load on the machine.
struct StartupFigures {
  double first_frame_ms = 0;
  double cpu_ms = 0;
};

std::vector<StartupFigures> MeasureStartups(const std::vector<Subject>& subjects,
                                            int rounds = kStartups) {
  std::vector<std::vector<double>> times(subjects.size());
  std::vector<std::vector<double>> cpu(subjects.size());
  std::mt19937 random;  // the same orders in every bench
  std::vector<std::size_t> order(subjects.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    for (const std::size_t s : order) {
      const double started = NowMs();
      PtyProcess process(subjects[s].command, subjects[s].environment);
      times[s].push_back(FirstFrameMs(subjects[s], process, started));
      cpu[s].push_back(Read(process.pid()).cpu_ms);
      process.Signal(SIGTERM);
      if (!process.Wait()) throw RunFailed(subjects[s].name + ": did not end on SIGTERM");
    }
  }
  std::vector<StartupFigures> medians;
  medians.reserve(times.size());
  for (std::size_t s = 0; s < subjects.size(); ++s) {
    medians.push_back({Median(times[s]), Median(cpu[s])});
  }
  return medians;
}

// One run of `keys`; the last key ends the run when `ends_run`.
RunFigures RunScript(const Subject& subject, const std::vector<bench::ScriptKey>& keys,
                     bool ends_run, Recorder* recorder) {
  RunFigures figures;
  const double started = NowMs();
  PtyProcess process(subject.command, subject.environment);
  Start(subject, process, started);
  if (recorder != nullptr) recorder->Take(process.Output());
  const Counters at_start = Read(process.pid());
  std::mt19937 random;  // the same pauses in every run
  std::uniform_int_distribution<int> pause(0, 25000);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const bool ending = ends_run && k + 1 == keys.size();
    const std::size_t from = process.Output().size();
    const Counters before = Read(process.pid());
    if (ending) {
      figures.cpu_ms = before.cpu_ms - at_start.cpu_ms;
      figures.cpu_keys = static_cast<int>(k);
      figures.peak_rss_kb = before.peak_rss_kb;
    }
    // A random pause before each key, so that something on the machine that
    // comes at a steady period cannot fall on the same keys of every round.
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    const double sent = NowMs();
    process.Send(subject.KeyBytes(keys[k].bytes));
    // A key that changes nothing on the screen rightly sends nothing; the
    // scripts have none, but one that does costs a second and no latency.
    const std::optional<double> last =
        ending ? WaitEnd(process) : WaitQuiet(process, from, subject.frame_marks, 1000);
    if (!last && ending) throw RunFailed(subject.name + ": the run did not end");
    const Counters after = Read(process.pid());
    figures.keys.push_back({keys[k].kind, process.Output().size() - from,
                            after.write_calls - before.write_calls, last ? *last - sent : -1});
    if (recorder != nullptr) recorder->Take(process.Output());
    if (std::getenv("BENCH_DETAIL") != nullptr) {
      const KeyFigures& key = figures.keys.back();
      std::fprintf(stderr, "%s key %zu (%s): %.3f ms, %zu bytes, %ld write() calls\n",
                   subject.name.c_str(), k, key.kind.c_str(), key.latency_ms, key.bytes,
                   key.write_calls);
    }
  }
  if (!ends_run) {
    const Counters at_end = Read(process.pid());
    figures.cpu_ms = at_end.cpu_ms - at_start.cpu_ms;
    figures.cpu_keys = static_cast<int>(keys.size());
    figures.peak_rss_kb = at_end.peak_rss_kb;
    process.Signal(SIGTERM);
  }
  process.Wait();
  return figures;
}

std::vector<RunFigures> RunFive(const Subject& subject, const std::vector<bench::ScriptKey>& keys,
                                bool ends_run, Recorder* recorder) {
  std::vector<RunFigures> runs;
  runs.reserve(kRuns);
  const double started = NowMs();
  for (int run = 0; run < kRuns; ++run) {
    runs.push_back(RunScript(subject, keys, ends_run, run == 0 ? recorder : nullptr));
  }
  std::fprintf(stderr, "bench:   %s, %d runs of %zu keys: %.1f s\n", subject.name.c_str(), kRuns,
               keys.size(), (NowMs() - started) / 1000.0);
  if (recorder != nullptr && !recorder->Save()) throw RunFailed("the frames file was not written");
  return runs;
}

// --- Figures over runs ---

double Percentile95(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, (values.size() * 95 + 99) / 100 - 1)];
}

// The median over the runs of `figure` of each run.
double OverRuns(const std::vector<RunFigures>& runs,
                const std::function<double(const RunFigures&)>& figure) {
  std::vector<double> values;
  values.reserve(runs.size());
  for (const RunFigures& run : runs) values.push_back(figure(run));
  return Median(values);
}

// The keys of one kind ("" for all).
std::vector<const KeyFigures*> OfKind(const RunFigures& run, const std::string& kind) {
  std::vector<const KeyFigures*> keys;
  for (const KeyFigures& key : run.keys) {
    if (kind.empty() || key.kind == kind) keys.push_back(&key);
  }
  return keys;
}

double BytesPerKey(const std::vector<RunFigures>& runs, const std::string& kind) {
  return OverRuns(runs, [&kind](const RunFigures& run) {
    const auto keys = OfKind(run, kind);
    double bytes = 0;
    for (const KeyFigures* key : keys) bytes += static_cast<double>(key->bytes);
    return keys.empty() ? 0.0 : bytes / static_cast<double>(keys.size());
  });
}

// The first key's bytes (for the menu: Down from item 1 to item 2).
double FirstKeyBytes(const std::vector<RunFigures>& runs) {
  return OverRuns(runs, [](const RunFigures& run) {
    return run.keys.empty() ? 0.0 : static_cast<double>(run.keys.front().bytes);
  });
}

double TotalBytes(const std::vector<RunFigures>& runs) {
  return OverRuns(runs, [](const RunFigures& run) {
    double bytes = 0;
    for (const KeyFigures& key : run.keys) bytes += static_cast<double>(key.bytes);
    return bytes;
  });
}

double WritesPerKey(const std::vector<RunFigures>& runs) {
  return OverRuns(runs, [](const RunFigures& run) {
    double writes = 0;
    for (const KeyFigures& key : run.keys) writes += static_cast<double>(key.write_calls);
    return run.keys.empty() ? 0.0 : writes / static_cast<double>(run.keys.size());
  });
}

double Latency(const std::vector<RunFigures>& runs, bool p95) {
  return OverRuns(runs, [p95](const RunFigures& run) {
    std::vector<double> latencies;
    for (const KeyFigures& key : run.keys) {
      if (key.latency_ms >= 0) latencies.push_back(key.latency_ms);
    }
    return p95 ? Percentile95(latencies) : Median(latencies);
  });
}

double CpuPerKeyUs(const std::vector<RunFigures>& runs) {
  return OverRuns(runs, [](const RunFigures& run) {
    return run.cpu_keys == 0 ? 0.0 : run.cpu_ms * 1000.0 / run.cpu_keys;
  });
}

double PeakRssMb(const std::vector<RunFigures>& runs) {
  return OverRuns(
      runs, [](const RunFigures& run) { return static_cast<double>(run.peak_rss_kb) / 1024.0; });
}

// --- Idle ---

struct IdleFigures {
  double cpu_ms = 0;
  double wake_ups = 0;
};

// Waits until `process` has had no context switch for 300 ms (a start-up
// chime has ended), for at most 5 s.
void Settle(const PtyProcess& process) {
  const double deadline = NowMs() + 5000;
  long seen = Read(process.pid()).wake_ups;
  while (NowMs() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long now = Read(process.pid()).wake_ups;
    if (now == seen) return;
    seen = now;
  }
}

// Five of each subject side by side, idle for kIdleSeconds after start-up
// (each idle process takes a core for nothing, so they need not take turns).
std::vector<IdleFigures> MeasureIdle(const std::vector<Subject>& subjects) {
  std::vector<std::unique_ptr<PtyProcess>> processes;
  for (const Subject& subject : subjects) {
    for (int run = 0; run < kRuns; ++run) {
      processes.push_back(std::make_unique<PtyProcess>(subject.command, subject.environment));
      Start(subject, *processes.back(), NowMs());
    }
  }
  for (const auto& process : processes) Settle(*process);
  std::vector<Counters> before;
  before.reserve(processes.size());
  for (const auto& process : processes) before.push_back(Read(process->pid()));
  const double end = NowMs() + kIdleSeconds * 1000.0;
  while (NowMs() < end) {
    for (const auto& process : processes) process->Collect(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::vector<IdleFigures> figures;
  for (std::size_t s = 0; s < subjects.size(); ++s) {
    std::vector<double> cpu;
    std::vector<double> wake_ups;
    for (int run = 0; run < kRuns; ++run) {
      const std::size_t i = s * kRuns + static_cast<std::size_t>(run);
      const Counters after = Read(processes[i]->pid());
      cpu.push_back(after.cpu_ms - before[i].cpu_ms);
      wake_ups.push_back(static_cast<double>(after.wake_ups - before[i].wake_ups));
    }
    figures.push_back({Median(cpu), Median(wake_ups)});
  }
  for (const auto& process : processes) {
    process->Signal(SIGTERM);
    process->Wait();
  }
  return figures;
}

// --- The program alone ---

// Peak memory of a run that prints page 1 of the fifty states through a
// private spooler: the program's, or its device helper's where that is
// larger; "" with the reason when none can run here.
std::pair<double, std::string> PrintingPeakRssMb(Subject subject) {
  std::string why = test_support::PrivateSpooler::ReasonToSkip();
  if (!why.empty()) return {0, why};
  test_support::PrivateSpooler spooler;
  if (!spooler.Start(why)) return {0, "no spooler: " + why};
  // The spooler's own settings, which it put in this process's environment.
  subject.environment.erase("CUPS_SERVER");
  subject.environment.erase("PRINTER");
  subject.environment.erase("LPDEST");
  PtyProcess process(subject.command, subject.environment);
  Start(subject, process, NowMs());
  std::size_t from = process.Output().size();
  process.Send(bench::kEnter);  // item 1 is highlighted: the fifty states
  if (!WaitQuiet(process, from, true)) return {0, "no page"};
  from = process.Output().size();
  process.Send("Y");
  if (!spooler.WaitForCapture()) return {0, "the job never reached the spooler"};
  if (!WaitQuiet(process, from, true)) return {0, "no frame after printing"};
  const double peak = static_cast<double>(Read(process.pid()).peak_rss_kb) / 1024.0;
  process.Signal(SIGTERM);
  const std::optional<PtyProcess::Exit> ended = process.Wait(10000);
  // The spooler's questions are the device helper's, each a process of its
  // own, reaped by the program: the largest of them counts from the end.
  const double helper = ended ? static_cast<double>(ended->peak_rss_kb) / 1024.0 : 0;
  return {std::max(peak, helper), ""};
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  pclose(pipe);
  return output;
}

std::string Trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(" \t\n"));
  text.erase(text.find_last_not_of(" \t\n") + 1);
  return text;
}

// The instructions of the tour on the in-memory device (callgrind's "Collected").
std::pair<double, std::string> TourInstructions(const std::string& virtual_tour,
                                                const std::string& folder) {
  const std::string output = CommandOutput("valgrind --tool=callgrind --callgrind-out-file='" +
                                           folder + "/callgrind.out' '" + virtual_tour + "' 2>&1");
  const std::size_t at = output.find("Collected :");
  if (at == std::string::npos) return {0, "callgrind gave no count: " + output.substr(0, 400)};
  return {std::strtod(output.c_str() + at + 11, nullptr), ""};
}

// --- The table ---

std::string Format(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Ratio(double mine, double theirs) {
  if (theirs <= 0) return "—";
  return Format(mine / theirs, 2);
}

// The columns after the program's: each subject's figure and the ratio
// program / subject.
struct Others {
  std::optional<double> floor;
  std::optional<double> replay;
  std::optional<double> dialog;
};
struct OtherPairs {
  std::optional<std::pair<double, double>> floor;
  std::optional<std::pair<double, double>> replay;
  std::optional<std::pair<double, double>> dialog;
};

class Table {
 public:
  // A figure of all four (a subject's nullopt: "—").
  void Row(const std::string& figure, double mine, const Others& others, int decimals,
           const std::string& unit = "") {
    std::string row = "| " + figure + " | " + Format(mine, decimals) + unit;
    for (const std::optional<double>& value : {others.floor, others.replay, others.dialog}) {
      row += value ? " | " + Format(*value, decimals) + unit + " | " + Ratio(mine, *value)
                   : std::string(" | — | —");
    }
    rows_.push_back(row + " |");
  }
  // A pair of figures (median / 95th percentile).
  void PairRow(const std::string& figure, std::pair<double, double> mine, const OtherPairs& others,
               int decimals, const std::string& unit) {
    const auto both = [decimals, &unit](std::pair<double, double> value) {
      return Format(value.first, decimals) + " / " + Format(value.second, decimals) + unit;
    };
    std::string row = "| " + figure + " | " + both(mine);
    for (const std::optional<std::pair<double, double>>& value :
         {others.floor, others.replay, others.dialog}) {
      row += value ? " | " + both(*value) + " | " + Ratio(mine.first, value->first) + " / " +
                         Ratio(mine.second, value->second)
                   : std::string(" | — | —");
    }
    rows_.push_back(row + " |");
  }
  void Note(const std::string& figure, const std::string& mine) {
    rows_.push_back("| " + figure + " | " + mine + " | — | — | — | — | — | — |");
  }
  void Print() const {
    std::printf(
        "| figure (median of %d runs) | quorlane | floor | ratio | ncurses, same screens | ratio | "
        "dialog --menu | ratio |\n|---|---|---|---|---|---|---|---|\n",
        kRuns);
    for (const std::string& row : rows_) std::printf("%s\n", row.c_str());
  }

 private:
  std::vector<std::string> rows_;
};

// "dialog 1.3-20230209" from its "Version: 1.3-20230209".
std::string DialogVersion(const std::string& dialog) {
  std::string version = Trimmed(CommandOutput("'" + dialog + "' --version"));
  const std::string label = "Version: ";
  if (version.rfind(label, 0) == 0) version.erase(0, label.size());
  return "dialog " + version;
}

std::string Machine() {
  const std::string cpuinfo = ReadFile("/proc/cpuinfo");
  std::string model = "unknown CPU";
  const std::size_t at = cpuinfo.find("model name");
  if (at != std::string::npos) {
    const std::size_t colon = cpuinfo.find(':', at);
    model = Trimmed(cpuinfo.substr(colon + 1, cpuinfo.find('\n', colon) - colon - 1));
  }
  return model + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

struct Options {
  std::string program;
  std::string floor;
  std::string dynamic_floor;   // the floor linked dynamically; optional
  std::string static_program;  // the program linked statically; optional
  std::string replay;
  std::string virtual_tour;
  std::string dialog = "/usr/bin/dialog";
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  const std::map<std::string, std::string*> names = {{"--program", &options.program},
                                                     {"--floor", &options.floor},
                                                     {"--dynamic-floor", &options.dynamic_floor},
                                                     {"--static-program", &options.static_program},
                                                     {"--replay", &options.replay},
                                                     {"--virtual-tour", &options.virtual_tour},
                                                     {"--dialog", &options.dialog}};
  for (int i = 1; i + 1 < argc; i += 2) {
    const auto found = names.find(argv[i]);
    if (found == names.end()) return std::nullopt;
    *found->second = argv[i + 1];
  }
  if (options.program.empty() || options.floor.empty() || options.replay.empty() ||
      options.virtual_tour.empty()) {
    return std::nullopt;
  }
  return options;
}

std::vector<std::string> DialogMenu(const std::string& dialog) {
  std::vector<std::string> command = {
      dialog, "--menu", "Main Menu", "12", "60", std::to_string(program_facts::kMenuItemCount)};
  int tag = 0;
  for (const std::string_view item : program_facts::kMenuItems) {
    command.push_back(std::to_string(++tag));
    command.emplace_back(item);
  }
  return command;
}

struct Results {
  std::vector<RunFigures> menu;
  std::vector<RunFigures> menu_true_color;
  std::vector<RunFigures> menu_floor;
  std::vector<RunFigures> menu_replay;
  std::vector<RunFigures> menu_dialog;
  std::vector<RunFigures> tour;
  std::vector<RunFigures> tour_floor;
  std::vector<RunFigures> tour_replay;
  std::vector<StartupFigures> startup;  // program, floor, replay, dialog
  std::optional<StartupFigures> dynamic_floor_startup;
  std::optional<StartupFigures> static_program_startup;
  std::vector<IdleFigures> idle;  // program, floor, replay, dialog
  std::pair<double, std::string> printing_rss;
  std::pair<double, std::string> instructions;
};

void PrintTable(const Results& r) {
  Table table;
  const auto both = [](const std::vector<RunFigures>& runs) {
    return std::pair{Latency(runs, false), Latency(runs, true)};
  };
  // A figure of the menu runs and of the tour's, for each subject.
  const auto menu_row = [&](const std::string& figure,
                            const std::function<double(const std::vector<RunFigures>&)>& of,
                            int decimals, const std::string& unit = "") {
    table.Row(figure, of(r.menu), {of(r.menu_floor), of(r.menu_replay), of(r.menu_dialog)},
              decimals, unit);
  };
  const auto tour_row = [&](const std::string& figure,
                            const std::function<double(const std::vector<RunFigures>&)>& of,
                            int decimals, const std::string& unit = "") {
    table.Row(figure, of(r.tour), {of(r.tour_floor), of(r.tour_replay), std::nullopt}, decimals,
              unit);
  };
  table.Row("start-up to first frame (median of " + std::to_string(kStartups) + ")",
            r.startup[0].first_frame_ms,
            {r.startup[1].first_frame_ms, r.startup[2].first_frame_ms, r.startup[3].first_frame_ms},
            2, " ms");
  table.Row("start-up: CPU by the first frame (median of " + std::to_string(kStartups) + ")",
            r.startup[0].cpu_ms, {r.startup[1].cpu_ms, r.startup[2].cpu_ms, r.startup[3].cpu_ms}, 2,
            " ms");
  // A start-up of another subject, beside the floor's and the program's.
  const auto startup_note = [&](const std::string& figure, const StartupFigures& other) {
    table.Note(figure + " (median of " + std::to_string(kStartups) + "): to first frame / CPU",
               Format(other.first_frame_ms, 2) + " / " + Format(other.cpu_ms, 2) +
                   " ms: " + Ratio(other.first_frame_ms, r.startup[1].first_frame_ms) + " / " +
                   Ratio(other.cpu_ms, r.startup[1].cpu_ms) + " × the floor's; the program's are " +
                   Ratio(r.startup[0].first_frame_ms, other.first_frame_ms) + " / " +
                   Ratio(r.startup[0].cpu_ms, other.cpu_ms) + " × these");
  };
  // What dynamic linking alone costs: the same floor, linked to libc.so.
  if (r.dynamic_floor_startup) {
    startup_note("start-up of the floor linked dynamically, libc alone", *r.dynamic_floor_startup);
  }
  if (r.static_program_startup) {
    startup_note("start-up of the program linked statically, the C library too",
                 *r.static_program_startup);
  }
  const auto all_bytes = [](const std::vector<RunFigures>& runs) { return BytesPerKey(runs, ""); };
  menu_row("menu move: bytes a key", all_bytes, 0);
  menu_row("menu move: bytes of the first Down (item 1 to 2)", FirstKeyBytes, 0);
  menu_row("menu move: write() calls a key", WritesPerKey, 2);
  table.PairRow("menu move: key to quiet, median / p95", both(r.menu),
                {both(r.menu_floor), both(r.menu_replay), both(r.menu_dialog)}, 3, " ms");
  menu_row("menu move: CPU a key", CpuPerKeyUs, 0, " µs");
  std::vector<std::string> kinds;
  for (const bench::ScriptKey& key : bench::TourScript()) {
    if (std::find(kinds.begin(), kinds.end(), key.kind) == kinds.end()) kinds.push_back(key.kind);
  }
  for (const std::string& kind : kinds) {
    tour_row(
        "tour, " + kind + ": bytes a key",
        [&kind](const std::vector<RunFigures>& runs) { return BytesPerKey(runs, kind); }, 0);
  }
  const std::string tour_keys = std::to_string(bench::TourScript().size());
  tour_row("tour (" + tour_keys + " keys): bytes in all", TotalBytes, 0);
  tour_row("tour: write() calls a key", WritesPerKey, 2);
  table.PairRow("tour: key to quiet, median / p95", both(r.tour),
                {both(r.tour_floor), both(r.tour_replay), std::nullopt}, 3, " ms");
  tour_row("tour: CPU a key", CpuPerKeyUs, 0, " µs");
  table.Row("idle 10 s after start-up: CPU", r.idle[0].cpu_ms,
            {r.idle[1].cpu_ms, r.idle[2].cpu_ms, r.idle[3].cpu_ms}, 3, " ms");
  table.Row("idle 10 s after start-up: wake-ups", r.idle[0].wake_ups,
            {r.idle[1].wake_ups, r.idle[2].wake_ups, r.idle[3].wake_ups}, 0);
  menu_row("peak RSS, menu moves", PeakRssMb, 2, " MB");
  tour_row("peak RSS, tour", PeakRssMb, 2, " MB");
  table.Note("peak RSS, one print through a spooler (the program or its largest helper)",
             r.printing_rss.second.empty() ? Format(r.printing_rss.first, 2) + " MB"
                                           : "not measured (" + r.printing_rss.second + ")");
  table.Note("tour on the in-memory device: instructions (callgrind Ir)",
             r.instructions.second.empty() ? Format(r.instructions.first / 1e6, 2) + " million"
                                           : "not measured (" + r.instructions.second + ")");
  table.Note("24-bit colour, menu move: bytes a key (of the first Down), write() calls a key",
             Format(BytesPerKey(r.menu_true_color, ""), 0) + " (" +
                 Format(FirstKeyBytes(r.menu_true_color), 0) + "), " +
                 Format(WritesPerKey(r.menu_true_color), 2));
  table.Note("24-bit colour, menu move: key to quiet, median / p95",
             Format(Latency(r.menu_true_color, false), 3) + " / " +
                 Format(Latency(r.menu_true_color, true), 3) + " ms");
  table.Print();
}

// The subjects of one bench, in the folder that holds their environment and
// the recordings.
struct Subjects {
  Subjects(const Options& options, const test_support::TempDir& folder)
      : menu_frames(folder.File("menu.frames")),
        tour_frames(folder.File("tour.frames")),
        menu_bytes(folder.File("menu.bytes")),
        tour_bytes(folder.File("tour.bytes")) {
    const auto environment = test_support::IsolatedEnvironment(folder.Path(), false);
    const std::string ready(program_facts::kMenuItems.back());
    program = {"quorlane", {options.program}, environment, true, ready};
    program_true_color = program;
    program_true_color.environment = test_support::IsolatedEnvironment(folder.Path(), true);
    floor_menu = {"floor", {options.floor, menu_bytes}, environment, true, ready};
    if (!options.dynamic_floor.empty()) {
      dynamic_floor = Subject{"floor, linked dynamically",
                              {options.dynamic_floor, menu_bytes},
                              environment,
                              true,
                              ready};
    }
    if (!options.static_program.empty()) {
      static_program = Subject{
          "quorlane, linked statically", {options.static_program}, environment, true, ready};
    }
    floor_tour = {"floor", {options.floor, tour_bytes, "--end-after-last"}, environment, true, ""};
    replay_menu = {"ncurses_replay", {options.replay, menu_frames}, environment, false, "", true};
    replay_tour = {"ncurses_replay",
                   {options.replay, tour_frames, "--end-after-last"},
                   environment,
                   false,
                   "",
                   true};
    dialog = {"dialog", DialogMenu(options.dialog), environment, false, "", true};
  }

  std::string menu_frames;
  std::string tour_frames;
  std::string menu_bytes;
  std::string tour_bytes;
  // `starting`, and after them the floor linked dynamically and the program
  // linked statically where there are: the subjects of the start-ups.
  std::vector<Subject> WithStartupOnly(std::vector<Subject> starting) const {
    if (dynamic_floor) starting.push_back(*dynamic_floor);
    if (static_program) starting.push_back(*static_program);
    return starting;
  }
  // The figures of `startup`, measured on WithStartupOnly(`starting`
  // subjects), split: those of the `starting` ones, then the others'.
  struct SplitStartups {
    std::vector<StartupFigures> starting;
    std::optional<StartupFigures> dynamic_floor;
    std::optional<StartupFigures> static_program;
  };
  SplitStartups Split(std::vector<StartupFigures> startup, std::size_t starting) const {
    SplitStartups split;
    std::size_t next = starting;
    if (dynamic_floor) split.dynamic_floor = startup.at(next++);
    if (static_program) split.static_program = startup.at(next++);
    startup.resize(starting);
    split.starting = std::move(startup);
    return split;
  }

  Subject program;
  Subject program_true_color;
  Subject floor_menu;
  std::optional<Subject> dynamic_floor;
  std::optional<Subject> static_program;
  Subject floor_tour;
  Subject replay_menu;
  Subject replay_tour;
  Subject dialog;
};

// BENCH_QUICK: the program and its floor, start-up and menu moves only.
int Quick(const Subjects& subjects, bool start_up_only) {
  const std::vector<bench::ScriptKey> menu = bench::MenuScript();
  Recorder menu_frames(subjects.menu_frames, subjects.menu_bytes);
  if (start_up_only) {
    RunScript(subjects.program, menu, false, &menu_frames);
    if (!menu_frames.Save()) throw RunFailed("the recording was not written");
    constexpr int kQuickStartups = 101;
    const std::vector<Subject> starting = {subjects.program, subjects.floor_menu};
    const Subjects::SplitStartups split = subjects.Split(
        MeasureStartups(subjects.WithStartupOnly(starting), kQuickStartups), starting.size());
    const std::vector<StartupFigures>& startup = split.starting;
    std::printf(
        "start-up (median of %d): %.3f ms, floor %.3f ms: %s; CPU %.3f ms, floor %.3f ms: %s\n",
        kQuickStartups, startup[0].first_frame_ms, startup[1].first_frame_ms,
        Ratio(startup[0].first_frame_ms, startup[1].first_frame_ms).c_str(), startup[0].cpu_ms,
        startup[1].cpu_ms, Ratio(startup[0].cpu_ms, startup[1].cpu_ms).c_str());
    const auto other = [&startup](const char* name, const StartupFigures& figures) {
      std::printf("%s: %.3f ms: %s of the floor; CPU %.3f ms: %s\n", name, figures.first_frame_ms,
                  Ratio(figures.first_frame_ms, startup[1].first_frame_ms).c_str(), figures.cpu_ms,
                  Ratio(figures.cpu_ms, startup[1].cpu_ms).c_str());
    };
    if (split.dynamic_floor) other("the floor linked dynamically", *split.dynamic_floor);
    if (split.static_program) other("the program linked statically", *split.static_program);
    return 0;
  }
  const std::vector<RunFigures> program = RunFive(subjects.program, menu, false, &menu_frames);
  Recorder floor_frames(subjects.menu_frames + ".floor");
  const std::vector<RunFigures> floor = RunFive(subjects.floor_menu, menu, false, &floor_frames);
  const std::vector<StartupFigures> startup =
      MeasureStartups({subjects.program, subjects.floor_menu});
  std::printf("start-up: %.2f ms, floor %.2f ms: %s\n", startup[0].first_frame_ms,
              startup[1].first_frame_ms,
              Ratio(startup[0].first_frame_ms, startup[1].first_frame_ms).c_str());
  std::printf(
      "menu move, key to quiet median / p95: %.3f / %.3f ms, floor %.3f / %.3f ms: %s / %s\n",
      Latency(program, false), Latency(program, true), Latency(floor, false), Latency(floor, true),
      Ratio(Latency(program, false), Latency(floor, false)).c_str(),
      Ratio(Latency(program, true), Latency(floor, true)).c_str());
  std::printf("menu move, CPU a key: %.0f µs, floor %.0f µs; peak RSS %.2f MB, floor %.2f MB\n",
              CpuPerKeyUs(program), CpuPerKeyUs(floor), PeakRssMb(program), PeakRssMb(floor));
  std::printf("the floor's screens: %zu of %zu the program's\n", menu_frames.Matching(floor_frames),
              menu_frames.Count());
  return 0;
}

int Bench(const Options& options) {
  const test_support::TempDir folder("quorlane-bench-");
  const Subjects subjects(options, folder);
  if (const char* quick = std::getenv("BENCH_QUICK")) {
    return Quick(subjects, std::string_view(quick) == "start-up");
  }

  std::fprintf(stderr,
               "bench: menu moves (quorlane, 16 and 24-bit colour; floor; ncurses; dialog)\n");
  Results results;
  const std::vector<bench::ScriptKey> menu = bench::MenuScript();
  const std::vector<bench::ScriptKey> tour = bench::TourScript();
  Recorder menu_frames(subjects.menu_frames, subjects.menu_bytes);
  results.menu = RunFive(subjects.program, menu, false, &menu_frames);
  results.menu_true_color = RunFive(subjects.program_true_color, menu, false, nullptr);
  Recorder menu_floor(folder.File("menu-floor.frames"));
  results.menu_floor = RunFive(subjects.floor_menu, menu, false, &menu_floor);
  Recorder menu_replayed(folder.File("menu-replayed.frames"));
  results.menu_replay = RunFive(subjects.replay_menu, menu, false, &menu_replayed);
  results.menu_dialog = RunFive(subjects.dialog, menu, false, nullptr);
  std::fprintf(stderr, "bench: the tour (quorlane, floor, ncurses)\n");
  Recorder tour_frames(subjects.tour_frames, subjects.tour_bytes);
  results.tour = RunFive(subjects.program, tour, true, &tour_frames);
  Recorder tour_floor(folder.File("tour-floor.frames"));
  results.tour_floor = RunFive(subjects.floor_tour, tour, true, &tour_floor);
  Recorder tour_replayed(folder.File("tour-replayed.frames"));
  results.tour_replay = RunFive(subjects.replay_tour, tour, true, &tour_replayed);
  const std::vector<Subject> side_by_side = {subjects.program, subjects.floor_menu,
                                             subjects.replay_menu, subjects.dialog};
  std::fprintf(stderr, "bench: start-up, %d times each\n", kStartups);
  Subjects::SplitStartups startup =
      subjects.Split(MeasureStartups(subjects.WithStartupOnly(side_by_side)), side_by_side.size());
  results.startup = std::move(startup.starting);
  results.dynamic_floor_startup = startup.dynamic_floor;
  results.static_program_startup = startup.static_program;
  std::fprintf(stderr, "bench: idle, %d s\n", kIdleSeconds);
  results.idle = MeasureIdle(side_by_side);
  std::fprintf(stderr, "bench: one print through a private spooler\n");
  results.printing_rss = PrintingPeakRssMb(subjects.program);
  std::fprintf(stderr, "bench: the tour on the in-memory device under callgrind\n");
  results.instructions = TourInstructions(options.virtual_tour, folder.Path());

  std::printf(
      "\nMeasured on %s, on %s; RelWithDebInfo build; peers: %s, %s, %s\n\n", Today().c_str(),
      Machine().c_str(), Trimmed(CommandOutput("'" + options.replay + "' --version")).c_str(),
      DialogVersion(options.dialog).c_str(), Trimmed(CommandOutput("valgrind --version")).c_str());
  PrintTable(results);
  std::printf(
      "\nThe same screens as the program's (libvterm, cell by cell): the floor's %zu of %zu "
      "frames of the menu moves and %zu of %zu of the tour; the ncurses replay's %zu of %zu "
      "and %zu of %zu.\n",
      menu_frames.Matching(menu_floor), menu_frames.Count(), tour_frames.Matching(tour_floor),
      tour_frames.Count(), menu_frames.Matching(menu_replayed), menu_frames.Count(),
      tour_frames.Matching(tour_replayed), tour_frames.Count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: terminal_bench --program P --floor F --replay R --virtual-tour V "
                 "[--dialog D] [--dynamic-floor F2] [--static-program P2]\n");
    return 2;
  }
  try {
    return Bench(*options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "terminal_bench: %s\n", error.what());
    return 1;
  }
}
