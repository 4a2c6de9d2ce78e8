// SPDX-License-Identifier: MIT
// Numbers written in a fixed-width field shaped by a picture such as
// "##,###,###", as the displays print their populations, areas and years.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace Console {

// The number as the picture shapes it, literal characters included. The
// field is the run of "#" and "," that starts at the first "#"; any "," in it
// groups the digits by threes. The number stands right-aligned in the field,
// "-" directly before its first digit. A number too wide for the field is
// "%" and the whole number, wider than the field.
std::string FormatNumberPicture(std::int32_t number, std::string_view picture);

// Writes FormatNumberPicture at the cursor in the current colour without the
// fit rule (a row that runs out continues on the next), then the ending.
void WriteNumberPicture(std::int32_t number, std::string_view picture,
                        Ending ending = Ending::kNone);

}  // namespace Console
