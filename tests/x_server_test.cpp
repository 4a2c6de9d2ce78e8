// SPDX-License-Identifier: MIT
// The program in a pseudo-terminal with an X server that does not answer:
// one that takes the connection and never says a word (on an abstract
// socket, a socket file, TCP), and a real one (Xvfb) that freezes or goes
// away after start-up. The menu comes, keys are answered, and the run ends
// as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support/case_name.h"
#include "test_support/program_facts.h"
#include "test_support/pty_process.h"

namespace {

using test_support::PtyProcess;

const std::string kMenuHelp{program_facts::kMenuHelp};
const std::string kChooseQuit = program_facts::Choose(program_facts::kQuitItem);
// The second item's line, drawn again when the highlight moves onto it.
const std::string kSecondItem{program_facts::kMenuItems[program_facts::kLookupItem - 1]};
const char* const kDown = "\x1b[B";
const char* const kBackToNormalScreen = "\x1b[?1049l";
constexpr int kFirstDisplay = 2000;
constexpr int kDisplaysToTry = 500;
constexpr int kX11TcpPort = 6000;

std::map<std::string, std::string> Environment(const std::string& display) {
  // A local X session; the keyboard LEDs of this machine may still be
  // found after the X server is given up.
  return {{"TERM", "xterm-256color"}, {"COLORTERM", ""},      {"NO_COLOR", ""},
          {"DISPLAY", display},       {"SSH_CONNECTION", ""}, {"SSH_TTY", ""}};
}

std::string LockFile(int display) {
  return "/tmp/.X" + std::to_string(display) + "-lock";
}

std::string SocketFile(int display) {
  return "/tmp/.X11-unix/X" + std::to_string(display);
}

// A display number of the test's own: its lock file made exclusively, with
// this process's id in it, as an X server claims a display, so that no X
// server and no other test takes the same number meanwhile.
bool ClaimDisplay(int display) {
  const int fd = open(LockFile(display).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  if (fd < 0) return false;
  char pid[16];
  const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
  const bool written = write(fd, pid, static_cast<std::size_t>(length)) == length;
  close(fd);
  if (!written || access(SocketFile(display).c_str(), F_OK) == 0) {
    unlink(LockFile(display).c_str());
    return false;
  }
  return true;
}

// An X server that takes every connection and never answers, as a frozen
// server looks to its clients: what the client sends is read and dropped,
// and each connection stays open until the stand-in ends.
class SilentXServer {
 public:
  enum class Kind : std::uint8_t { kAbstractSocket, kSocketFile, kTcp };

  explicit SilentXServer(Kind kind) : kind_(kind) {
    if (pipe2(stop_, O_CLOEXEC) != 0) return;
    for (int n = kFirstDisplay + getpid() % kDisplaysToTry;
         n < kFirstDisplay + 2 * kDisplaysToTry && listen_fd_ < 0; ++n) {
      if (!ClaimDisplay(n)) continue;
      listen_fd_ = Listen(n);
      if (listen_fd_ >= 0) {
        display_ = n;
      } else {
        unlink(LockFile(n).c_str());
      }
    }
    if (listen_fd_ >= 0) thread_ = std::thread([this] { Serve(); });
  }
  SilentXServer(const SilentXServer&) = delete;
  SilentXServer& operator=(const SilentXServer&) = delete;
  ~SilentXServer() {
    if (thread_.joinable()) {
      const char byte = 0;
      [[maybe_unused]] const ssize_t ignored = write(stop_[1], &byte, 1);
      thread_.join();
    }
    for (const int fd : {listen_fd_, stop_[0], stop_[1]}) {
      if (fd >= 0) close(fd);
    }
    if (display_ >= 0) {
      if (kind_ == Kind::kSocketFile) unlink(SocketFile(display_).c_str());
      unlink(LockFile(display_).c_str());
    }
  }

  bool Listening() const { return display_ >= 0; }
  std::string Display() const {
    return (kind_ == Kind::kTcp ? "127.0.0.1:" : ":") + std::to_string(display_);
  }
  // Waits until a client has connected; false after `timeout`.
  bool WaitForClient(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return connected_.wait_for(lock, timeout, [this] { return clients_ > 0; });
  }

 private:
  int Listen(int display) const {
    const bool tcp = kind_ == Kind::kTcp;
    const int fd = socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int bound = -1;
    if (tcp) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(kX11TcpPort + display));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = SocketFile(display);
      // An abstract name starts with a zero byte and is the path after it;
      // libX11 tries it before the socket file.
      const std::size_t offset = kind_ == Kind::kAbstractSocket ? 1 : 0;
      // Made as an X server makes it, open to every user's servers.
      if (kind_ == Kind::kSocketFile && mkdir("/tmp/.X11-unix", 01777) == 0) {
        chmod("/tmp/.X11-unix", 01777);
      }
      std::memcpy(address.sun_path + offset, path.data(), path.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                 path.size() + (offset == 0 ? 1 : 0));
      bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), length);
    }
    if (bound != 0 || listen(fd, 8) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  void Serve() {
    std::vector<int> clients;
    for (;;) {
      std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
      for (const int fd : clients) fds.push_back({fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) break;
      if ((fds[1].revents & POLLIN) != 0) {
        const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          clients.push_back(client);
          const std::lock_guard lock(mutex_);
          ++clients_;
          connected_.notify_all();
        }
      }
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        char dropped[512];
        if (read(fds[i].fd, dropped, sizeof dropped) <= 0) {
          // The client is gone: stop watching its end.
          fds[i].events = 0;
          std::erase(clients, fds[i].fd);
          close(fds[i].fd);
        }
      }
    }
    for (const int fd : clients) close(fd);
  }

  Kind kind_;
  int display_ = -1;
  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable connected_;
  int clients_ = 0;  // under mutex_
};

struct SilentCase {
  const char* name;
  SilentXServer::Kind kind;
};

void PrintTo(const SilentCase& c, std::ostream* out) {
  *out << c.name;
}

class SilentXServerTest : public ::testing::TestWithParam<SilentCase> {
 protected:
  // Starts the program with the stand-in as its display and checks that the
  // menu comes, that libX11 did reach the stand-in, and that a key is
  // answered.
  void StartAndMoveTheHighlight() {
    ASSERT_TRUE(x_.Listening()) << "no display number or port free for the stand-in";
    process_.emplace(std::vector<std::string>{QUORLANE_PATH}, Environment(x_.Display()));
    ASSERT_TRUE(process_->WaitForOutput(kMenuHelp)) << "start-up waited for the X server";
    ASSERT_TRUE(x_.WaitForClient()) << "the program never connected to the stand-in";
    const std::size_t before = process_->Output().size();
    process_->Send(kDown);
    ASSERT_TRUE(process_->WaitForOutput(kSecondItem, before)) << "Down was not answered";
  }

  SilentXServer x_{GetParam().kind};
  std::optional<PtyProcess> process_;
};

TEST_P(SilentXServerTest, TheMenuTakesKeysAndTheQuitItemEndsWithStatus0) {
  const auto fresh = PtyProcess::FreshSettings();
  StartAndMoveTheHighlight();
  if (HasFatalFailure()) return;
  process_->Send(kChooseQuit);
  const auto exit = process_->Wait();
  ASSERT_TRUE(exit) << "the run did not end";
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
  const auto now = process_->Settings();
  ASSERT_TRUE(fresh && now);
  EXPECT_TRUE(PtyProcess::SameSettings(*fresh, *now));
}

TEST_P(SilentXServerTest, SigintEndsTheRunWithTheTerminalGivenBack) {
  const auto fresh = PtyProcess::FreshSettings();
  StartAndMoveTheHighlight();
  if (HasFatalFailure()) return;
  process_->Signal(SIGINT);
  const auto exit = process_->Wait();
  ASSERT_TRUE(exit) << "the run did not end";
  EXPECT_TRUE(exit->signaled);
  EXPECT_EQ(exit->code, SIGINT);
  EXPECT_NE(process_->Output().rfind(kBackToNormalScreen), std::string::npos);
  const auto now = process_->Settings();
  ASSERT_TRUE(fresh && now);
  EXPECT_TRUE(PtyProcess::SameSettings(*fresh, *now));
}

INSTANTIATE_TEST_SUITE_P(
    Displays, SilentXServerTest,
    ::testing::Values(SilentCase{"AbstractSocket", SilentXServer::Kind::kAbstractSocket},
                      SilentCase{"SocketFile", SilentXServer::Kind::kSocketFile},
                      SilentCase{"Tcp", SilentXServer::Kind::kTcp}),
    CaseName());

// A real X server of the test's own, on the display number it finds free.
class Xvfb {
 public:
  Xvfb() {
    int ready[2] = {-1, -1};
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The display number is written to the descriptor once the server
      // takes connections.
      const int fd = dup(ready[1]);
      const std::string displayfd = std::to_string(fd);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", displayfd.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd readable{ready[0], POLLIN, 0};
    while (pid_ > 0 && poll(&readable, 1, 10000) > 0) {
      char c = 0;
      if (read(ready[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { End(SIGTERM); }

  bool Ready() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }

  // Stops the server and waits until it is stopped: it takes no more
  // requests, and its connections stay open.
  bool Freeze() {
    if (kill(pid_, SIGSTOP) != 0) return false;
    int status = 0;
    return waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  // Ends the server and waits for it to be gone.
  void End(int signal_number) {
    if (pid_ <= 0) return;
    kill(pid_, signal_number);
    kill(pid_, SIGCONT);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct LaterCase {
  const char* name;
  bool freeze;  // else the server ends
};

void PrintTo(const LaterCase& c, std::ostream* out) {
  *out << c.name;
}

class XServerLaterTest : public ::testing::TestWithParam<LaterCase> {};

TEST_P(XServerLaterTest, KeysAreStillAnsweredAndTheRunEndsAsUsual) {
  if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs Xvfb";
  Xvfb x;
  ASSERT_TRUE(x.Ready()) << "Xvfb did not start";
  PtyProcess process({QUORLANE_PATH}, Environment(x.Display()));
  ASSERT_TRUE(process.WaitForOutput(kMenuHelp));
  if (GetParam().freeze) {
    ASSERT_TRUE(x.Freeze());
  } else {
    x.End(SIGTERM);
  }
  const std::size_t before = process.Output().size();
  process.Send(kDown);
  ASSERT_TRUE(process.WaitForOutput(kSecondItem, before)) << "Down was not answered";
  process.Send(kChooseQuit);
  const auto exit = process.Wait();
  ASSERT_TRUE(exit) << "the run did not end";
  EXPECT_FALSE(exit->signaled);
  EXPECT_EQ(exit->code, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, XServerLaterTest,
                         ::testing::Values(LaterCase{"Freezes", true},
                                           LaterCase{"GoesAway", false}),
                         CaseName());

}  // namespace
