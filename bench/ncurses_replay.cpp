// SPDX-License-Identifier: MIT
// The benchmark's ncurses peer: draws a recorded sequence of screens, the
// first at start and each next one when a key comes, with one refresh() a
// frame, so that ncurses' own screen optimisation is measured on exactly
// the screens the program drew.
//
//   ncurses_replay FRAMES [--end-after-last]
//
// With --end-after-last it ends once the last frame is drawn (the run it
// replays ended there); otherwise it waits for keys until it is signalled.
#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "frame_file.h"

namespace {

class Replay {
 public:
  explicit Replay(int fd) : fd_(fd) {}

  bool Read(long index, bench::Frame& frame) const {
    const auto size = static_cast<long>(sizeof(bench::Frame));
    return pread(fd_, &frame, sizeof frame, static_cast<off_t>(index * size)) == size;
  }

  void Draw(const bench::Frame& frame) {
    std::array<cchar_t, bench::kColumns> line{};
    for (int row = 1; row <= bench::kRows; ++row) {
      for (int column = 1; column <= bench::kColumns; ++column) {
        const bench::FrameCell& cell = frame.At(row, column);
        const wchar_t text[2] = {cell.character == 0 ? L' ' : static_cast<wchar_t>(cell.character),
                                 L'\0'};
        setcchar(&line[static_cast<std::size_t>(column - 1)], text, Looks(cell.looks),
                 Pair(cell.foreground, cell.background), nullptr);
      }
      mvadd_wchnstr(row - 1, 0, line.data(), bench::kColumns);
    }
    curs_set(frame.cursor_visible != 0 ? 1 : 0);
    move(frame.cursor_row - 1, frame.cursor_column - 1);
    refresh();
  }

 private:
  static attr_t Looks(std::int32_t looks) {
    attr_t attributes = A_NORMAL;
    if ((looks & bench::kBold) != 0) attributes |= A_BOLD;
    if ((looks & bench::kUnderline) != 0) attributes |= A_UNDERLINE;
    if ((looks & bench::kBlink) != 0) attributes |= A_BLINK;
    if ((looks & bench::kReverse) != 0) attributes |= A_REVERSE;
    return attributes;
  }

  // An RGB colour as the nearest of the 256-colour cube.
  static short Color(std::int32_t color) {
    if (color == bench::kDefaultColor) return -1;
    if ((color & bench::kRgbColor) == 0) return static_cast<short>(color);
    const auto level = [color](int shift) { return (((color >> shift) & 0xFF) * 5 + 127) / 255; };
    return static_cast<short>(16 + 36 * level(16) + 6 * level(8) + level(0));
  }

  // The colour pair of a foreground and background, made on first use.
  short Pair(std::int32_t foreground, std::int32_t background) {
    const auto key = std::pair{foreground, background};
    const auto found = pairs_.find(key);
    if (found != pairs_.end()) return found->second;
    const auto pair = static_cast<short>(pairs_.size() + 1);
    init_pair(pair, Color(foreground), Color(background));
    pairs_.emplace(key, pair);
    return pair;
  }

  int fd_;
  std::map<std::pair<std::int32_t, std::int32_t>, short> pairs_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ncurses_replay FRAMES [--end-after-last]\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", curses_version());
    return 0;
  }
  const bool end_after_last = argc > 2 && std::strcmp(argv[2], "--end-after-last") == 0;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  start_color();
  use_default_colors();

  Replay replay(fd);
  bench::Frame frame;
  for (long index = 0; replay.Read(index, frame); ++index) {
    if (index > 0 && getch() == ERR) break;
    replay.Draw(frame);
  }
  if (!end_after_last) {
    while (getch() != ERR) {
    }
  }
  endwin();
  close(fd);
  return 0;
}
