// SPDX-License-Identifier: MIT
#include "platform/helper/helper_process.h"

#include "platform/helper/helper_wire.h"
#include "platform/quiet_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

// Finds the helper executable, starts it with one end of a socket pair as both its standard input
// and output, and exchanges bytes or lines with it until a deadline. Starting goes through two
// scoped helpers, one holding the spawn settings and one raising the stack limit while the child
// is created. Receive and ReceiveLine share pending_, which holds bytes read beyond the last line,
// so calls to them can be mixed. Destruction, move assignment and WaitForEnd all finish in Close,
// which kills and reaps the child.
extern char** environ;

namespace platform::helper {

namespace {

constexpr const char* kHelperName = "quorlane-devices";
// From the program's folder to the helper's in an installation
// (../libexec/quorlane under the usual folders).
constexpr const char* kInstalledFolder = QUORLANE_INSTALLED_HELPER_FOLDER;

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Milliseconds left until `deadline` for poll(), rounded up: -1 without
// one, 0 once it has passed (a look that must not wait, such as the sound
// card's state asked for with each tone).
int PollTimeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const Clock::duration left = *deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounding up keeps WaitFor from spinning: with 0.4 ms left, rounding down would give 0 and poll
  // would return at once, again and again, until the deadline.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

// Waits for `events` on `fd` until `deadline`; false when late.
bool WaitFor(int fd, short events, std::optional<Clock::time_point> deadline) {
  for (;;) {
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, PollTimeout(deadline));
    // A hang-up or an error also counts as ready; the caller's next recv or send finds out which
    // it was.
    if (ready > 0) return true;
    if (ready == 0) {
      // A timeout counts as late only once the clock agrees, since PollTimeout cuts very long
      // waits to INT_MAX milliseconds.
      if (deadline && Clock::now() >= *deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

// Whether a send's failure says that nobody reads the socket any more: the
// helper has ended.
bool PeerGone(int error) {
  return error == EPIPE || error == ECONNRESET || error == ENOTCONN;
}

// posix_spawn's attributes and file actions, given back however it goes.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }

  // The child starts with no signal blocked and default signal actions, because a blocked mask and
  // ignored signals would otherwise pass through exec. The file actions run in the order added:
  // the socket must be copied to descriptors 0 and 1 before everything above 2 is closed.
  bool Prepare(int child_socket) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t every;
    sigfillset(&every);
    sigdelset(&every, SIGKILL);
    sigdelset(&every, SIGSTOP);
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
               0 &&
           posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &every) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, child_socket, STDIN_FILENO) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, child_socket, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) ==
               0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
  }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
};

// The stack limit a helper starts with, for as long as one is being
// started: at least the room the program gives its own threads, so that the
// helper's loader and libraries have it whatever `ulimit -s` the program was
// given. The limit is the process's, so starts take turns.
class RoomyStackForChildren {
 public:
  // The lock is taken before the limit is read. Otherwise a second start could read the raised
  // limit as the previous one and later restore that.
  RoomyStackForChildren() : lock_(Mutex()) {
    raised_ = getrlimit(RLIMIT_STACK, &previous_) == 0 && previous_.rlim_cur != RLIM_INFINITY &&
              previous_.rlim_cur < kThreadStackBytes;
    if (!raised_) return;
    rlimit roomy = previous_;
    // A soft limit cannot exceed the hard one, so a smaller hard limit is used instead. If raising
    // fails, raised_ turns false and the start goes ahead with the old limit.
    roomy.rlim_cur = previous_.rlim_max == RLIM_INFINITY
                         ? kThreadStackBytes
                         : std::min<rlim_t>(kThreadStackBytes, previous_.rlim_max);
    raised_ = setrlimit(RLIMIT_STACK, &roomy) == 0;
  }
  RoomyStackForChildren(const RoomyStackForChildren&) = delete;
  RoomyStackForChildren& operator=(const RoomyStackForChildren&) = delete;
  ~RoomyStackForChildren() {
    if (raised_) setrlimit(RLIMIT_STACK, &previous_);
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }

  std::lock_guard<std::mutex> lock_;
  rlimit previous_{};
  bool raised_ = false;
};

}  // namespace

std::vector<std::string> HelperPlaces(const std::string& program_path) {
  const std::size_t slash = program_path.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = program_path.substr(0, slash + 1);
  return {folder + kHelperName, folder + kInstalledFolder + "/" + kHelperName};
}

std::optional<std::string> HelperBeside(const std::string& program_path) {
  for (const std::string& candidate : HelperPlaces(program_path)) {
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

namespace {

// This program's own path, links resolved; "" when it cannot be read.
std::string ThisProgram() {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  return {buffer.data(), static_cast<std::size_t>(length)};
}

// "a", "a and b", "a, b and c" (or with "or").
std::string Listed(const std::vector<std::string>& items, std::string_view conjunction) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " " + std::string(conjunction) + " " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

struct HelperLocation::Found {
  std::once_flag once;
  bool of_this_program = false;
  std::optional<std::string> path;
  std::string program;                   // this program's path, once looked for
  std::atomic<std::uint8_t> wanted = 0;  // the HelperUse bits asked for
};

HelperLocation HelperLocation::OfThisProgram() {
  auto found = std::make_shared<Found>();
  found->of_this_program = true;
  return HelperLocation(std::move(found));
}

HelperLocation HelperLocation::At(std::optional<std::string> path) {
  auto found = std::make_shared<Found>();
  found->path = std::move(path);
  return HelperLocation(std::move(found));
}

const std::optional<std::string>& HelperLocation::Path(HelperUse use) const {
  found_->wanted.fetch_or(static_cast<std::uint8_t>(use));
  return LookedFor().path;
}

const HelperLocation::Found& HelperLocation::LookedFor() const {
  Found& found = *found_;
  std::call_once(found.once, [&found] {
    if (!found.of_this_program) return;
    found.program = ThisProgram();
    found.path = HelperBeside(found.program);
  });
  return found;
}

std::string HelperLocation::MissingNotice() const {
  const std::uint8_t wanted = found_->wanted.load();
  if (!found_->of_this_program || wanted == 0) return {};
  const Found& found = LookedFor();
  if (found.path) return {};
  std::vector<std::string> unused;
  const std::pair<HelperUse, const char*> uses[] = {
      {HelperUse::kSoundCard, "the sound card"},
      {HelperUse::kPrinting, "the print spooler"},
      {HelperUse::kLockKeys, "the X server's lock keys"},
  };
  for (const auto& [use, name] : uses) {
    if ((wanted & static_cast<std::uint8_t>(use)) != 0) unused.emplace_back(name);
  }
  std::string notice = "quorlane: " + Listed(unused, "and") +
                       (unused.size() == 1 ? " was" : " were") + " not used: the device helper " +
                       kHelperName + " was not found";
  std::vector<std::string> places;
  for (const std::string& place : HelperPlaces(found.program)) {
    places.push_back(std::filesystem::path(place).lexically_normal().string());
  }
  if (places.empty()) return notice + " (this program's own path could not be read)\n";
  return notice + " at " + Listed(places, "or") + "\n";
}

std::optional<HelperProcess> HelperProcess::Start(
    const std::string& path, std::initializer_list<std::string_view> arguments) {
  std::array<int, 2> sockets{-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets.data()) != 0) return std::nullopt;
  std::vector<std::string> owned{path};
  for (const std::string_view argument : arguments) owned.emplace_back(argument);
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  // These pointers lead into the strings of `owned`, which must not grow or change from here until
  // the spawn has returned.
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  SpawnSetup setup;
  bool started = false;
  if (setup.Prepare(sockets[1])) {
    const RoomyStackForChildren roomy;
    started = posix_spawn(&pid, path.c_str(), setup.actions(), setup.attributes(), argv.data(),
                          environ) == 0;
  }
  // The child has its own copies by now. If this end stayed open here, the helper's exit would
  // never show as the end of the stream.
  close(sockets[1]);
  if (!started) {
    close(sockets[0]);
    return std::nullopt;
  }
  return HelperProcess(pid, sockets[0]);
}

HelperProcess::HelperProcess(HelperProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      socket_(std::exchange(other.socket_, -1)),
      input_ended_(other.input_ended_),
      pending_(std::move(other.pending_)) {}

HelperProcess& HelperProcess::operator=(HelperProcess&& other) noexcept {
  if (this != &other) {
    End();
    pid_ = std::exchange(other.pid_, -1);
    socket_ = std::exchange(other.socket_, -1);
    input_ended_ = other.input_ended_;
    pending_ = std::move(other.pending_);
  }
  return *this;
}

HelperProcess::~HelperProcess() {
  End();
}

void HelperProcess::End() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  if (pid_ > 0) {
    // Killed, a process ends without running anything of its own: the
    // reaping takes no longer than the kernel's tearing down.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

bool HelperProcess::SendNow(std::string_view bytes) {
  if (socket_ < 0 || input_ended_) return false;
  const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0 && PeerGone(errno)) End();
  return sent == static_cast<ssize_t>(bytes.size());
}

bool HelperProcess::SendAll(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (socket_ < 0 || input_ended_) return false;
    const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      // A helper that takes a little at a time does not put the deadline
      // off either.
      if (!bytes.empty() && Clock::now() >= deadline) return false;
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(socket_, POLLOUT, deadline)) return false;
    } else {
      if (sent < 0 && PeerGone(errno)) End();
      return false;
    }
  }
  return true;
}

void HelperProcess::EndInput() {
  if (socket_ >= 0) shutdown(socket_, SHUT_WR);
  input_ended_ = true;
}

HelperProcess::Received HelperProcess::Receive(std::string& into,
                                               std::optional<Clock::time_point> deadline) {
  if (!pending_.empty()) {
    into += std::exchange(pending_, {});
    return Received::kBytes;
  }
  return ReadSocket(into, deadline);
}

HelperProcess::Received HelperProcess::ReadSocket(std::string& into,
                                                  std::optional<Clock::time_point> deadline) {
  if (socket_ < 0) return Received::kEnded;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(got));
      return Received::kBytes;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(socket_, POLLIN, deadline)) return Received::kLate;
      continue;
    }
    // The helper has closed its side, which it holds no other copy of: it
    // has ended, or is ending.
    End();
    return Received::kEnded;
  }
}

std::optional<std::string> HelperProcess::ReceiveLine(std::optional<Clock::time_point> deadline) {
  // Only what came since the last look is searched for the line's end.
  std::size_t searched = 0;
  bool looked = false;
  for (;;) {
    const std::size_t end = pending_.find('\n', searched);
    if ((end == std::string::npos ? pending_.size() : end) > wire::kMostLineBytes) {
      pending_.clear();
      End();
      return std::nullopt;
    }
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    searched = pending_.size();
    // One look at what has come is taken even past the deadline; after
    // that the deadline holds, however fast bytes come.
    if (looked && deadline && Clock::now() >= *deadline) return std::nullopt;
    looked = true;
    if (ReadSocket(pending_, deadline) != Received::kBytes) return std::nullopt;
  }
}

void HelperProcess::WaitForEnd(Clock::time_point deadline) {
  // The helper's end closes its side of the socket: it holds no other copy.
  pending_.clear();
  std::string ignored;
  while (!Ended() && Clock::now() < deadline) {
    ignored.clear();
    if (Receive(ignored, deadline) != Received::kBytes) break;
  }
  End();
}

}  // namespace platform::helper
