// SPDX-License-Identifier: MIT
// Writes the program's facts (program_facts.h) as JSON, for the browser's
// tests: `make program-facts` keeps web/tests/program_facts.json, and a
// test of the test build compares the two.
#include <cstdio>
#include <string>
#include <string_view>

#include "test_support/program_facts.h"

namespace {

// `text` as a JSON string; the facts hold printable ASCII and line ends.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\f') {
      out += "\\f";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Field(const char* name, const std::string& value, bool last = false) {
  std::printf("  \"%s\": %s%s\n", name, value.c_str(), last ? "" : ",");
}

}  // namespace

int main() {
  namespace facts = program_facts;
  std::string lines = "[";
  for (int item = 1; item <= facts::kMenuItemCount; ++item) {
    lines += (item > 1 ? ", " : "") + Quoted(facts::MenuLine(item));
  }
  lines += "]";
  std::printf("{\n");
  Field("menuLines", lines);
  Field("menuFirstRow", std::to_string(facts::kMenuFirstRow));
  Field("menuColumn", std::to_string(facts::kMenuColumn));
  Field("menuHelpLine", Quoted(facts::kMenuHelpLine));
  Field("menuHelpRow", std::to_string(facts::kMenuHelpRow));
  Field("menuHelpColumn", std::to_string(facts::kMenuHelpColumn));
  Field("chimeKey", Quoted(std::string(1, facts::ItemKey(facts::kChimeItem))));
  Field("quitKey", Quoted(std::string(1, facts::kQuitKey)));
  Field("title", Quoted(facts::kTitle));
  Field("author", Quoted(facts::kAuthor));
  Field("distributionNote", Quoted(facts::kDistributionNote));
  Field("printTrailer", Quoted(facts::PrintTrailer()));
  Field("capsLockColumn", std::to_string(facts::kCapsLockColumn));
  Field("numLockColumn", std::to_string(facts::kNumLockColumn));
  Field("capsLockText", Quoted(facts::kCapsLockText));
  Field("numLockText", Quoted(facts::kNumLockText), true);
  std::printf("}\n");
  return 0;
}
