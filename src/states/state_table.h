// SPDX-License-Identifier: MIT
// The state record table, the system's only body of facts, and the one
// sequential reader every display takes its records from.
//
// The table is held as it is stored: two lines a record (fields 1-8, then
// 9-15), items separated by commas, an item with a comma in it between
// quotation marks. The fifty states come in a fixed order (by name, Alaska
// ahead of Alabama), then a sentinel record of fifteen "ZZ" items.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One state, every field as text; the displays convert the few numeric ones
// where they need a number.
struct StateRecord {
  std::string abbreviation;
  std::string name;
  std::string capital;
  std::string statehoodDate;  // month name and day: "June 30"
  std::string statehoodYear;
  std::string bird;
  std::string flower;
  std::string entryOrder;  // position in the order of admission, 1-50
  std::string population;  // the 1980 figure
  std::string landArea;    // square miles
  std::string areaRank;    // 1 = largest
  std::string populationRank;
  std::string nickname;  // without the word "State"
  std::string highestPoint;
  std::string elevation;  // feet
  friend bool operator==(const StateRecord&, const StateRecord&) = default;
};

inline constexpr std::size_t kStateRecordFields = 15;
inline constexpr std::int16_t kStateCount = 50;
inline constexpr std::size_t kStateTableLines = 2 * static_cast<std::size_t>(kStateCount + 1);
// The abbreviation, and every other field, of the record after the last state.
inline constexpr std::string_view kSentinelAbbreviation = "ZZ";

// The stored lines of the fifty states and the sentinel.
extern const std::array<std::string_view, kStateTableLines> StateTable;

// Where the reader stands: the table it reads, a line of it and a character
// position on that line. A position at the end of a line still has one
// (empty) item before the next line, as after a comma that ends a line.
struct TableCursor {
  std::span<const std::string_view> table{StateTable};
  std::size_t line = 0;
  std::size_t position = 0;
  // Whole records read since the program started; shows what a display's
  // scans cost.
  std::int32_t recordsRead = 0;
};

extern TableCursor TableReader;
// The record the last ReadStateRecord read; the displays take their fields
// from here right after each read.
extern StateRecord CurrentRecord;
// Both back to their start-up values, which their types hold: the reader
// on the first item of StateTable, nothing read yet.
void ResetStateTable();

// Puts the reader on the first item of the first state record.
void RewindStates();
// Reads the next fifteen items into the fields of CurrentRecord, in order.
void ReadStateRecord();
// The next item, and the reader moved past it: past its comma, or to the
// start of the next line when the line ends it. Blanks and tabs before an
// item are skipped; an item starting with a quotation mark runs to the next
// one (or the end of the line) and may hold commas; any other item runs to
// the next comma or the end of the line, without its trailing blanks.
// Reading past the last line, or text other than blanks between a closing
// quotation mark and the next comma, throws Console::InternalError: with the
// program's own table neither can happen.
std::string ReadItem();

// Makes the reader read `table` from its first line; the lines must outlive
// the reading. The program reads StateTable, which is the reader's table at
// start-up.
void ReadStatesFrom(std::span<const std::string_view> table);
