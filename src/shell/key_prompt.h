// The key prompt and the two questions that end every display page: print
// this screen, then go on.
#pragma once

#include <cstdint>

// The code of the key the last GetKey accepted: 13, 27, 89 ("Y"), 78 ("N")
// or 81 ("Q"); 0 while GetKey waits.
extern std::int16_t LastKey;

inline constexpr std::int16_t kShortPromptForm = 9;
// Above 0: both questions on row 24 and no Escape hint. PageEndPrompt sets it
// back to 0.
extern std::int16_t ShortPrompt;

// Waits for Enter, Escape, Y, N or Q (either case), redrawing the lock-key
// indicators before every wait, and records it in LastKey. Other keys are
// ignored without a sound. Leaves the cursor hidden and the colour 7 on 0.
void GetKey();
// The print question; on Y the print job.
void PrintOffer();
// The print question, then the continue prompt; then rows 5-24 are blanked.
// LastKey holds the continue prompt's key.
void PageEndPrompt();
