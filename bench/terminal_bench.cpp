// Measures the program on the real terminal device in a pseudo-terminal:
//   idle CPU and wake-ups over ten seconds while it waits,
//   bytes and write() calls for a one-line change made by a key,
//   key-to-frame latency (median and 95th percentile),
//   start-up to the first frame.
//
//   terminal_bench PROGRAM [IDLE_ARGUMENT] -- KEY
//
// KEY is the byte string sent for the one-line change (for the menu: Down,
// "\x1b[B"). It prints one line per figure. The program sees TERM=xterm-256color
// and the bench's own COLORTERM.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_process.h"

namespace {

using test_support::PtyProcess;

const char* const kFrameEnd = "\x1b[?2026l";

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct ProcessCounters {
  double cpu_seconds = 0;
  long context_switches = 0;
  long write_calls = 0;
};

ProcessCounters Read(pid_t pid) {
  ProcessCounters counters;
  {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t after_name = content.rfind(')');
    std::istringstream fields(after_name == std::string::npos ? ""
                                                              : content.substr(after_name + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    if (values.size() > 12) {
      const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
      counters.cpu_seconds = (std::stod(values[11]) + std::stod(values[12])) / ticks;
    }
  }
  {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        counters.context_switches += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
      if (line.rfind("syscw:", 0) == 0) counters.write_calls = std::stol(line.substr(6));
    }
  }
  return counters;
}

// A UTF-8 xterm; COLORTERM as the bench itself has it (truecolor: 24-bit
// colour).
std::map<std::string, std::string> Environment() {
  const char* colorterm = std::getenv("COLORTERM");
  return {{"TERM", "xterm-256color"},
          {"COLORTERM", colorterm ? colorterm : ""},
          {"NO_COLOR", ""},
          {"LC_ALL", "C.UTF-8"}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: terminal_bench PROGRAM [ARGUMENT...] -- KEY\n");
    return 2;
  }
  std::vector<std::string> command;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) command.emplace_back(argv[i]);
  if (i + 1 >= argc) return 2;
  std::string key = argv[i + 1];
  // Let the key be written with C escapes on a command line.
  for (std::size_t at = key.find("\\x1b"); at != std::string::npos; at = key.find("\\x1b")) {
    key.replace(at, 4, "\x1b");
  }

  // Start-up to the first frame, best of five.
  double startup_ms = 1e9;
  for (int run = 0; run < 5; ++run) {
    const double start = NowMs();
    PtyProcess process(command, Environment());
    if (!process.WaitForOutput(kFrameEnd)) {
      std::fprintf(stderr, "no first frame\n");
      return 1;
    }
    startup_ms = std::min(startup_ms, NowMs() - start);
  }
  std::printf("start-up to first frame: %.2f ms (best of 5)\n", startup_ms);

  PtyProcess process(command, Environment());
  if (!process.WaitForOutput(kFrameEnd)) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let a start-up chime end

  // Idle.
  const ProcessCounters idle_before = Read(process.pid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const ProcessCounters idle_after = Read(process.pid());
  std::printf("idle 10 s: %.3f s CPU, %ld wake-ups\n",
              idle_after.cpu_seconds - idle_before.cpu_seconds,
              idle_after.context_switches - idle_before.context_switches);

  // One key: bytes and writes of its frame, then latency over many keys.
  std::vector<double> latencies_ms;
  std::size_t frame_bytes = 0;
  long frame_writes = 0;
  for (int k = 0; k < 201; ++k) {
    process.WaitForOutput("\x01", process.Output().size(), 20);  // take in what came before
    const std::size_t from = process.Output().size();
    const ProcessCounters before = Read(process.pid());
    const double sent = NowMs();
    process.Send(key);
    if (!process.WaitForOutput(kFrameEnd, from)) {
      std::fprintf(stderr, "no frame after key %d\n", k);
      return 1;
    }
    latencies_ms.push_back(NowMs() - sent);
    if (k == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      process.WaitForOutput("\x01", process.Output().size(), 50);  // collect any more output
      frame_bytes = process.Output().size() - from;
      frame_writes = Read(process.pid()).write_calls - before.write_calls;
    }
  }
  std::printf("one key's frame: %zu bytes in %ld write() calls\n", frame_bytes, frame_writes);
  std::sort(latencies_ms.begin(), latencies_ms.end());
  std::printf("key to frame: median %.3f ms, 95th percentile %.3f ms (%zu keys)\n",
              latencies_ms[latencies_ms.size() / 2], latencies_ms[latencies_ms.size() * 95 / 100],
              latencies_ms.size());
  process.Signal(SIGTERM);
  process.Wait();
  return 0;
}
