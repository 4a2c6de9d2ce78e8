// SPDX-License-Identifier: MIT
// The two questions that end every display page: print this screen, then go
// on.
#pragma once

#include <cstdint>

inline constexpr std::int16_t kShortPromptForm = 9;
// Above 0: both questions on row 24 and no Escape hint. PageEndPrompt sets it
// back to 0.
extern std::int16_t ShortPrompt;
// ShortPrompt back to its start-up value.
void ResetPageEndPrompt();

// The print question, the focus on its first letter; on Y the print job.
void PrintOffer();
// The print question, then the continue prompt (the focus on its first
// letter); then rows 5-24 are blanked. LastKey holds the continue prompt's
// key.
void PageEndPrompt();
