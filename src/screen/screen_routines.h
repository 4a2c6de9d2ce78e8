// SPDX-License-Identifier: MIT
// The small screen and sound routines every screen of the program uses, and
// the program-wide variables they work on: the colours, the credit texts,
// the chime switch and the centring inputs.
//
// A caller sets a routine's inputs just before the call; the one-shot inputs
// (CenterRow, PendingSound) are set back to 0 by the routine that uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Foreground of normal text and the attribute of blanking: 7.
extern std::int16_t NormalColor;
// Foreground of values and headings, and the attribute of the title box: 14.
extern std::int16_t HighlightColor;

extern std::string VersionText;
extern std::string TitleText;
extern std::string AuthorName;
extern std::string NoticeLine;
extern std::string StreetLine;
extern std::string CityLine;
extern std::string DistributionNote;

inline constexpr std::int16_t kChimeSwitchedOff = 99;
// 0 while the chime is on, kChimeSwitchedOff while it is off.
extern std::int16_t ChimeOff;
// The sound number (1-10) for the next RequestChime; 0 for none.
extern std::int16_t PendingSound;

// CenterLine's text, its row (0 = no row: work out the column only) and the
// column it worked out.
extern std::string CenterText;
extern std::int16_t CenterRow;
extern std::int16_t CenterColumn;

// The colours and the credit texts as start-up sets them.
void SetColorsAndCredits();
// Every variable above back to its start-up value (the colours and credits
// through SetColorsAndCredits).
void ResetScreenRoutines();

// The column that centres `length` characters around column 40, a half
// going to the even column.
std::int16_t CenterColumnOf(std::size_t length);
// Sets CenterColumn for CenterText; with a CenterRow above 0 writes the text
// there, followed by a line end. CenterRow is 0 afterwards.
void CenterLine();
// Blanks the row in CenterRow, cursor to its column 1, and sets CenterRow to
// 0. With CenterRow 0 there is no row and nothing changes.
void ClearLine();
// Blanks rows 5-24; the colour is 7 on 0, the cursor at row 5, column 1 and
// no focus named afterwards.
void ClearWorkArea();
// Plays PendingSound while the chime is on (with 0, only a tick's pause) and
// uses the request up.
void RequestChime();
// The Caps Lock and Num Lock indicators on row 25. The cursor stays where it
// was; the colour is 7 on 0 afterwards.
void ShowStatusLine();
