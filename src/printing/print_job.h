// SPDX-License-Identifier: MIT
// The print job: copies the current screen to the first printer after a
// readiness check, with the title box redrawn in plain characters first and
// a trailer of credit lines and a form feed after it.
//
// Two printer paths: the character path (status test and the screen copy)
// and the text channel (the empty lines before the copy and the trailer).
#pragma once

#include <cstdint>
#include <string>

#include "platform/printer.h"

// "LPT1:" while a readiness test found the printer ready; " " once the job
// has given up.
extern std::string PrinterName;
// The printer counted from 1; the screen copy sets it to -1 when the printer
// refuses a character.
extern std::int16_t PrinterNumber;
// -1 ready, 0 not ready: the last answer of PrinterStatus.
extern std::int16_t PrinterReady;
// The failed readiness tests of the current job, 0 to 3.
extern std::int16_t PrinterTries;
// The four variables above back to their start-up values; the printer
// stays attached.
void ResetPrintJob();

// Makes `printer` the first printer until another is attached, with a
// fresh text channel on it (head in column 1, sending). At program start it
// is a printer that is never ready and takes nothing.
void AttachPrinter(platform::Printer& printer);
void AttachNoPrinter();
// The first printer: the one last attached.
platform::Printer& AttachedPrinter();

// CheckPrinter; when it found the printer ready, the two empty lines, the
// plain frame, the screen copy and the trailer. Ends the printer's job in
// every case, so a printer that collects a job never keeps half of one; a
// job the printer reports undelivered is told on row 23, with a key to go
// on.
void PrintScreenJob();
// Up to three tests, with a message and a key between them.
void CheckPrinter();
// Reads printerNumber; writes ready: -1 when the status is exactly not busy
// and selected, else 0.
void PrinterStatus(const std::int16_t& printerNumber, std::int16_t& ready);
// "*" corners, "|" sides and "-" edges over the cells of a frame, in the
// current colour.
void DrawPlainFrame(const std::int16_t& leftColumn, const std::int16_t& rightColumn,
                    const std::int16_t& topRow, const std::int16_t& bottomRow);
// The character bytes of the 25 screen rows, each row followed by 13 and 10.
// Stops at once, with printerNumber at -1, when the printer refuses one.
void DumpScreen(std::int16_t& printerNumber);
// The centred credit lines and the form feed.
void PrintTrailer();
