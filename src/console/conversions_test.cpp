// SPDX-License-Identifier: MIT
#include "console/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Console::Side;

// The lowest value is written as a subtraction because 2147483648 alone does not fit a 32-bit int.
TEST(NumberTextTest, LeadsWithABlankOrAMinus) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {5, " 5"},
      {10, " 10"},
      {-3, "-3"},
      {0, " 0"},
      {12, " 12"},
      {23667837, " 23667837"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(Console::NumberText(number), text) << number;
}

// The text with a NUL needs its explicit length of 3, or it would end at the NUL and repeat the
// empty case. Its literal is in two pieces because "\012" in one piece would be a single octal
// escape, a line feed.
TEST(TextNumberTest, ReadsTheNumberAtTheStart) {
  const std::pair<std::string, double> cases[] = {
      {"7", 7},
      {"A", 0},
      {"", 0},
      {std::string("\0"
                   "12",
                   3),
       0},
      {"  401851", 401851},
      {"\t\n 12", 12},
      {"\r12", 0},  // only blanks, tabs and line feeds are skipped
      {"-3.5", -3.5},
      {"+42", 42},
      {".5", 0.5},
      {"5.", 5},
      {"1.5E3", 1500},
      {"2e-2x", 0.02},
      {"3e", 3},  // no exponent digits: the number stops before the e
      {"12,345", 12},
      {"-", 0},
      {".", 0},
      {"- 5", 0},
      {"0x1F", 0},
      {"inf", 0},
      {"nan", 0},
      {"1 2", 1},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_DOUBLE_EQ(Console::TextNumber(text), value) << "text \"" << text << "\"";
  }
}

// strtod gives infinity for these texts, and TextNumber puts the largest double of the same sign
// in its place.
TEST(TextNumberTest, HugeExponentStaysFinite) {
  EXPECT_TRUE(std::isfinite(Console::TextNumber("1e999")));
  EXPECT_TRUE(std::isfinite(Console::TextNumber("-1e999")));
  EXPECT_LT(Console::TextNumber("-1e999"), 0);
}

TEST(RoundHalfEvenTest, HalfGoesToTheEvenNeighbour) {
  const std::pair<double, double> cases[] = {
      {2.5, 2},   {3.5, 4}, {24.5, 24}, {-2.5, -2}, {33.5, 34},         {34.5, 34},
      {0.5, 0},   {1.5, 2}, {-0.5, 0},  {-1.5, -2}, {2.4, 2},           {2.6, 3},
      {-2.6, -3}, {7, 7},   {0, 0},     {39.5, 40}, {1e15 + 0.5, 1e15},
  };
  for (const auto& [value, rounded] : cases) {
    EXPECT_DOUBLE_EQ(Console::RoundHalfEven(value), rounded) << value;
  }
}

// NaN needs its own answer, 0, because it compares false with both limits and would otherwise
// reach the integer cast.
TEST(RoundHalfEvenTest, ToInt16ClampsAtTheRange) {
  EXPECT_EQ(Console::RoundToInt16(24.5), 24);
  EXPECT_EQ(Console::RoundToInt16(-24.5), -24);
  EXPECT_EQ(Console::RoundToInt16(1e9), 32767);
  EXPECT_EQ(Console::RoundToInt16(-1e9), -32768);
  EXPECT_EQ(Console::RoundToInt16(std::nan("")), 0);
}

// A text of blanks alone has no first or last character to keep, so both sides give an empty text.
// The tab stays because it is not code 32.
TEST(TrimBlanksTest, TrimsOnlyCode32OnTheGivenSide) {
  struct Case {
    std::string text;
    Side side;
    std::string trimmed;
  };
  const Case cases[] = {
      {" 12", Side::kLeft, "12"},       {"  ab  ", Side::kLeft, "ab  "},
      {"  ab  ", Side::kRight, "  ab"}, {"   ", Side::kLeft, ""},
      {"   ", Side::kRight, ""},        {"", Side::kRight, ""},
      {"\tab", Side::kLeft, "\tab"},    {"ab\xff", Side::kRight, "ab\xff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Console::TrimBlanks(c.text, c.side), c.trimmed) << "text \"" << c.text << "\"";
  }
}

// The codes of ` and { lie directly before a and after z, so they catch a range that is one too
// wide at either end.
TEST(UpperCaseTest, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(Console::UpperCase("ny"), "NY");
  EXPECT_EQ(Console::UpperCase("New York 12!"), "NEW YORK 12!");
  EXPECT_EQ(Console::UpperCase("\x84\x81{`"), "\x84\x81{`");  // ä and ü in code page 437 stay
}

}  // namespace
