// SPDX-License-Identifier: MIT
#include "console/number_picture.h"

#include <gtest/gtest.h>

#include "test_support/console_fixture.h"

namespace {

using Console::Ending;

TEST(FormatNumberPictureTest, FieldsOfDigitsCommasAndLiterals) {
  struct Case {
    std::int32_t number;
    const char* picture;
    const char* text;
  };
  // The field's width decides between padding and the "%" form, with commas and minus counted in.
  // -20320 becomes "-20,320", seven characters for the six of "##,###", and so gets the "%"; -1235
  // takes exactly six and fits. An empty picture has a field of width 0, which no number fits.
  const Case cases[] = {
      // The pictures the program uses.
      {401851, "##,###,###", "   401,851"},
      {23667837, "##,###,###", "23,667,837"},
      {1569825, "##,###,###", " 1,569,825"},
      {1933, "###,###", "  1,933"},
      {570833, "###,###", "570,833"},
      {1933, "###,### ", "  1,933 "},
      {442, "##,###", "   442"},
      {1235, "##,###", " 1,235"},
      {20320, "##,###", "20,320"},
      {7, "##", " 7"},
      {0, "##", " 0"},
      {123, "##", "%123"},
      // Negative numbers take a position for the minus.
      {-7, "##", "-7"},
      {-7, "###", " -7"},
      {-12, "##", "%-12"},
      {-442, "##,###", "  -442"},
      {-1235, "##,###", "-1,235"},
      {-20320, "##,###", "%-20,320"},
      {-2147483647 - 1, "##,###,###", "%-2,147,483,648"},
      // Field shapes.
      {1234, "######", "  1234"},           // no comma: no grouping
      {1234567, "########,", "1,234,567"},  // the comma's place does not matter
      {999, "#,##", " 999"},
      {1234, "#,##", "%1,234"},           // the commas count towards the width needed
      {1234567, "##,###", "%1,234,567"},  // three positions short
      {123456789, "##", "%123456789"},    // more than four short: still the % form
      {5, "## kg", " 5 kg"},
      {5, "$##", "$ 5"},
      {5, "", "%5"},  // no field at all
  };
  for (const Case& c : cases) {
    // Names the case in a failure, since the same picture appears with several numbers.
    SCOPED_TRACE(testing::Message() << c.number << " with \"" << c.picture << "\"");
    EXPECT_EQ(Console::FormatNumberPicture(c.number, c.picture), c.text);
  }
}

using WriteNumberPictureTest = ConsoleTest;

TEST_F(WriteNumberPictureTest, ContinuesOnTheNextRowWhereTextWouldMoveFirst) {
  // Six columns are left for ten characters, so the number splits after "23,667" and the cursor
  // ends behind the four on row 6.
  Console::MoveCursor(5, 75);
  Console::WriteNumberPicture(23667837, "##,###,###");
  EXPECT_EQ(TextAt(5, 75, 6), "23,667");
  EXPECT_EQ(TextAt(6, 1, 4), ",837");
  EXPECT_EQ(RawCursor(), std::make_pair(6, 5));

  Console::MoveCursor(8, 75);
  // The same ten characters through WriteText find too little room and move to row 9 as a whole.
  Console::WriteText("23,667,837");
  EXPECT_EQ(TextAt(8, 75, 6), std::string(6, ' ')) << "the fit rule moves text first";
  EXPECT_EQ(TextAt(9, 1, 10), "23,667,837");
}

TEST_F(WriteNumberPictureTest, WritesInTheCurrentColourThenTheEnding) {
  Console::SetColor(14);
  Console::MoveCursor(3, 10);
  Console::WriteNumberPicture(1933, "###,### ", Ending::kLineEnd);
  EXPECT_EQ(TextAt(3, 10, 8), "  1,933 ");
  EXPECT_EQ(AttributeAt(3, 10), 14);
  EXPECT_EQ(AttributeAt(3, 17), 14) << "the literal blank too";
  // The line end only moves the cursor, so the cell after the text keeps attribute 7.
  EXPECT_EQ(AttributeAt(3, 18), 7);
  EXPECT_EQ(RawCursor(), std::make_pair(4, 1));
}

TEST_F(WriteNumberPictureTest, LiteralsAfterAFieldEndingInColumn80WrapWithoutAnExtraLineEnd) {
  Console::MoveCursor(5, 73);
  // Seven characters of field and one literal blank fill columns 73 to 80 exactly. The cursor
  // waits in column 81, and the next write makes the one line end, so " 7" stands on row 6 and not
  // on row 7.
  Console::WriteNumberPicture(570833, "###,### ", Ending::kNone);
  EXPECT_EQ(TextAt(5, 73, 8), "570,833 ");
  EXPECT_EQ(RawCursor(), std::make_pair(5, 81));
  Console::WriteNumberPicture(7, "##");
  EXPECT_EQ(TextAt(6, 1, 2), " 7");
}

}  // namespace
