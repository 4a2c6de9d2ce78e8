// SPDX-License-Identifier: MIT
#include "test_support/child_processes.h"

#include <dirent.h>

#include <fstream>
#include <thread>

namespace test_support {

// Looks up process states and children in Linux's /proc, reads files as lines and waits for
// conditions by polling. ZombieChildrenOf combines ChildrenOf with ProcessState, each reading
// /proc afresh, so a process may change or vanish between the two. An entry that cannot be read
// gives an empty result, not an error.
std::optional<char> ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The name in parentheses may hold anything; the state follows the last.
  const std::size_t name_end = line.rfind(')');
  // In "12 (a) b) S 1" the last bracket is followed by a blank and then S, hence the offset of 2.
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return std::nullopt;
  return line[name_end + 2];
}

bool HasEnded(pid_t pid) {
  const std::optional<char> state = ProcessState(pid);
  // A zombie has finished but keeps its entry until its parent waits for it, so both cases count
  // as ended.
  return !state || *state == 'Z';
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return children;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    // The kernel lists children by the thread that started them, so the lists of the threads are
    // joined.
    std::ifstream list(tasks + "/" + entry->d_name + "/children");
    long child = 0;
    while (list >> child) children.push_back(static_cast<pid_t>(child));
  }
  closedir(folder);
  return children;
}

std::vector<pid_t> ZombieChildrenOf(pid_t pid) {
  std::vector<pid_t> zombies;
  for (const pid_t child : ChildrenOf(pid)) {
    if (ProcessState(child) == 'Z') zombies.push_back(child);
  }
  return zombies;
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the time, so even a limit of zero checks once.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace test_support
