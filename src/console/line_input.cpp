// SPDX-License-Identifier: MIT
// Line input: the editor that runs while a line is typed, and the reading of
// the typed line for one value.
#include "console/line_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/pc_keys.h"

namespace Console {

namespace {

constexpr int kColumns = platform::kScreenColumns;
constexpr int kPastLastColumn = kColumns + 1;
constexpr int kScrollBottom = 24;
constexpr std::size_t kTabEvery = 8;
constexpr int kBreakExitStatus = 130;

struct KeyEditEntry {
  platform::PcKey key;
  LineEdit edit;
};

constexpr platform::PcKey Ext(std::uint8_t scan) {
  return platform::ExtendedKey(scan);
}
constexpr platform::PcKey Chr(std::uint8_t code) {
  return platform::CharacterKey(code);
}
constexpr platform::PcKey CtrlKey(char c) {
  return platform::CharacterKey(platform::character::Ctrl(c));
}

namespace scan = platform::scan;

// The keys the line editor acts on, extended and ordinary.
constexpr auto kKeyEdits = std::to_array<KeyEditEntry>({
    {platform::kCtrlBreakKey, LineEdit::kBreak},
    {CtrlKey('C'), LineEdit::kBreak},
    {Chr(platform::character::kEnter), LineEdit::kFinish},
    {Chr(platform::character::kBackspace), LineEdit::kBackspace},
    {Ext(scan::kDel), LineEdit::kDelete},
    {Ext(scan::kLeft), LineEdit::kLeft},
    {CtrlKey(']'), LineEdit::kLeft},
    {Ext(scan::kRight), LineEdit::kRight},
    {CtrlKey('\\'), LineEdit::kRight},
    {Ext(scan::kHome), LineEdit::kHome},
    {CtrlKey('K'), LineEdit::kHome},
    {Ext(scan::kEnd), LineEdit::kEnd},
    {CtrlKey('N'), LineEdit::kEnd},
    {Ext(scan::kCtrlLeft), LineEdit::kWordLeft},
    {CtrlKey('B'), LineEdit::kWordLeft},
    {Ext(scan::kCtrlRight), LineEdit::kWordRight},
    {CtrlKey('F'), LineEdit::kWordRight},
    {Ext(scan::kCtrlEnd), LineEdit::kDeleteToEnd},
    {CtrlKey('E'), LineEdit::kDeleteToEnd},
    {CtrlKey('U'), LineEdit::kDeleteLine},
    {Chr(platform::character::kEscape), LineEdit::kDeleteLine},
    {Chr(platform::character::kTab), LineEdit::kTab},
    {Ext(scan::kIns), LineEdit::kToggleInsert},
    {CtrlKey('R'), LineEdit::kToggleInsert},
    {CtrlKey('J'), LineEdit::kInsertOff},
    {Ext(scan::kF1), LineEdit::kNothing},
    {Ext(scan::kF2), LineEdit::kNothing},
    {Ext(scan::kF3), LineEdit::kNothing},
    {Ext(scan::kF4), LineEdit::kNothing},
    {Ext(scan::kF5), LineEdit::kNothing},
    {Ext(scan::kF6), LineEdit::kNothing},
    {Ext(scan::kF7), LineEdit::kNothing},
    {Ext(scan::kF8), LineEdit::kNothing},
    {Ext(scan::kF9), LineEdit::kNothing},
    {Ext(scan::kF10), LineEdit::kNothing},
    {Ext(scan::kF11), LineEdit::kNothing},
    {Ext(scan::kF12), LineEdit::kNothing},
    // Ctrl-T would toggle a function-key legend; this console has none.
    {CtrlKey('T'), LineEdit::kNothing},
    // Control characters that would otherwise show as glyphs.
    {CtrlKey('G'), LineEdit::kBeep},
    {CtrlKey('L'), LineEdit::kBeep},
    {CtrlKey('^'), LineEdit::kBeep},
    {CtrlKey('_'), LineEdit::kBeep},
});

constexpr bool EachKeyOnce() {
  for (std::size_t i = 0; i < kKeyEdits.size(); ++i) {
    for (std::size_t j = i + 1; j < kKeyEdits.size(); ++j) {
      if (kKeyEdits[i].key == kKeyEdits[j].key) return false;
    }
  }
  return true;
}
static_assert(EachKeyOnce());

LineEdit EditOf(platform::PcKey key) {
  if (key.glyph) return LineEdit::kEnterCharacter;
  if (const std::optional<LineEdit> edit = KeyEdit(key)) return *edit;
  return key.character == 0 ? LineEdit::kBeep : LineEdit::kEnterCharacter;
}

// The edits that switch insert mode off before they act.
bool EndsInsertMode(LineEdit edit) {
  switch (edit) {
    case LineEdit::kFinish:
    case LineEdit::kLeft:
    case LineEdit::kRight:
    case LineEdit::kHome:
    case LineEdit::kEnd:
    case LineEdit::kWordLeft:
    case LineEdit::kWordRight:
    case LineEdit::kDeleteToEnd:
    case LineEdit::kDeleteLine:
    case LineEdit::kInsertOff:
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
      const LineEdit edit = EditOf(key);
      if (EndsInsertMode(edit)) SetInsert(false);
      if (edit == LineEdit::kFinish) break;
      if (edit == LineEdit::kBreak) Break();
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

  void Apply(LineEdit edit, std::uint8_t character) {
    const std::size_t old_size = line_.size();
    switch (edit) {
      case LineEdit::kEnterCharacter:
        Put(static_cast<char>(character));
        break;
      case LineEdit::kBackspace:
        EraseBeforeCursor();
        Show(cursor_, old_size);
        break;
      case LineEdit::kDelete:
        if (cursor_ < line_.size()) line_.erase(cursor_, 1);
        Show(cursor_, old_size);
        break;
      case LineEdit::kLeft:
        if (cursor_ > 0) --cursor_;
        PlaceCursor();
        break;
      case LineEdit::kRight:
        MoveRight();
        break;
      case LineEdit::kHome:
        cursor_ = 0;
        PlaceCursor();
        break;
      case LineEdit::kEnd:
        cursor_ = line_.size();
        PlaceCursor();
        break;
      case LineEdit::kWordLeft:
        MoveWordLeft();
        PlaceCursor();
        break;
      case LineEdit::kWordRight:
        MoveWordRight();
        PlaceCursor();
        break;
      case LineEdit::kDeleteToEnd:
        line_.erase(cursor_);
        Show(cursor_, old_size);
        break;
      case LineEdit::kDeleteLine:
        line_.clear();
        cursor_ = 0;
        Show(0, old_size);
        break;
      case LineEdit::kTab:
        PutTab();
        break;
      case LineEdit::kToggleInsert:
        SetInsert(!insert_);
        break;
      case LineEdit::kBeep:
        Beep();
        break;
      case LineEdit::kFinish:
      case LineEdit::kBreak:
      case LineEdit::kInsertOff:
      case LineEdit::kNothing:
        break;
    }
  }

  // Backspace: the character before the cursor, or at the start of the line
  // the one under it.
  void EraseBeforeCursor() {
    if (cursor_ > 0) {
      --cursor_;
      line_.erase(cursor_, 1);
    } else if (!line_.empty()) {
      line_.erase(0, 1);
    }
  }

  // Past the end of the line Right enters a blank.
  void MoveRight() {
    if (cursor_ < line_.size()) {
      ++cursor_;
      PlaceCursor();
    } else {
      Put(' ');
    }
  }

  void MoveWordLeft() {
    while (cursor_ > 0 && !IsWordCharacter(line_[cursor_ - 1])) --cursor_;
    while (cursor_ > 0 && IsWordCharacter(line_[cursor_ - 1])) --cursor_;
  }

  // With no word after the cursor it stops at the end of the line.
  void MoveWordRight() {
    while (cursor_ < line_.size() && IsWordCharacter(line_[cursor_])) ++cursor_;
    while (cursor_ < line_.size() && !IsWordCharacter(line_[cursor_])) ++cursor_;
  }

  // Blanks up to the next tab stop, as far as the line has room.
  void PutTab() {
    for (std::size_t blanks = kTabEvery - cursor_ % kTabEvery; blanks > 0; --blanks) {
      if (!Put(' ')) break;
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
    // column 80: write a blank there, and the character again over it (which
    // may be a control code's glyph, that written text would act on).
    MoveCursor(static_cast<std::int16_t>(place.row), kColumns);
    WriteTextUnfitted(" ");
    PutCell(place.row, kColumns, static_cast<std::uint8_t>(line_[cursor_ - 1]), CurrentAttribute());
  }

  std::string line_;
  std::size_t cursor_ = 0;  // index into line_, 0 to its length
  bool insert_ = false;
  int start_column_ = 1;
  std::vector<int> rows_;
};

}  // namespace

std::optional<LineEdit> KeyEdit(platform::PcKey key) {
  if (key.glyph) return std::nullopt;
  const platform::PcKey known = key.character != 0 ? Chr(key.character) : key;
  const auto* entry = std::find_if(kKeyEdits.begin(), kKeyEdits.end(),
                                   [known](const KeyEditEntry& e) { return e.key == known; });
  if (entry == kKeyEdits.end()) return std::nullopt;
  return entry->edit;
}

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
