// SPDX-License-Identifier: MIT
// Test support: the program with a stand-in for its device helper. The
// program looks for quorlane-devices beside itself (its own path, links
// resolved), so the stand-in goes beside a copy of it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

// The real helper beside the program at `program`.
inline std::string RealHelperBeside(const std::string& program) {
  return std::filesystem::path(program).replace_filename("quorlane-devices").string();
}

// Writes the stand-in, the shell script `script` with DIR set to `folder`
// (for the files it leaves there), as `folder`/quorlane-devices; its path.
inline std::string WriteStandInHelper(const std::string& folder, const std::string& script) {
  std::string helper = folder + "/quorlane-devices";
  std::ofstream(helper) << "#!/bin/sh\nDIR='" << folder << "'\n" << script << "\n";
  chmod(helper.c_str(), 0755);
  return helper;
}

// Copies the program at `program` into `folder` with the stand-in beside
// it; the copy's path.
inline std::string ProgramWithStandInHelper(const std::string& program, const std::string& folder,
                                            const std::string& script) {
  const std::filesystem::path copy = std::filesystem::path(folder) / "quorlane";
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  WriteStandInHelper(folder, script);
  return copy.string();
}

}  // namespace test_support
