// SPDX-License-Identifier: MIT
// Picture-formatted numbers.
#include "console/number_picture.h"

#include <algorithm>
#include <cstdlib>

namespace Console {

namespace {

constexpr std::size_t kGroupDigits = 3;

bool InField(char c) {
  return c == '#' || c == ',';
}

// The digits of the number's magnitude, with a "," between groups of three
// from the right when `grouped`, and "-" in front when it is negative.
std::string NumberDigits(std::int32_t number, bool grouped) {
  // Through 64 bits, so that the most negative number has a magnitude.
  const std::string digits = std::to_string(std::llabs(static_cast<long long>(number)));
  std::string text = number < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t left = digits.size() - i;
    if (grouped && i > 0 && left % kGroupDigits == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace

std::string FormatNumberPicture(std::int32_t number, std::string_view picture) {
  // Text before the first "#" is literal too and goes before the field; the
  // system's pictures have none.
  const std::size_t field_start = std::min(picture.find('#'), picture.size());
  std::size_t field_end = field_start;
  while (field_end < picture.size() && InField(picture[field_end])) ++field_end;
  const std::string_view field = picture.substr(field_start, field_end - field_start);

  const std::string digits = NumberDigits(number, field.find(',') != std::string_view::npos);
  std::string text(picture.substr(0, field_start));
  if (digits.size() <= field.size()) {
    text.append(field.size() - digits.size(), ' ');
    text += digits;
  } else {
    // The "%" form is kept however many positions are missing: a number is
    // never cut, so a wrong value shows as itself rather than as a plausible
    // smaller one.
    text += '%';
    text += digits;
  }
  text += picture.substr(field_end);
  return text;
}

void WriteNumberPicture(std::int32_t number, std::string_view picture, Ending ending) {
  WriteTextUnfitted(FormatNumberPicture(number, picture), ending);
}

}  // namespace Console
