// SPDX-License-Identifier: MIT
// The key scripts the benchmark plays: each key as the terminal sends it,
// with the kind of change it makes, under which its figures are summed.
#pragma once

#include <string>
#include <vector>

#include "test_support/program_facts.h"

namespace bench {

inline const std::string kDown = "\x1b[B";
inline const std::string kUp = "\x1b[A";
inline const std::string kEnter = "\r";

struct ScriptKey {
  std::string kind;
  std::string bytes;
};

// Down from the first item to the last and Up again, four times: never past
// an end, where one menu wraps round and another stays put.
inline std::vector<ScriptKey> MenuScript() {
  std::vector<ScriptKey> keys;
  for (int round = 0; round < 4; ++round) {
    for (int i = 1; i < program_facts::kMenuItemCount; ++i) keys.push_back({"menu move", kDown});
    for (int i = 1; i < program_facts::kMenuItemCount; ++i) keys.push_back({"menu move", kUp});
  }
  return keys;
}

// Every menu choice, each display answered N at the print question. The
// chime goes off first, so that no later key waits out a chime, and Quit
// ends the run. The menu comes back with item 1 highlighted, so choice 1 is
// Enter alone: every key of the script changes the screen.
inline std::vector<ScriptKey> TourScript() {
  std::vector<ScriptKey> keys;
  const auto add = [&keys](const char* kind, const std::string& bytes) {
    keys.push_back({kind, bytes});
  };
  const auto page_end = [&add](const char* then) {
    add("print question", "N");
    add(then, kEnter);
  };
  const auto item_key = [](int item) { return std::string(1, program_facts::ItemKey(item)); };
  add("menu move", item_key(program_facts::kChimeItem));
  add("chime switch", kEnter);
  // The fifty states, thirteen pages; the last one's Return goes back.
  add("open a display", kEnter);
  for (int page = 1; page < 13; ++page) page_end("page change");
  page_end("back to the menu");
  // Two lookups, then an empty answer to leave.
  add("menu move", item_key(program_facts::kLookupItem));
  add("open a display", kEnter);
  for (const char* state : {"NY", "CA"}) {
    add("typing", std::string(1, state[0]));
    add("typing", std::string(1, state[1]));
    add("lookup", kEnter);
    page_end("page change");
  }
  add("back to the menu", kEnter);
  add("menu move", item_key(program_facts::kNamesItem));
  add("open a display", kEnter);
  page_end("back to the menu");
  add("menu move", item_key(program_facts::kStatehoodItem));
  add("open a display", kEnter);
  page_end("back to the menu");
  add("menu move", item_key(program_facts::kQuitItem));
  add("quit", kEnter);
  return keys;
}

}  // namespace bench
