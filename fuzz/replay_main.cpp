// SPDX-License-Identifier: MIT
// The replay driver: a fuzz target built without libFuzzer, which feeds it
// every file it is given (a folder: every file in it, in name order), so
// that the kept corpus is a regression test of the ordinary build. A broken
// property aborts in the target; the driver names the input first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The files named, each folder's files in name order; an empty list when a
// name is neither (reported).
std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& name) {
  std::error_code error;
  if (std::filesystem::is_regular_file(name, error)) return {name};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(name, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (error) std::fprintf(stderr, "replay: cannot read %s\n", name.c_str());
  std::sort(files.begin(), files.end());
  return files;
}

bool Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
    return false;
  }
  std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
  std::fflush(stderr);
  // A copy of its own, so that a target reading past the end is seen by
  // the sanitizers.
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
    return 2;
  }
  int replayed = 0;
  bool all_read = true;
  for (int i = 1; i < argc; ++i) {
    const std::vector<std::filesystem::path> inputs = InputsOf(argv[i]);
    if (inputs.empty()) all_read = false;
    for (const auto& input : inputs) {
      if (Replay(input)) {
        ++replayed;
      } else {
        all_read = false;
      }
    }
  }
  std::fprintf(stderr, "replay: %d inputs, no fault\n", replayed);
  return all_read ? 0 : 1;
}
