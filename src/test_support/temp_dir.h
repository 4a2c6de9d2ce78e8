// SPDX-License-Identifier: MIT
// Test support: a folder of the test's own, removed with everything in it
// when the test is done with it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A parent whose paths stay short whatever TMPDIR says, for a folder that
// holds a UNIX socket: the socket's path must fit in sockaddr_un (108 bytes
// on Linux).
inline constexpr const char* kShortPathParent = "/tmp";

// A fresh folder made with mkdtemp: `prefix` and six random characters, in
// the system's temporary folder (TMPDIR, else /tmp) or in `parent`, which
// must exist. The folder and everything in it go when the object does.
// Throws std::system_error when no folder can be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "quorlane-test-");
  TempDir(std::string_view prefix, const std::filesystem::path& parent);
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& Path() const { return path_; }
  // The path of `name` inside the folder, whether or not it exists yet.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace test_support
