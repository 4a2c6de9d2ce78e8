// SPDX-License-Identifier: MIT
#include "test_support/private_spooler.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

namespace test_support {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// sockaddr_un's path holds 108 bytes on Linux.
constexpr std::size_t kLongestSocketPath = 100;
// Limit for a tool's whole run in RunProgram, not for each read; a tool that keeps printing is
// still killed once it is used up.
constexpr int kToolTimeoutMs = 10000;
constexpr int kStartTimeoutMs = 10000;
// The pause between two looks in Start and WaitForCapture; a wait of 10000 ms makes at most about
// a thousand looks.
constexpr std::chrono::milliseconds kPollStep{10};

const char* const kTools[] = {"cupsd",      "lpadmin",    "lpstat",    "cupsdisable",
                              "cupsenable", "cupsreject", "cupsaccept"};

// The capture backend: the job's bytes to the file its device URI names,
// whole or not at all, so that a reader never sees half a job.
const char* const kCaptureBackend = R"(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct capture "Unknown" "Capture job data to a file"'; exit 0; }
out="${DEVICE_URI#capture:}"
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$out.part" && mv "$out.part" "$out"
)";

// Gives the first executable match in PATH order, so a tool in the user's own folders wins over
// one in the folders added below. "" means not found.
std::string FindProgram(const std::string& name) {
  std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  // The CUPS administration tools and cupsd live in sbin, which a normal
  // user's PATH often lacks.
  path += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An unset PATH leaves a leading colon and so an empty first entry. Without this skip the
    // candidate would be "/cupsd", in the root folder.
    if (folder.empty()) continue;
    std::string candidate = folder;
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The mode is set after the write, so the umask has no say in it. The temporary stream closes at
// the end of its statement, so the text is on its way to the file before the mode may take write
// access away.
void WriteFile(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path) << text;
  fs::permissions(path, mode);
}

// A file that is missing or cannot be opened reads as "", which lets LogTail join logs that may
// not exist yet.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A connection is the proof that cupsd listens; the socket's file alone could exist with no one
// behind it.
bool SocketAnswers(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and its last byte is kept back, so the path stays terminated. A
  // longer path would be cut without an error, hence Start's length check.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const bool answered =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return answered;
}

// Runs `argv` with standard input from /dev/null, standard error to `log`;
// its exit status (-1 when it could not run or was killed after the time
// limit) and standard output.
std::pair<int, std::string> RunProgram(const std::vector<std::string>& argv,
                                       const std::string& log) {
  // Both ends close on exec. The copy dup2 makes at descriptor 1 does not inherit that flag, so
  // the tool keeps its standard output and no stray end of the pipe.
  int out[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0) return {-1, ""};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow from `argv`, which outlives the fork. execv takes non-const pointers but
  // does not write through them.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // When the log cannot be opened, error messages join standard output in the pipe rather than
    // being lost.
    dup2(err >= 0 ? err : out[1], STDERR_FILENO);
    execv(args[0], args.data());
    // Reached when execv fails, as with the empty name FindProgram gives for a missing tool. The
    // shell's status for "command not found", so callers see 127, not -1.
    _exit(127);
  }
  // The parent has to drop its own write end: while it is open, read() would not report the end of
  // the output.
  close(out[1]);
  std::string output;
  bool timed_out = false;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kToolTimeoutMs);
  while (pid > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd readable{out[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // anew and ends the loop if none remains.
    if (poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    // The end comes when the last holder of the write end closes it, so a child of the tool that
    // inherited it keeps the loop going too.
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (pid < 0) return {-1, output};
  // The kill has to come before the wait below, which has no time limit of its own.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The output read up to the limit is still handed back; -1 tells the caller that it may be
  // incomplete.
  if (timed_out) return {-1, output};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The group that cups-files.conf names as SystemGroup, whose members may administer the server. A
// group id without an entry falls back to "root".
std::string GroupName() {
  const group* entry = getgrgid(getgid());
  return entry != nullptr ? entry->gr_name : "root";
}

}  // namespace

std::string PrivateSpooler::ReasonToSkip() {
  if (geteuid() == 0) return "";
  for (const char* tool : kTools) {
    if (FindProgram(tool).empty()) {
      return std::string(tool) +
             " is not installed (Debian packages cups-daemon and cups-client), and only root "
             "can install it: run `make test` as root, or install them";
    }
  }
  return "";
}

// Prepares folders and configuration, then the environment, then cupsd, and runs lpadmin once the
// socket answers. After a false return the folders, the changed environment and perhaps a running
// cupsd remain until the destructor clears them.
bool PrivateSpooler::Start(std::string& error) {
  for (const char* tool : kTools) {
    if (FindProgram(tool).empty()) {
      error = std::string(tool) + " is not installed (Debian packages cups-daemon, cups-client)";
      return false;
    }
  }
  try {
    fs::create_directories(QUORLANE_SPOOLER_ROOT);
    // filesystem_error derives from system_error, so the one handler below also covers
    // create_directories.
    folder_dir_.emplace("cups-", QUORLANE_SPOOLER_ROOT);
  } catch (const std::system_error& e) {
    error = std::string("no folder for the spooler: ") + e.what();
    return false;
  }
  folder_ = folder_dir_->Path();
  const fs::path root(folder_);
  // Set explicitly, whatever the umask: run as root, cupsd refuses a backend
  // in a folder that others may write to.
  const fs::perms folder_mode = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
  for (const char* sub : {"etc", "lib/backend", "spool/tmp", "cache", "run", "log", "home"}) {
    fs::create_directories(root / sub);
    // Walks from the sub-folder up to its first part: "lib/backend" sets the mode of lib/backend,
    // then of lib, and stops at the empty parent.
    for (fs::path part = sub; !part.empty(); part = part.parent_path()) {
      fs::permissions(root / part, folder_mode);
    }
  }
  fs::permissions(root, folder_mode);
  socket_ = folder_ + "/cups.sock";
  // "/cups.sock" adds 10 characters, so a folder path of 90 gives exactly 100 and stays; one of 91
  // moves the socket to the short folder.
  if (socket_.size() > kLongestSocketPath) {
    try {
      socket_folder_.emplace("quorlane-cups-", kShortPathParent);
    } catch (const std::system_error& e) {
      error = std::string("no folder for the spooler's socket: ") + e.what();
      return false;
    }
    socket_ = socket_folder_->File("cups.sock");
  }
  // The scheduler's own helpers come from the installed CUPS; only the
  // backend is ours.
  std::error_code ignored;
  // ServerBin below points at this lib folder, so cupsd looks for its helpers here, beside the
  // capture backend. A link that cannot be made is passed over.
  for (const char* helper : {"daemon", "notifier", "filter"}) {
    fs::create_symlink(std::string("/usr/lib/cups/") + helper, root / "lib" / helper, ignored);
  }
  // Mode 0700: run as root, cupsd runs a backend as root only when no one
  // else may read it.
  WriteFile(root / "lib/backend/capture", kCaptureBackend, fs::perms::owner_all);
  // Each path that cupsd would otherwise take from the installed set-up is named here and leads
  // into the test's folder.
  WriteFile(root / "cups-files.conf",
            "ServerRoot " + folder_ + "/etc\n" + "ServerBin " + folder_ + "/lib\n" +
                "RequestRoot " + folder_ + "/spool\n" + "TempDir " + folder_ + "/spool/tmp\n" +
                "CacheDir " + folder_ + "/cache\n" + "StateDir " + folder_ + "/run\n" +
                "ErrorLog " + folder_ + "/log/error_log\n" + "AccessLog " + folder_ +
                "/log/access_log\n" + "PageLog " + folder_ + "/log/page_log\n" + "SystemGroup " +
                GroupName() + "\n",
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // Without the open policy, lpadmin is refused ("Bad authentication data").
  WriteFile(root / "cupsd.conf",
            "Listen " + socket_ +
                "\nBrowsing No\nLogLevel warn\n"
                "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n",
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  // These strings must stay alive until the fork, since `args` holds bare pointers into them.
  const std::string cupsd = FindProgram("cupsd");
  const std::string conf = folder_ + "/cupsd.conf";
  const std::string files = folder_ + "/cups-files.conf";
  const std::string out = folder_ + "/log/cupsd.out";
  // With -f cupsd stays in the foreground, so the forked pid remains the server's own and can be
  // waited for and killed.
  std::vector<char*> args = {const_cast<char*>(cupsd.c_str()),
                             const_cast<char*>("-f"),
                             const_cast<char*>("-c"),
                             const_cast<char*>(conf.c_str()),
                             const_cast<char*>("-s"),
                             const_cast<char*>(files.c_str()),
                             nullptr};
  // Before the fork, so that cupsd inherits these settings as the tools run later do.
  SetEnvironment();
  cupsd_ = fork();
  if (cupsd_ == 0) {
    // The spooler ends with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int in = open("/dev/null", O_RDONLY);
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  if (cupsd_ < 0) {
    error = "cannot start cupsd";
    return false;
  }
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  // Each round tries the socket, then looks whether cupsd has ended, then checks the time. An
  // early end is thus reported at once, not after the full limit.
  while (!SocketAnswers(socket_)) {
    int status = 0;
    if (waitpid(cupsd_, &status, WNOHANG) == cupsd_) {
      // The process has been reaped and its pid may be given to another one, so Stop must not
      // signal it.
      cupsd_ = -1;
      error = "cupsd ended at start:\n" + LogTail();
      return false;
    }
    if (Clock::now() > until) {
      error = "cupsd did not open its socket:\n" + LogTail();
      return false;
    }
    std::this_thread::sleep_for(kPollStep);
  }
  // The scheme picks the file "capture" in lib/backend; the script strips it and writes to the
  // rest, the file WaitForCapture and Captured look at.
  const std::string uri = "capture:" + folder_ + "/captured";
  // After -p, -E enables the queue and makes it accept jobs; placed before, it would ask for
  // encryption. The default is set only if the queue was made.
  if (Tool("lpadmin", {"-p", kQueue, "-E", "-v", uri, "-m", "raw"}).first != 0 ||
      Tool("lpadmin", {"-d", kQueue}).first != 0) {
    error = "lpadmin could not set up the queue:\n" + LogTail();
    return false;
  }
  return true;
}

// May be called again, or without a start, to no effect. The environment goes on naming the dead
// socket until destruction, so clients then meet a server that is gone.
void PrivateSpooler::Stop() {
  if (cupsd_ <= 0) return;
  // Its state is thrown away with its folder, so it need not shut down in
  // order.
  kill(cupsd_, SIGKILL);
  int status = 0;
  // Waiting also makes sure that cupsd no longer writes to its folder when the destructor goes on
  // to remove it.
  waitpid(cupsd_, &status, 0);
  cupsd_ = -1;
}

PrivateSpooler::~PrivateSpooler() {
  Stop();
  RestoreEnvironment();
  // The folders go with their members, once cupsd is gone.
}

// The tool finds this spooler through the inherited environment, not through an argument, so it
// depends on Start having set it.
std::pair<int, std::string> PrivateSpooler::Tool(const std::string& name,
                                                 const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv = {FindProgram(name)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv, folder_ + "/log/tools.log");
}

// lpstat prints a line for each job, so two lines give 2. The exit status is not looked at: a run
// without output counts as 0.
int PrivateSpooler::JobCount() const {
  const std::string listing = Tool("lpstat", {"-W", "all", "-o", kQueue}).second;
  int jobs = 0;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) jobs += !line.empty();
  return jobs;
}

// Existence is enough, since the backend renames its file into place when complete. The file is
// not removed between jobs, so after a first capture this returns at once.
bool PrivateSpooler::WaitForCapture(int timeout_ms) const {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!fs::exists(folder_ + "/captured")) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

std::string PrivateSpooler::Captured() const {
  return ReadFile(folder_ + "/captured");
}

// To be called once before each RestoreEnvironment: a second call would record the spooler's own
// values, and as entries are put back in order, those would win.
void PrivateSpooler::SetEnvironment() {
  const std::pair<const char*, std::string> settings[] = {
      {"CUPS_SERVER", socket_},
      // The client's own configuration and lpoptions: none.
      {"CUPS_SERVERROOT", folder_ + "/etc"},
      {"HOME", folder_ + "/home"},
      {"LPDEST", ""},
      {"PRINTER", ""},
  };
  for (const auto& [name, value] : settings) {
    const char* old = getenv(name);
    // The flag tells a variable that was unset from one set to an empty string, so that each is
    // put back as it was.
    saved_environment_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
}

void PrivateSpooler::RestoreEnvironment() {
  for (const auto& [name, old] : saved_environment_) {
    if (old.first) {
      setenv(name.c_str(), old.second.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  saved_environment_.clear();
}

// The tools' log comes last, so lpadmin's message survives the cut longest. Of 2500 bytes the
// first 500 are dropped.
std::string PrivateSpooler::LogTail() const {
  std::string log = ReadFile(folder_ + "/log/cupsd.out") + ReadFile(folder_ + "/log/error_log") +
                    ReadFile(folder_ + "/log/tools.log");
  constexpr std::size_t kTail = 2000;
  return log.size() > kTail ? log.substr(log.size() - kTail) : log;
}

}  // namespace test_support
