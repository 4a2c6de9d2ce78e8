// SPDX-License-Identifier: MIT
// The device helper, quorlane-devices: a second program that does what
// needs a library loaded at run time (alsa-lib for the sound card, libcups
// for the print spooler, libX11 for the X server's lock indicators). None
// of them is ever loaded into the program: their start-up, their threads,
// their memory and their faults stay in a process of its own, and a crash
// in one never ends the run. Each use starts a helper of its own, never
// before the first frame; the helper speaks through one socket on its
// standard input and output, and ends when that socket ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::helper {

using Clock = std::chrono::steady_clock;

// The places where the helper is looked for, for a program at
// `program_path`, in their order: beside it (a build folder), then in
// ../libexec/quorlane (an installation); none for a path without a folder.
std::vector<std::string> HelperPlaces(const std::string& program_path);
// The first of them that is an executable file; nullopt when none is.
std::optional<std::string> HelperBeside(const std::string& program_path);

// What the helper is wanted for.
enum class HelperUse : std::uint8_t {
  kSoundCard = 1,
  kPrinting = 2,
  kLockKeys = 4,  // the X server's indicators
};

// Where the helper is, looked for once, at the first use (never before the
// first frame): a path given, or this program's (/proc/self/exe). Copies
// share the answer; any thread may ask.
class HelperLocation {
 public:
  static HelperLocation OfThisProgram();
  // nullopt: there is no helper.
  static HelperLocation At(std::optional<std::string> path);

  // The helper's path, for `use`; nullopt when there is none.
  const std::optional<std::string>& Path(HelperUse use) const;

  // For the end of a run: one line that says what went without the helper
  // and where it was looked for, when this program's was wanted and not
  // found; "" otherwise (or for a path given).
  std::string MissingNotice() const;

 private:
  struct Found;
  explicit HelperLocation(std::shared_ptr<Found> found) : found_(std::move(found)) {}
  // The answer, looked for at the first call.
  const Found& LookedFor() const;

  std::shared_ptr<Found> found_;
};

// One running helper, ended (killed if still running) and reaped when this
// goes. A helper seen to have ended (its side of the socket closed, or a
// send finds nobody reading) is reaped at once, and so is one that breaks
// the protocol, which the reader ends: no zombie stays while the program
// runs. Every wait has a deadline that holds whatever the helper sends, and
// no call takes more than a line (wire::kMostLineBytes) and one read into
// memory. Ending never waits for the helper to end by itself, which only
// WaitForEnd does. Every call is from one thread at a time.
class HelperProcess {
 public:
  // Starts `path` with `arguments` (the task first): standard input and
  // output on the socket, standard error on /dev/null (what the libraries
  // print must never reach the screen), every other descriptor closed, no
  // signal held off and every handler at its default. Nullopt when it could
  // not be started.
  static std::optional<HelperProcess> Start(const std::string& path,
                                            std::initializer_list<std::string_view> arguments);

  HelperProcess(HelperProcess&& other) noexcept;
  HelperProcess& operator=(HelperProcess&& other) noexcept;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess();

  // Sends `bytes` without waiting; false when they did not all fit or the
  // helper is gone (nothing is sent then, for a message that fits).
  bool SendNow(std::string_view bytes);
  // Sends all of `bytes`, waiting until `deadline` at most for room, however
  // the helper takes them; false when they were not all sent by then.
  bool SendAll(std::string_view bytes, Clock::time_point deadline);
  // Tells the helper that nothing more comes: it sees the end of its input.
  void EndInput();

  enum class Received : std::uint8_t { kBytes, kEnded, kLate };
  // Appends what has come (one read's worth at most) to `into`, waiting
  // until `deadline` for at least one byte (no deadline: as long as it
  // takes; a deadline that has passed: a look without waiting). kEnded
  // when the helper has closed its side (ended) and nothing more is left,
  // or has been ended.
  Received Receive(std::string& into, std::optional<Clock::time_point> deadline);
  // Reads until a newline has come, which is taken with the line; the line
  // without it, or nullopt at the end or the deadline (bytes that keep
  // coming do not put it off). A line longer than wire::kMostLineBytes
  // breaks the protocol: the helper is ended, and nullopt returned.
  std::optional<std::string> ReceiveLine(std::optional<Clock::time_point> deadline);

  // Waits until `deadline` for the helper to end by itself (what it sends
  // meanwhile is dropped, and does not put the deadline off), then ends it.
  // The only call that waits for the helper's own end: never on the main
  // thread at start-up.
  void WaitForEnd(Clock::time_point deadline);
  // Ends the helper now: kills it and reaps it, which a killed process
  // allows at once.
  void End();
  // Whether it has ended: been ended, or seen to have ended by itself.
  bool Ended() const { return pid_ <= 0; }

  pid_t pid() const { return pid_; }

 private:
  HelperProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  // Receive, from the socket only.
  Received ReadSocket(std::string& into, std::optional<Clock::time_point> deadline);

  pid_t pid_ = -1;
  int socket_ = -1;
  // EndInput was called: a send's failure is then no sign of the helper's
  // end, and nothing more is sent.
  bool input_ended_ = false;
  std::string pending_;  // bytes received after the last line taken
};

}  // namespace platform::helper
