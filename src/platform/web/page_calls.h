// SPDX-License-Identifier: MIT
// The calls from the program into the page that hosts it, one per thing the
// browser does for it. Defined in page_calls.js (an emscripten JS library),
// each on the page's `quorlaneHost` object (web/page.js).
#pragma once

extern "C" {

// Writes terminal bytes (UTF-8, escape sequences) to the page's terminal.
void quorlane_page_write(const char* bytes, int size);
// Moves up to `capacity` bytes typed since the last call into `buffer`;
// returns how many. Never waits.
int quorlane_page_read_input(char* buffer, int capacity);
// Gives the browser its event loop back until input is waiting or
// `timeout_ms` have passed (below 0: until input). Returns at once when
// input is waiting already or `timeout_ms` is 0. The only call that sleeps,
// and so the only one Asyncify unwinds through. `for_key` is 1 when the
// program waits for the user, 0 when for its own timing (a delay, a tone):
// only the first tells the page that the screen is ready to be read.
void quorlane_page_wait(double timeout_ms, int for_key);
// The keyboard status byte (Caps Lock 64, Num Lock 32) of the last key event.
int quorlane_page_lock_bits();
// Sounds `frequency_hz` (0: silence) from `at_ms` on the page's
// performance.now() clock.
void quorlane_page_tone(int frequency_hz, double at_ms);
// The short warning sound, now.
void quorlane_page_beep();
// Prints one job: UTF-8 text whose lines end in CR LF and whose page ends in
// a form feed.
void quorlane_page_print(const char* text, int size);
// The run is over with exit status `status`; the last screen stays shown.
void quorlane_page_ended(int status);
}
