// SPDX-License-Identifier: MIT
// Test support: a print spooler that answers every question but never takes
// a job. A proxy in front of a real spooler's socket passes each request on
// unchanged, except one that submits a job (IPP Create-Job or Print-Job):
// that connection gets no answer, and is held open until the proxy ends.
// CUPS_SERVER names the proxy while it lives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "test_support/temp_dir.h"

namespace test_support {

class SubmissionStaller {
 public:
  // Listens in front of the spooler at `spooler_socket`, on a socket in a
  // folder of its own whose path is short wherever the build is.
  explicit SubmissionStaller(std::string spooler_socket);
  SubmissionStaller(const SubmissionStaller&) = delete;
  SubmissionStaller& operator=(const SubmissionStaller&) = delete;
  ~SubmissionStaller();

  bool Listening() const { return listen_fd_ >= 0; }
  // Waits until a submission has been stalled; false after `timeout`.
  bool WaitForStall(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int Stalled();

 private:
  struct Link;
  void Serve();
  // Passes on what came from either side; false when the link is over.
  bool Forward(Link& link, bool from_client, bool from_spooler);
  // Takes the next client and connects it to the spooler.
  bool Accept(Link& link);

  std::string spooler_socket_;
  TempDir folder_{"quorlane-staller-", kShortPathParent};
  std::string socket_ = folder_.File("staller.sock");
  std::optional<std::string> old_server_;
  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable stalled_changed_;
  int stalled_ = 0;  // under mutex_
};

}  // namespace test_support
