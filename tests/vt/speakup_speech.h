// SPDX-License-Identifier: MIT
// What speakup, the Linux console's screen reader, says, as its software
// synthesizer gives it: the text of the synthesizer's stream, and the form
// that a said text and the screen's text are compared in. Pure, so that
// its own test runs without a machine.
#pragma once

#include <string>
#include <string_view>

namespace vt_test {

// The text of the stream of speakup's software synthesizer on its Unicode
// device (/dev/softsynthu): UTF-8 with the synthesizer's commands in it,
// each \x01, a number with or without a sign, and a letter or @ (rate,
// pitch, voice, punctuation, an index mark), and CAN (\x18) where a key cut
// speech short. The commands taken out and each control character a space.
std::string SoftSynthText(std::string_view stream);

// `text` in the form said texts are compared in: the punctuation that
// speakup names at its default level (/ $ % & @) by speakup's names, then
// only the letters and digits of ASCII, in lower case. Speakup runs words
// together where the screen has a space that the program did not write
// again (a cell already showing it), so spaces do not count; frames,
// pointers and other symbols are not said.
std::string SaidForm(std::string_view text);

}  // namespace vt_test
