// SPDX-License-Identifier: MIT
// The console: the 80x25 colour text screen, the keyboard, the time of day,
// the lock keys, the tick counter and the speaker, as the application sees
// them. Every operation changes the screen model only; the attached device
// shows the model at the next wait for a key or a tick.
//
// Rows and columns count from 1. Texts are byte strings in code page 437.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/conversions.h"
#include "console/run_end.h"
#include "platform/device.h"

namespace Console {

enum class Ending : std::uint8_t { kNone, kLineEnd, kNextPrintZone };

struct LockKeys {
  bool capsLockOn = false;
  bool numLockOn = false;
  friend bool operator==(const LockKeys&, const LockKeys&) = default;
};

// --- Binding and inspection ---

// Makes `device` the console's device until another is attached. At program
// start the console has a do-nothing device.
void AttachDevice(platform::Device& device);
void AttachNullDevice();
// Puts the model back to its state at the start of a run: a blank screen in
// 7 on 0, cursor hidden on row 1 column 1, colour 7 on 0.
void ResetToStartUp();
const platform::TextScreen& Screen();
// The attribute that the current colour gives to written cells.
std::uint8_t CurrentAttribute();

// --- Screen set-up and cursor ---

void SelectTextScreen();
void KeyLegendOff();
void SetColor(std::optional<std::int16_t> foreground,
              std::optional<std::int16_t> background = std::nullopt);
void ClearScreen();
void MoveCursor(std::optional<std::int16_t> row, std::optional<std::int16_t> column = std::nullopt,
                std::optional<std::int16_t> visible = std::nullopt);
std::int16_t CursorRow();
std::int16_t CursorColumn();
// The shape of the shown cursor: a thin underline, or a half-height block
// while line input is in insert mode.
void SetCursorShape(platform::CursorShape shape);

// --- Where the user's attention is ---
// The cursor stays hidden while the program waits for a key, but a screen
// reader reads at the terminal's cursor and follows it. The part that asks
// names the cell the user's attention is on (the highlighted item's first
// letter, the question's), and the hidden cursor rests there after each
// frame; while a line is typed the shown cursor is that cell. None of these
// changes a cell, and a new screen (ClearScreen, SelectTextScreen) has no
// focus and no whole span until its parts name them.
void SetFocus(std::int16_t row, std::int16_t column);
// Names `length` cells of `row` from `column` on as one unit, shown whole
// whenever any of them changes (the menu's clock, read as the time and not as
// the digit that moved). One span at a time: naming another forgets it.
void SetWholeSpan(std::int16_t row, std::int16_t column, std::int16_t length);
// Forgets the focus and the whole span.
void ClearFocus();

// --- Cursor-based output ---

void WriteText(std::string_view text, Ending ending = Ending::kNone);
// Writes the text like WriteText but without the fit rule: when the row runs
// out it continues on the next one.
void WriteTextUnfitted(std::string_view text, Ending ending = Ending::kNone);
void WriteLineEnd();
void TabToColumn(std::int16_t column);
void WriteBlanks(std::int16_t count);

// --- Keyboard, clock and lock keys ---

// Returns "" when no key waits, one character for an ordinary key, or code 0
// and the scan code's character for an extended key. A control code's glyph
// that came as text (PcKey::glyph) is passed over, here and in ReadKeyChar.
std::string PollKey();
// Waits for a key; returns its character, or code 0 alone for an extended key.
std::string ReadKeyChar();
// Waits for a key and returns it whole, a glyph that came as text included.
platform::PcKey ReadKey();
// Sleeps until a key waits or the minute of the time of day changes.
void WaitForKeyOrMinuteChange();
std::string TimeOfDay();
LockKeys LockKeyStates();
void Beep();

// --- Direct routines ---

void DrawBox(const std::int16_t& topRow, const std::int16_t& leftColumn,
             const std::int16_t& bottomRow, const std::int16_t& rightColumn,
             const std::int16_t& style, const std::int16_t& attribute);
void WriteAttrText(std::string_view text, const std::int16_t& attribute);
void PlaySound(const std::int16_t& number);
void WaitTicks(const std::int16_t& count);

// Ten tone sequences: for each, the marker -n, the count of tones, then the
// frequency in Hz and the length in ticks of each tone.
extern const std::array<std::int16_t, 100> SoundTable;

// --- Lower level: the text video buffer ---

struct CursorCell {
  std::int16_t row = 1;
  std::int16_t column = 1;
};

void PutCell(int row, int column, std::uint8_t character, std::uint8_t attribute);
void PutCell(int row, int column, std::uint8_t character);
// PutCell for each of `characters` in turn, from (row, column) on and on to
// the next row after column 80; the attributes kept where there is none.
void PutCells(int row, int column, std::string_view characters,
              std::optional<std::uint8_t> attribute);
std::int16_t TextColumns();
// The kind of display, and its retrace wait, which only a plain colour
// adapter needs before each direct cell access.
platform::DisplayKind DisplayKind();
void WaitRetrace();
// The cursor's cell as the display shows it: past the last column it shows
// on column 80.
CursorCell HardwareCursor();

}  // namespace Console
