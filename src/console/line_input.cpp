// Line input: the editor that runs while a line is typed, and the reading of
// the typed line for one value.
#include "console/line_input.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/console.h"

namespace Console {

namespace {

constexpr int kColumns = platform::kScreenColumns;
constexpr int kPastLastColumn = kColumns + 1;
constexpr int kScrollBottom = 24;
constexpr std::size_t kTabEvery = 8;
constexpr int kBreakExitStatus = 130;

// Scan codes of the extended keys the editor acts on.
constexpr std::uint8_t kLeftScan = 75;
constexpr std::uint8_t kRightScan = 77;
constexpr std::uint8_t kHomeScan = 71;
constexpr std::uint8_t kEndScan = 79;
constexpr std::uint8_t kInsScan = 82;
constexpr std::uint8_t kDelScan = 83;
constexpr std::uint8_t kCtrlLeftScan = 115;
constexpr std::uint8_t kCtrlRightScan = 116;
constexpr std::uint8_t kCtrlEndScan = 117;
constexpr std::uint8_t kF1Scan = 59;
constexpr std::uint8_t kF10Scan = 68;
constexpr std::uint8_t kF11Scan = 133;
constexpr std::uint8_t kF12Scan = 134;

enum class Edit : std::uint8_t {
  kEnterCharacter,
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

Edit EditOf(platform::PcKey key) {
  if (key.character == 0) {
    if (key.scan >= kF1Scan && key.scan <= kF10Scan) return Edit::kNothing;
    switch (key.scan) {
      case 0:  // Ctrl-Break
        return Edit::kBreak;
      case kLeftScan:
        return Edit::kLeft;
      case kRightScan:
        return Edit::kRight;
      case kHomeScan:
        return Edit::kHome;
      case kEndScan:
        return Edit::kEnd;
      case kInsScan:
        return Edit::kToggleInsert;
      case kDelScan:
        return Edit::kDelete;
      case kCtrlLeftScan:
        return Edit::kWordLeft;
      case kCtrlRightScan:
        return Edit::kWordRight;
      case kCtrlEndScan:
        return Edit::kDeleteToEnd;
      case kF11Scan:
      case kF12Scan:
        return Edit::kNothing;
      default:
        return Edit::kBeep;
    }
  }
  switch (key.character) {
    case 2:
      return Edit::kWordLeft;
    case 3:
      return Edit::kBreak;
    case 5:
      return Edit::kDeleteToEnd;
    case 6:
      return Edit::kWordRight;
    case 7:
    case 12:
    case 30:
    case 31:
      return Edit::kBeep;
    case 8:
      return Edit::kBackspace;
    case 9:
      return Edit::kTab;
    case 10:
      return Edit::kInsertOff;
    case 11:
      return Edit::kHome;
    case 13:
      return Edit::kFinish;
    case 14:
      return Edit::kEnd;
    case 18:
      return Edit::kToggleInsert;
    // Ctrl-T would toggle a function-key legend; this console has none.
    case 20:
      return Edit::kNothing;
    case 21:
    case 27:
      return Edit::kDeleteLine;
    case 28:
      return Edit::kRight;
    case 29:
      return Edit::kLeft;
    default:  // 32-255 and the control characters that show as glyphs
      return Edit::kEnterCharacter;
  }
}

// The edits that switch insert mode off before they act.
bool EndsInsertMode(Edit edit) {
  switch (edit) {
    case Edit::kFinish:
    case Edit::kLeft:
    case Edit::kRight:
    case Edit::kHome:
    case Edit::kEnd:
    case Edit::kWordLeft:
    case Edit::kWordRight:
    case Edit::kDeleteToEnd:
    case Edit::kDeleteLine:
    case Edit::kInsertOff:
      return true;
    default:
      return false;
  }
}

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

// Shows the cursor for the time a line is typed and hides it on every way
// out, the end of the run included.
class ShownCursor {
 public:
  ShownCursor() {
    SetCursorShape(platform::CursorShape::kUnderline);
    MoveCursor(std::nullopt, std::nullopt, 1);
  }
  ~ShownCursor() {
    SetCursorShape(platform::CursorShape::kUnderline);
    MoveCursor(std::nullopt, std::nullopt, 0);
  }
  ShownCursor(const ShownCursor&) = delete;
  ShownCursor& operator=(const ShownCursor&) = delete;
};

// The line being typed and where it stands on the screen. The line starts
// at the cursor's cell and wraps like written text; rows_ holds the screen
// row of each 80-column stretch of it, because the screen may scroll under
// the line while it grows.
class LineEditor {
 public:
  LineEditor() {
    // After a prompt that ended in column 80 the next character goes to the
    // next row; make that move now so that the shown cursor stands there.
    if (Screen().cursor_column == kPastLastColumn) WriteLineEnd();
    start_column_ = Screen().cursor_column;
    rows_.push_back(Screen().cursor_row);
  }

  // Takes keys until Enter and returns the typed line, with the line end
  // made from the cursor's row.
  std::string Type() {
    const ShownCursor shown;
    for (;;) {
      const platform::PcKey key = ReadKey();
      const Edit edit = EditOf(key);
      if (EndsInsertMode(edit)) SetInsert(false);
      if (edit == Edit::kFinish) break;
      if (edit == Edit::kBreak) Break();
      Apply(edit, key.character);
    }
    WriteLineEnd();
    return line_;
  }

 private:
  struct Place {
    int row = 1;
    int column = 1;  // kPastLastColumn after a character in column 80
  };

  void Apply(Edit edit, std::uint8_t character) {
    const std::size_t old_size = line_.size();
    switch (edit) {
      case Edit::kEnterCharacter:
        Put(static_cast<char>(character));
        break;
      case Edit::kBackspace:
        if (cursor_ > 0) {
          --cursor_;
          line_.erase(cursor_, 1);
        } else if (!line_.empty()) {
          line_.erase(0, 1);
        }
        Show(cursor_, old_size);
        break;
      case Edit::kDelete:
        if (cursor_ < line_.size()) line_.erase(cursor_, 1);
        Show(cursor_, old_size);
        break;
      case Edit::kLeft:
        if (cursor_ > 0) --cursor_;
        PlaceCursor();
        break;
      case Edit::kRight:
        if (cursor_ < line_.size()) {
          ++cursor_;
          PlaceCursor();
        } else {
          Put(' ');
        }
        break;
      case Edit::kHome:
        cursor_ = 0;
        PlaceCursor();
        break;
      case Edit::kEnd:
        cursor_ = line_.size();
        PlaceCursor();
        break;
      case Edit::kWordLeft:
        while (cursor_ > 0 && !IsWordCharacter(line_[cursor_ - 1])) --cursor_;
        while (cursor_ > 0 && IsWordCharacter(line_[cursor_ - 1])) --cursor_;
        PlaceCursor();
        break;
      case Edit::kWordRight:
        // With no word after the cursor it stops at the end of the line.
        while (cursor_ < line_.size() && IsWordCharacter(line_[cursor_])) ++cursor_;
        while (cursor_ < line_.size() && !IsWordCharacter(line_[cursor_])) ++cursor_;
        PlaceCursor();
        break;
      case Edit::kDeleteToEnd:
        line_.erase(cursor_);
        Show(cursor_, old_size);
        break;
      case Edit::kDeleteLine:
        line_.clear();
        cursor_ = 0;
        Show(0, old_size);
        break;
      case Edit::kTab:
        for (std::size_t blanks = kTabEvery - cursor_ % kTabEvery; blanks > 0; --blanks) {
          if (!Put(' ')) break;
        }
        break;
      case Edit::kToggleInsert:
        SetInsert(!insert_);
        break;
      case Edit::kBeep:
        Beep();
        break;
      case Edit::kFinish:
      case Edit::kBreak:
      case Edit::kInsertOff:
      case Edit::kNothing:
        break;
    }
  }

  // Enters one character at the cursor as a typed key does; false, with a
  // beep, when the line is full and would have to grow.
  bool Put(char c) {
    const std::size_t old_size = line_.size();
    if (insert_ || cursor_ == line_.size()) {
      if (line_.size() >= kLineInputLength) {
        Beep();
        return false;
      }
      line_.insert(cursor_, 1, c);
    } else {
      line_[cursor_] = c;
    }
    ++cursor_;
    while (StretchOf(line_.size() - 1) >= rows_.size()) AddRow();
    Show(cursor_ - 1, old_size);
    return true;
  }

  [[noreturn]] void Break() {
    cursor_ = line_.size();
    PlaceCursor();
    WriteTextUnfitted("*Break*");
    throw RunEnded{kBreakExitStatus};
  }

  void SetInsert(bool on) {
    insert_ = on;
    SetCursorShape(on ? platform::CursorShape::kHalfBlock : platform::CursorShape::kUnderline);
  }

  std::size_t StretchOf(std::size_t index) const {
    return (static_cast<std::size_t>(start_column_ - 1) + index) / kColumns;
  }

  // The cell of the character at `index`.
  Place CellOf(std::size_t index) const {
    const std::size_t offset = static_cast<std::size_t>(start_column_ - 1) + index;
    return {rows_[offset / kColumns], static_cast<int>(offset % kColumns) + 1};
  }

  // Where the cursor stands for `index`: the end of a line that fills its
  // last row exactly is past the last column, as after written text, so
  // that nothing scrolls before a character needs the next row.
  Place CursorPlaceOf(std::size_t index) const {
    if (index > 0 && index == line_.size() && CellOf(index - 1).column == kColumns) {
      return {CellOf(index - 1).row, kPastLastColumn};
    }
    return CellOf(index);
  }

  // Gives the line one more row below its last, scrolling rows 1-24 when it
  // already reaches the bottom of the scrolling area (or stands on row 25,
  // which never scrolls and continues on row 24).
  void AddRow() {
    const int last = rows_.back();
    if (last < kScrollBottom) {
      rows_.push_back(last + 1);
      return;
    }
    MoveCursor(kScrollBottom, 1);
    WriteLineEnd();
    for (int& row : rows_) {
      if (row <= kScrollBottom) --row;
    }
    rows_.push_back(kScrollBottom);
  }

  // Echoes the line from `from` on, blanks the cells that a shorter line no
  // longer uses, and puts the cursor back in place.
  void Show(std::size_t from, std::size_t old_size) {
    const std::uint8_t attribute = CurrentAttribute();
    for (std::size_t i = from; i < std::max(line_.size(), old_size); ++i) {
      const Place cell = CellOf(i);
      const char c = i < line_.size() ? line_[i] : ' ';
      PutCell(cell.row, cell.column, static_cast<std::uint8_t>(c), attribute);
    }
    PlaceCursor();
  }

  void PlaceCursor() {
    const Place place = CursorPlaceOf(cursor_);
    if (place.column != kPastLastColumn) {
      MoveCursor(static_cast<std::int16_t>(place.row), static_cast<std::int16_t>(place.column));
      return;
    }
    // The cursor reaches the state past the last column only by writing into
    // column 80: write the character that is there once more.
    MoveCursor(static_cast<std::int16_t>(place.row), kColumns);
    WriteTextUnfitted(std::string_view(&line_[cursor_ - 1], 1));
  }

  std::string line_;
  std::size_t cursor_ = 0;  // index into line_, 0 to its length
  bool insert_ = false;
  int start_column_ = 1;
  std::vector<int> rows_;
};

}  // namespace

std::optional<std::string> ParseLineAnswer(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    for (std::size_t j = close + 1; j < line.size(); ++j) {
      if (!IsBlankOrTab(line[j])) return std::nullopt;
    }
    return std::string(line.substr(i + 1, close - i - 1));
  }
  if (line.find(',', i) != std::string_view::npos) return std::nullopt;
  std::size_t end = line.size();
  while (end > i && line[end - 1] == ' ') --end;
  return std::string(line.substr(i, end - i));
}

std::string ReadLine(std::string_view prompt) {
  for (;;) {
    WriteTextUnfitted(prompt);
    const std::string line = LineEditor().Type();
    if (std::optional<std::string> answer = ParseLineAnswer(line)) return *std::move(answer);
    WriteLineEnd();
    WriteText("Redo from start", Ending::kLineEnd);
  }
}

}  // namespace Console
