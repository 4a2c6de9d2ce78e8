// SPDX-License-Identifier: MIT
#include "printing/printer_text_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/virtual/virtual_printer.h"

namespace {

using Ending = PrinterTextChannel::Ending;

// Writes through the channel to a virtual printer and compares the delivered bytes and the head's
// column with fixed expectations. A table covers line ends, tabs and the 80-column rule, each row
// on a new printer and channel, so that the head starts in column 1. The two tests after it count
// sends: one for a whole text, and none between a failure and the next job.
struct ChannelCase {
  const char* name;
  // A function and not a single text, because some rows need an earlier call to move the head
  // first.
  std::function<void(PrinterTextChannel&)> write;
  std::string bytes;
  int column;
};

TEST(PrinterTextChannelTest, LineEndsTabsAndTheEightyColumnRule) {
  const std::string eighty(80, 'x');
  const ChannelCase cases[] = {
      {"text and a line end", [](auto& c) { c.WriteText("abc", Ending::kLineEnd); }, "abc\r\n", 1},
      {"text alone", [](auto& c) { c.WriteText("abc"); }, "abc", 4},
      {"an empty line", [](auto& c) { c.WriteLineEnd(); }, "\r\n", 1},
      {"the 80th character ends the line", [&](auto& c) { c.WriteText(eighty); }, eighty + "\r\n",
       1},
      {"a line end after it is an empty line",
       [&](auto& c) { c.WriteText(eighty, Ending::kLineEnd); }, eighty + "\r\n\r\n", 1},
      {"85 characters go on on the next line", [&](auto& c) { c.WriteText(eighty + "yyyyy"); },
       eighty + "\r\nyyyyy", 6},
      {"80 characters over two texts",
       [&](auto& c) {
         // 50 and 30 characters fill the line only together, so the column has to carry over from
         // one call to the next.
         c.WriteText(std::string(50, 'x'));
         c.WriteText(std::string(30, 'x'));
       },
       eighty + "\r\n", 1},
      {"tab forward",
       [](auto& c) {
         c.WriteText("ab");
         c.TabToColumn(10);
       },
       "ab       ", 10},
      {"tab to the column it stands on", [](auto& c) { c.TabToColumn(1); }, "", 1},
      {"tab back ends the line first",
       [](auto& c) {
         // Eight characters leave the head in column 9, past 5, so a line end comes first and then
         // four blanks.
         c.WriteText("abcdefgh");
         c.TabToColumn(5);
       },
       "abcdefgh\r\n    ", 5},
      {"tab above 80 counts from the start again", [](auto& c) { c.TabToColumn(85); }, "    ", 5},
      {"tab below 1 goes to column 1",
       [](auto& c) {
         // -3 counts as column 1; the head stands in column 3, so only a line end is needed.
         c.WriteText("ab");
         c.TabToColumn(-3);
       },
       "ab\r\n", 1},
      {"tab to 80 and one character",
       [](auto& c) {
         // 79 blanks put the head in column 80 without ending the line; the "z" then fills the
         // line and ends it.
         c.TabToColumn(80);
         c.WriteText("z");
       },
       std::string(79, ' ') + "z\r\n", 1},
      {"a form feed does not move the head", [](auto& c) { c.WriteText("ab\fc"); }, "ab\fc", 4},
      {"a carriage return in the text goes back to column 1",
       [](auto& c) { c.WriteText("abc\rd"); }, "abc\rd", 2},
  };
  for (const ChannelCase& c : cases) {
    platform::VirtualPrinter printer;
    PrinterTextChannel channel(printer);
    c.write(channel);
    EXPECT_EQ(printer.Delivered(), c.bytes) << c.name;
    EXPECT_EQ(channel.Column(), c.column) << c.name;
    EXPECT_EQ(printer.Delivered(platform::VirtualPrinter::Path::kCharacter), "") << c.name;
  }
}

TEST(PrinterTextChannelTest, OneSendForEachText) {
  platform::VirtualPrinter printer;
  PrinterTextChannel channel(printer);
  // The text is laid out as 80 characters, a line end, 20 characters and a line end, and still
  // goes out as one send.
  channel.WriteText(std::string(100, 'x'), Ending::kLineEnd);
  channel.TabToColumn(1);  // already there: nothing to send
  EXPECT_EQ(printer.TextSends(), 1);
}

TEST(PrinterTextChannelTest, AfterAFailedSendTheRestOfTheJobIsDropped) {
  platform::VirtualPrinter printer;
  // "abc" fits within the five bytes, but "def" with its line end would make eight. That send is
  // refused whole, so no part of it is delivered.
  printer.RefuseTextAfter(5);
  PrinterTextChannel channel(printer);
  channel.WriteText("abc");
  channel.WriteText("def", Ending::kLineEnd);
  channel.TabToColumn(30);
  channel.WriteText("ghi", Ending::kLineEnd);
  EXPECT_EQ(printer.Delivered(), "abc");
  // The two sends are "abc" and the refused "def"; the tab and "ghi" never reach the printer.
  EXPECT_EQ(printer.TextSends(), 2) << "nothing more is tried after the failure";
  EXPECT_FALSE(channel.Delivering());
  EXPECT_EQ(channel.Column(), 4) << "the head stays where the last delivered text left it";

  channel.BeginJob();
  EXPECT_TRUE(channel.Delivering());
  channel.WriteText("j");
  EXPECT_EQ(printer.TextSends(), 3) << "a new job tries again";
}

}  // namespace
