// SPDX-License-Identifier: MIT
// The benchmark's floor: the program's own recorded output, written back
// with nothing else done. Its first frame goes out at start in one write(),
// the rest of the start-up's output in a second, and each key's recorded
// bytes in one write() when the key arrives; the terminal is in raw mode,
// as the program has it, so that keys come one read() at a time. Static,
// and it calls libc alone, so that it costs what writing the same bytes
// costs on this machine and no more.
//
//   floor RECORDING [--end-after-last]
//
// RECORDING is the bench's recording file (recording_file.h). With
// --end-after-last it ends once the last record is written (the run it
// replays ended there); otherwise it reads keys until the terminal closes
// or it is signalled.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "recording_file.h"

namespace {

// The recordings of the bench's scripts are some tens of kilobytes.
constexpr std::size_t kMaxRecording = std::size_t{4} << 20;
char recording[kMaxRecording];

termios saved_settings;
bool settings_saved = false;

void Restore() {
  if (settings_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

extern "C" void EndOnSignal(int /*signal*/) {
  Restore();
  _exit(0);
}

bool WriteAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The file whole; its size, or -1.
long ReadRecording(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t size = 0;
  for (;;) {
    const ssize_t got = read(fd, recording + size, kMaxRecording - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  close(fd);
  return size == kMaxRecording ? -1 : static_cast<long>(size);
}

// The record at `at` of a recording `size` long: its bytes and their
// count; false at the end or in a record cut short.
bool Record(std::size_t size, std::size_t& at, const char*& bytes, std::size_t& length) {
  bench::RecordLength stored = 0;
  if (size - at < sizeof stored) return false;
  memcpy(&stored, recording + at, sizeof stored);
  at += sizeof stored;
  if (stored > size - at) return false;
  bytes = recording + at;
  length = stored;
  at += stored;
  return true;
}

void Fail(const char* message) {
  const std::size_t length = strlen(message);
  if (write(STDERR_FILENO, message, length) < 0) _exit(1);
  Restore();
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Fail("usage: floor RECORDING [--end-after-last]\n");
  const bool end_after_last = argc > 2 && strcmp(argv[2], "--end-after-last") == 0;
  const long size = ReadRecording(argv[1]);
  if (size < 0) Fail("floor: the recording cannot be read\n");
  const auto total = static_cast<std::size_t>(size);

  struct sigaction end {};
  end.sa_handler = EndOnSignal;
  sigaction(SIGTERM, &end, nullptr);
  sigaction(SIGHUP, &end, nullptr);
  if (tcgetattr(STDIN_FILENO, &saved_settings) == 0) {
    settings_saved = true;
    termios raw = saved_settings;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  std::size_t at = 0;
  const char* bytes = nullptr;
  std::size_t length = 0;
  // The first frame, then the rest of the start-up.
  for (int start = 0; start < 2; ++start) {
    if (!Record(total, at, bytes, length)) Fail("floor: the recording has no start-up\n");
    if (length > 0 && !WriteAll(bytes, length)) Fail("floor: the terminal took no output\n");
  }
  char key[4096];
  bool more = Record(total, at, bytes, length);
  for (;;) {
    if (!more && end_after_last) break;
    const ssize_t got = read(STDIN_FILENO, key, sizeof key);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!more) continue;
    if (length > 0 && !WriteAll(bytes, length)) break;
    more = Record(total, at, bytes, length);
  }
  Restore();
  return 0;
}
