// SPDX-License-Identifier: MIT
// The routines that bypass the cursor: frames and attribute text written
// straight into cells, and the tone player with its tick waits.
#include <array>

#include "console/console.h"
#include "console/console_state.h"

namespace Console {

// clang-format off
const std::array<std::int16_t, 100> SoundTable = {
    -1, 1, 100, 5,
    -2, 1, 200, 5,
    -3, 1, 400, 5,
    -4, 1, 800, 5,
    -5, 1, 1600, 5,
    -6, 4, 659, 1, 523, 1, 659, 1, 523, 1,
    -7, 10, 300, 1, 350, 1, 400, 1, 450, 1, 500, 1, 550, 1, 600, 1, 650, 1, 700, 1, 750, 1,
    -8, 8, 1000, 1, 1100, 1, 1200, 1, 1300, 1, 1400, 1, 1500, 1, 1600, 1, 1700, 1,
    -9, 6, 200, 1, 400, 1, 800, 1, 1600, 1, 3200, 1, 6400, 1,
    -10, 7, 220, 1, 330, 1, 440, 1, 660, 1, 880, 1, 1319, 1, 1760, 1,
};
// clang-format on

namespace {

// FrameFor fills these by position, so a change in the order of the members must be made in its
// lists too.
struct FrameCharacters {
  std::uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

// The characters are code page 437 line pieces: style 1 is single lines, 2 double, 3 double across
// with single sides, 4 single across with double sides. Any other style is itself the character
// for the whole frame, so 42 draws it in asterisks.
FrameCharacters FrameFor(std::uint8_t style) {
  switch (style) {
    case 1:
      return {196, 179, 218, 191, 192, 217};
    case 2:
      return {205, 186, 201, 187, 200, 188};
    case 3:
      return {205, 179, 213, 184, 212, 190};
    case 4:
      return {196, 186, 214, 183, 211, 189};
    default:
      return {style, style, style, style, style, style};
  }
}

// One direct cell write: after a retrace wait on a plain colour adapter, and
// with attribute 255 changing only the character.
class DirectWriter {
 public:
  // The display kind is asked once for each writer, not once for each cell.
  explicit DirectWriter(std::uint8_t attribute)
      : attribute_(attribute), wait_retrace_(DisplayKind() == platform::DisplayKind::kPlainColor) {}

  void Put(int row, int column, std::uint8_t character) const {
    if (wait_retrace_) WaitRetrace();
    if (attribute_ == kKeepAttributes) {
      PutCell(row, column, character);
    } else {
      PutCell(row, column, character, attribute_);
    }
  }

  // Put for each of `characters`, on to the next row after column 80.
  void PutRun(int row, int column, std::string_view characters) const {
    // Without the retrace wait the whole run can go in one call. With it, each cell needs a wait
    // of its own, so the loop below writes them singly.
    if (!wait_retrace_) {
      PutCells(row, column, characters,
               attribute_ == kKeepAttributes ? std::nullopt : std::optional(attribute_));
      return;
    }
    for (const char c : characters) {
      Put(row, column, static_cast<std::uint8_t>(c));
      // After column 80 the count reaches 81, and the next character goes to column 1 of the row
      // below.
      if (++column > TextColumns()) {
        column = 1;
        ++row;
      }
    }
  }

 private:
  static constexpr std::uint8_t kKeepAttributes = 255;
  std::uint8_t attribute_;
  bool wait_retrace_;
};

// Only the low eight bits count: 263 becomes 7, and -1 becomes 255, which as an attribute keeps
// the colours already there.
std::uint8_t LowByte(std::int16_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

void DrawBox(const std::int16_t& topRow, const std::int16_t& leftColumn,
             const std::int16_t& bottomRow, const std::int16_t& rightColumn,
             const std::int16_t& style, const std::int16_t& attribute) {
  // The smallest frame is 3 by 3, so there is at least one cell between the corners each way. The
  // check comes before the first write, so a refused frame leaves the screen as it was.
  detail::Require(topRow >= 1 && bottomRow <= platform::kScreenRows && bottomRow >= topRow + 2 &&
                      leftColumn >= 1 && rightColumn <= TextColumns() &&
                      rightColumn >= leftColumn + 2,
                  "frame too small or off the screen");
  const FrameCharacters frame = FrameFor(LowByte(style));
  const DirectWriter writer(LowByte(attribute));
  writer.Put(topRow, leftColumn, frame.top_left);
  // The loop leaves out both corner columns, which have characters of their own. Cells inside the
  // frame are not written at all.
  for (int column = leftColumn + 1; column < rightColumn; ++column) {
    writer.Put(topRow, column, frame.horizontal);
  }
  writer.Put(topRow, rightColumn, frame.top_right);
  for (int row = topRow + 1; row < bottomRow; ++row) {
    writer.Put(row, leftColumn, frame.vertical);
    writer.Put(row, rightColumn, frame.vertical);
  }
  writer.Put(bottomRow, leftColumn, frame.bottom_left);
  for (int column = leftColumn + 1; column < rightColumn; ++column) {
    writer.Put(bottomRow, column, frame.horizontal);
  }
  writer.Put(bottomRow, rightColumn, frame.bottom_right);
}

void WriteAttrText(std::string_view text, const std::int16_t& attribute) {
  // A cursor waiting past the last column counts as column 80 here, so the text then starts on
  // that cell. The cursor itself is not moved by the writing.
  const CursorCell start = HardwareCursor();
  const int columns = TextColumns();
  // The full rows below the cursor plus the rest of its own row, the cursor's cell included: from
  // row 24, column 71 that is 80 + 10 = 90 cells.
  const int cells_left =
      (platform::kScreenRows - start.row) * columns + (columns + 1 - start.column);
  detail::Require(text.size() <= static_cast<std::size_t>(cells_left),
                  "attribute text runs past the end of the screen");
  DirectWriter(LowByte(attribute)).PutRun(start.row, start.column, text);
}

void WaitTicks(const std::int16_t& count) {
  // A count of zero or less returns before the model is shown, so it has no effect at all.
  if (count <= 0) return;
  // The screen has to be shown before the wait, or changes made so far would stay unseen until it
  // ends.
  detail::PresentChanges();
  for (int i = 0; i < count; ++i) {
    // The counter is read afresh on each pass, so each wait starts from the tick reached by the
    // one before.
    detail::Device().WaitForTickChange(detail::Device().TickCounterLow());
  }
}

void PlaySound(const std::int16_t& number) {
  static constexpr std::int16_t kOneTick = 1;
  // This tick passes for every number, even one outside 1 to 10 that plays nothing, and the wait
  // also shows pending screen changes.
  WaitTicks(kOneTick);
  if (number <= 0 || number > 10) return;
  // The marker -n and the count of tones after it, within the table.
  std::size_t at = 0;
  while (at + 1 < SoundTable.size() && SoundTable[at] != -number) ++at;
  // The search can compare single entries because only markers are negative in the table. It also
  // ends at the last entry without a match, so the entry is tested again here.
  if (SoundTable[at] != -number)
    throw InternalError("console: sound sequence missing from the table");
  const int tones = SoundTable[at + 1];
  for (int tone = 0; tone < tones; ++tone) {
    // Each tone takes two entries after the marker and the count. Sound 6 has its marker at index
    // 20 and the count 4 at 21, so its tones start at 22, 24, 26 and 28.
    const std::size_t entry = at + 2 + 2 * static_cast<std::size_t>(tone);
    detail::Require(entry + 1 < SoundTable.size(), "sound sequence runs past the table");
    // The next tone replaces this one with no ToneOff between them; the speaker is turned off
    // once, after the last tone.
    detail::Device().ToneOn(SoundTable[entry]);
    WaitTicks(SoundTable[entry + 1]);
  }
  detail::Device().ToneOff();
}

}  // namespace Console
