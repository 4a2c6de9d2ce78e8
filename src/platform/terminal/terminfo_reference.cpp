// SPDX-License-Identifier: MIT
#include "platform/terminal/terminfo_reference.h"

#include <unistd.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define QUORLANE_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLANE_LEAK_CHECKS 1
#endif
#endif
#ifdef QUORLANE_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

// Last: its capability macros (lines, columns, ...) would rename what follows.
#include <term.h>

namespace platform::terminal {

namespace {

// ncurses declares the capability names as char*, though it only reads them.
bool HasFlag(const char* name) {
  return tigetflag(const_cast<char*>(name)) > 0;
}

bool HasString(const char* name) {
  // tigetstr gives (char*)-1 for a name that is no string capability.
  const char* value = tigetstr(const_cast<char*>(name));
  return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

constexpr int kDirectColors = 1 << 24;

}  // namespace

std::optional<TerminfoFacts> ReadWithLibtinfo(const char* term) {
  if (term == nullptr || term[0] == '\0') return std::nullopt;
#ifdef QUORLANE_LEAK_CHECKS
  // setupterm never frees an entry it read and then refused (a generic or
  // hard-copy terminal): that is libtinfo's, not the program's.
  const __lsan::ScopedDisabler libtinfo_leaks;
#endif
  int error = 0;
  // With an error pointer, setupterm reports a missing entry there instead
  // of printing it and exiting; 0 is curses.h's OK.
  if (setupterm(term, STDOUT_FILENO, &error) != 0) return std::nullopt;
  TerminfoFacts facts;
  facts.colors = tigetnum(const_cast<char*>("colors"));
  if (facts.colors < 0) facts.colors = -1;
  facts.bce = HasFlag("bce");
  facts.direct_color = HasFlag("RGB") || HasFlag("Tc") || facts.colors >= kDirectColors;
  facts.line_drawing = HasString("smacs");
  del_curterm(cur_term);
  return facts;
}

}  // namespace platform::terminal
