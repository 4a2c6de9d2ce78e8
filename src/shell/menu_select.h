// SPDX-License-Identifier: MIT
// The menu selector: a numbered list with a reverse-video highlight moved by
// the digit and cursor keys, a 12-hour clock on row 23 while it waits, and
// Enter to choose.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Draws items[0] as item 1 and so on at `column`, from `row` down, then
// waits; returns when Enter is pressed, with `choice` the highlighted item.
// Empty texts at the end of the list are not shown. The focus follows the
// highlight, on the item's first letter; the clock is a whole span. Leaves
// the colour at 7 on 0 and the cursor at row 24, column 1.
void MenuSelect(std::span<const std::string> items, std::int16_t& choice,
                const std::int16_t& column, const std::int16_t& row);

// The clock text for a time of day "hh:mm:ss": " 9:05 am ", " 12:30 pm ".
std::string ClockText(const std::string& timeOfDay);
