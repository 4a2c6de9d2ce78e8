// SPDX-License-Identifier: MIT
// The two ways a run ends other than returning: the user ends it (the quit
// screen, Ctrl-C in line input), or the program finds itself in a state that
// cannot be. Both unwind to main, so that every destructor on the way puts
// the terminal back.
#pragma once

#include <stdexcept>
#include <string>

namespace Console {

// The run is over; main returns `exitStatus`.
struct RunEnded {
  int exitStatus = 0;
};

// An impossible state: main restores the terminal, prints the message as one
// line on standard error and exits with a non-zero status.
class InternalError : public std::runtime_error {
 public:
  explicit InternalError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace Console
