// SPDX-License-Identifier: MIT
// The four displays built on the state table, and the program-wide
// variables they share. Each display starts on a blank work area with the
// table's reader on the first record, leaves the reader there again and
// returns to the main screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Menu choices 1-4.
void FiftyStatePages();
void StateLookup();
void NamesList();
void StatehoodOrder();

// The value of a numeric field's text, rounded half to even and held within
// the 32-bit range.
std::int32_t FieldNumber(const std::string& field);

// --- Shared by the fifty-state pages and the lookup ---

// Writes a label in NormalColor, or a value in HighlightColor, at the cursor.
void WriteLabel(std::string_view text);
void WriteValue(std::string_view text);

// The current state's population and land area as numbers.
extern std::int32_t PopulationNumber;
extern std::int32_t LandAreaNumber;
void ResetFiftyStatePages();

// --- The names list, also used by the lookup and the statehood order ---

inline constexpr std::int16_t kFromLookupFlag = 9;
// The row and column of the next list entry.
extern std::int16_t ListRow;
extern std::int16_t ListColumn;
// kFromLookupFlag while the lookup runs the names list as its reminder: the
// list then starts on the row the lookup set and returns without a page-end
// prompt. 0 at all other times.
extern std::int16_t FromLookup;
void ResetNamesList();

// --- The lookup ---

// The answer typed at the lookup's question, upper-cased before the search.
extern std::string LookupAnswer;
// Where the matching state's header line and its block of fields start.
extern std::int16_t HeaderColumn;
extern std::int16_t BlockColumn;
void ResetStateLookup();

// --- The statehood order list ---

// The position in the order of admission being looked for; 51 once the list
// is complete.
extern std::int16_t OrderNumber;
void ResetStatehoodOrder();
