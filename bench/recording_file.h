// SPDX-License-Identifier: MIT
// The bytes of a run as the benchmark records them for its floor: a
// sequence of records, each its length (a RecordLength, in this machine's
// byte order) and then its bytes. The first record is the program's first
// frame, the second the rest of its start-up's output, and each next one
// what one key of the script brought.
#pragma once

#include <cstdint>

namespace bench {

using RecordLength = std::uint32_t;

}  // namespace bench
