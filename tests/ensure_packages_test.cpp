// SPDX-License-Identifier: MIT
// scripts/ensure-packages while another package manager holds dpkg's lock:
// it waits for the lock, says so, and goes on once the lock is free. apt runs
// against a package database of the test's own (APT_CONFIG), so nothing on
// the machine is installed, locked or read from the network.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// A package database with no packages and no sources, and the script beside
// a package list of its own that names one package nobody has.
class ApartApt {
 public:
  ApartApt() {
    for (const char* folder : {"lists/partial", "cache/archives/partial", "sources.list.d"}) {
      fs::create_directories(dir_.File(folder));
    }
    WriteFile(dir_.File("status"), "");
    WriteFile(dir_.File("sources.list"), "");
    std::string config;
    for (const auto& [option, file] : {std::pair{"Dir::State::status", "status"},
                                       {"Dir::State::Lists", "lists"},
                                       {"Dir::State::extended_states", "extended_states"},
                                       {"Dir::Cache", "cache"},
                                       {"Dir::Etc::sourcelist", "sources.list"},
                                       {"Dir::Etc::sourceparts", "sources.list.d"}}) {
      config += std::string(option) + " \"" + dir_.File(file) + "\";\n";
    }
    WriteFile(dir_.File("apt.conf"), config);
    fs::create_directories(dir_.File("scripts"));
    fs::copy_file(ENSURE_PACKAGES_PATH, dir_.File("scripts/ensure-packages"));
    WriteFile(dir_.File("scripts/debian-packages.txt"), "quorlane-absent-package lock-test\n");
  }

  // dpkg's front-end lock of this database, as another package manager takes it.
  int HoldLock() const {
    const int fd = open(dir_.File("lock-frontend").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return -1;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // Starts the script with its standard error into a file; returns its pid.
  pid_t Start() const {
    const pid_t pid = fork();
    if (pid == 0) {
      const int err = open(ErrorsPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      setenv("APT_CONFIG", dir_.File("apt.conf").c_str(), 1);
      const std::string script = dir_.File("scripts/ensure-packages");
      execl("/bin/bash", "bash", script.c_str(), "lock-test", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  std::string ErrorsPath() const { return dir_.File("errors"); }

 private:
  test_support::TempDir dir_{"quorlane-apt-"};
};

TEST(EnsurePackagesTest, WaitsForAnotherPackageManagerAndSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "the script installs only as root";
  if (access("/usr/bin/apt-get", X_OK) != 0) GTEST_SKIP() << "no apt-get";
  const ApartApt apt;
  const int lock = apt.HoldLock();
  ASSERT_GE(lock, 0);
  const pid_t script = apt.Start();
  ASSERT_GT(script, 0);

  // The lock is held until the script says it waits, or has given up.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() < limit) {
    if (ReadAll(apt.ErrorsPath()).find("waiting for it") != std::string::npos) break;
    if (waitpid(script, &status, WNOHANG) == script) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(lock);
  if (!ended) waitpid(script, &status, 0);

  const std::string errors = ReadAll(apt.ErrorsPath());
  EXPECT_NE(errors.find("another package manager is running; waiting for it"), std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("Unable to acquire the dpkg frontend lock"), std::string::npos) << errors;
  // With the lock free it went on, to the package this database lacks.
  EXPECT_NE(errors.find("Unable to locate package quorlane-absent-package"), std::string::npos)
      << errors;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << errors;
}

}  // namespace
