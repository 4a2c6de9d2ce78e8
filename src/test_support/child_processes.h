// SPDX-License-Identifier: MIT
// Test support: what became of a process the test (or a program it runs)
// started: its state from /proc, its children, and a wait for a condition
// with an overall limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The state letter of `pid` in /proc/PID/stat ('S', 'R', 'Z' for one that
// has ended and waits to be reaped, ...); nullopt once it is gone (reaped).
std::optional<char> ProcessState(pid_t pid);

// Whether `pid` has ended: a zombie, or reaped.
bool HasEnded(pid_t pid);

// The children of `pid`, every thread's.
std::vector<pid_t> ChildrenOf(pid_t pid);

// Those of them that have ended and were not reaped.
std::vector<pid_t> ZombieChildrenOf(pid_t pid);

// The lines of a file (a stand-in helper's log of its starts, a pid a
// line); none while it does not exist.
std::vector<std::string> FileLines(const std::string& path);

// Looks every millisecond until `condition` holds; false once `limit` has
// passed without it.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace test_support
