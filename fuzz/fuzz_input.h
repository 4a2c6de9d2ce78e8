// SPDX-License-Identifier: MIT
// The fuzz targets' reading of libFuzzer's data: small typed values taken
// from the front, so that a target reads as the input it builds. When the
// data runs out every read gives the smallest value it can, so a short
// input still makes a whole, valid run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : data_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return data_.empty(); }
  std::size_t Left() const { return data_.size(); }

  std::uint8_t Byte() {
    if (data_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(data_.front());
    data_.remove_prefix(1);
    return byte;
  }

  bool Bool() { return (Byte() & 1) != 0; }

  // A number from `low` to `high`, both included, from as few bytes as the
  // range needs.
  std::int64_t Range(std::int64_t low, std::int64_t high) {
    const auto span = static_cast<std::uint64_t>(high - low);
    std::uint64_t value = 0;
    for (std::uint64_t covered = 0; covered < span && !data_.empty();
         covered = covered << 8 | 0xFF) {
      value = value << 8 | Byte();
    }
    return low + static_cast<std::int64_t>(span == UINT64_MAX ? value : value % (span + 1));
  }
  int Int(int low, int high) { return static_cast<int>(Range(low, high)); }

  // A string of up to `max_length` bytes, its length read first.
  std::string String(std::size_t max_length) {
    const auto length = static_cast<std::size_t>(Range(0, static_cast<std::int64_t>(max_length)));
    return std::string(Take(length));
  }

  // The next `length` bytes, or as many as are left.
  std::string_view Take(std::size_t length) {
    const std::string_view taken = data_.substr(0, length);
    data_.remove_prefix(taken.size());
    return taken;
  }

  std::string_view Rest() { return Take(data_.size()); }

 private:
  std::string_view data_;
};

}  // namespace fuzz
