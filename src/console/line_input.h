// SPDX-License-Identifier: MIT
// Typing and editing one line of text after a prompt, the way the state
// lookup reads an abbreviation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/device.h"

namespace Console {

// The most characters a typed line holds.
inline constexpr std::size_t kLineInputLength = 255;

// Writes the prompt at the cursor without the fit rule, lets the user type
// and edit a line with the cursor shown, makes a line end and returns the
// accepted answer. A refused line is followed by "Redo from start" on a row
// of its own and the question again. Ctrl-C and Ctrl-Break write "*Break*"
// after the typed text and end the run by throwing RunEnded{130}.
std::string ReadLine(std::string_view prompt);

// The one text value of a typed line: leading blanks, tabs and line feeds
// skipped; then either a quoted value (up to the next double quote or the
// end of the line, followed by nothing but blanks and tabs) or the text up to
// the end of the line without its trailing blanks. Empty when the line is.
// No value (the line is refused) for a comma outside quotes or anything else
// after a closing quote.
std::optional<std::string> ParseLineAnswer(std::string_view line);

// What a key does while a line is typed.
enum class LineEdit : std::uint8_t {
  kEnterCharacter,  // the key's character; no key of the table
  kFinish,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kWordLeft,
  kWordRight,
  kDeleteToEnd,
  kDeleteLine,
  kTab,
  kToggleInsert,
  kBreak,
  kInsertOff,  // Ctrl-J: switches insert mode off and does nothing else
  kNothing,
  kBeep,
};

// The edit of a key from the line editor's table; none for a key not in it,
// which types its character (an ordinary key) or beeps (an extended key). An
// ordinary key is known by its character whatever its scan code.
std::optional<LineEdit> KeyEdit(platform::PcKey key);

}  // namespace Console
