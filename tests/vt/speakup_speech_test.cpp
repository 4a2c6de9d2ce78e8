// SPDX-License-Identifier: MIT
#include "vt/speakup_speech.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using vt_test::SaidForm;
using vt_test::SoftSynthText;

// A command of the synthesizer's: \x01 and its text.
std::string Command(std::string_view text) {
  return "\x01" + std::string(text);
}

// Where a key cut speech short.
const std::string kCut(1, '\x18');

TEST(SpeakupSpeechTest, TheStreamsCommandsAreTakenOut) {
  struct Case {
    const char* name;
    std::string stream;
    std::string text;
  };
  const Case cases[] = {
      // The settings the synthesizer is given when its device is opened.
      {"the opening settings",
       Command("2s") + Command("5p") + Command("5r") + Command("5v") + Command("1x") +
           Command("0b") + Command("0o") + Command("5f") + "\nQuorlane",
       " Quorlane"},
      // A capital said at a higher pitch.
      {"signed pitch", "Caps " + Command("+3p") + "N" + Command("-3p") + ".", "Caps N."},
      {"an index mark and the init", Command("1i") + "Abc" + Command("@") + "x", "Abcx"},
      {"a key's cut and a line's end", kCut + "2) Display\r\n", " 2) Display  "},
      // A \x01 that starts no command is only a control character.
      {"no command", "a" + Command(" b") + Command("12"), "a  b 12"},
      {"UTF-8 left as it is", "\u2500\u25BA", "\u2500\u25BA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SoftSynthText(c.stream), c.text) << c.name;
  }
}

TEST(SpeakupSpeechTest, SaidAndShownTextsMeetInTheirSaidForm) {
  struct Case {
    const char* shown;
    const char* said;
  };
  const Case cases[] = {
      {"Quorlane -- v 1.30", "Quorlane - v 1.30"},
      {" 5) Chime ON/OFF ", "5  Chime ON slash OFF"},
      {"Print this screen (Y/N)?", "Print this screen  Y slash N ? "},
      // A space already on the screen is not written again, nor said.
      {"Nickname is Empire State", "Nickname is EmpireState"},
      {"\u25BA\u25BA Main Menu \u25C4\u25C4", "Main Menu"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaidForm(c.shown), SaidForm(c.said)) << c.shown;
  }
  // The console's private-use code points, as it had them for every glyph
  // of a font in code page 437 order, say nothing.
  EXPECT_EQ(SaidForm("\uF051\uF075\uF06F"), "");
}

}  // namespace
