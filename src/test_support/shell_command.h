// SPDX-License-Identifier: MIT
// Test support: a shell command's standard output, its errors and input
// kept away from the test.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

inline std::string ShellOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>/dev/null </dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

}  // namespace test_support
