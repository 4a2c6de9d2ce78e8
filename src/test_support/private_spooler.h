// SPDX-License-Identifier: MIT
// Test support: a print spooler (cupsd) of the test's own, with a raw queue
// made the default whose backend copies each job to a file.
//
// Nothing of the system's printing set-up is used or changed: the server's
// configuration, spool, logs and socket live in a folder of their own under
// the build folder, and this process's environment (CUPS_SERVER,
// CUPS_SERVERROOT, HOME; LPDEST and PRINTER unset) points libcups, the CUPS
// tools and every child process at it until the spooler is destroyed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support/temp_dir.h"

namespace test_support {

class PrivateSpooler {
 public:
  static constexpr const char* kQueue = "quorlane-test";

  PrivateSpooler() = default;
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;
  ~PrivateSpooler();

  // Why no spooler can be started here (cupsd or the CUPS tools are not
  // installed and this user cannot install them), or "" when one can. As
  // root the packages are expected to be there, so a missing one is a
  // failure, not a reason to skip.
  static std::string ReasonToSkip();

  // Starts cupsd and sets up the default queue; false, with `error` saying
  // why and what cupsd logged, when it did not come up.
  bool Start(std::string& error);
  // Kills cupsd: from then on nothing answers on its socket.
  void Stop();

  // Runs a CUPS tool (lpadmin, cupsdisable, lpstat, ...) against this
  // spooler; its exit status and standard output.
  std::pair<int, std::string> Tool(const std::string& name,
                                   const std::vector<std::string>& arguments) const;
  // The jobs the spooler holds or has held, completed ones too.
  int JobCount() const;
  // Waits for the backend to have written a whole job; false after
  // `timeout_ms`.
  bool WaitForCapture(int timeout_ms = 10000) const;
  // The bytes of the last job the queue printed ("" before any).
  std::string Captured() const;

  const std::string& Socket() const { return socket_; }
  const std::string& Folder() const { return folder_; }

 private:
  void SetEnvironment();
  void RestoreEnvironment();
  std::string LogTail() const;

  std::optional<TempDir> folder_dir_;
  std::optional<TempDir> socket_folder_;  // a short folder of its own when the build path is long
  std::string folder_;
  std::string socket_;
  pid_t cupsd_ = -1;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_environment_;
};

}  // namespace test_support
