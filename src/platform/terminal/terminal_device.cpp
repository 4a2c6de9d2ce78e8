// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_device.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/terminal/console_font.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_sequences.h"
#include "platform/terminal/terminfo.h"

namespace platform::terminal {

namespace {

constexpr int kInFd = STDIN_FILENO;
constexpr int kOutFd = STDOUT_FILENO;
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kFontMapRoom = 2048;

// The console font's map: each code point the console shows, with the font
// position that shows it. Most maps hold some hundreds of pairs; a larger
// one is read again into room for all of them.
std::vector<FontMapPair> ConsoleFontMap(int fd) {
  std::vector<unipair> pairs(kFontMapRoom);
  for (int attempt = 0; attempt < 2; ++attempt) {
    unimapdesc map{};
    map.entry_ct = static_cast<unsigned short>(pairs.size());
    map.entries = pairs.data();
    if (ioctl(fd, GIO_UNIMAP, &map) == 0) {
      std::vector<FontMapPair> font_map;
      font_map.reserve(std::min<std::size_t>(map.entry_ct, pairs.size()));
      for (std::size_t i = 0; i < map.entry_ct && i < pairs.size(); ++i) {
        font_map.push_back({pairs[i].unicode, pairs[i].fontpos});
      }
      return font_map;
    }
    // Too small, the kernel says how many pairs there are.
    if (errno != ENOMEM || map.entry_ct <= pairs.size()) break;
    pairs.resize(map.entry_ct);
  }
  return {};
}

// Whether the console takes UTF-8, whatever the locale: its keyboard mode
// follows its display's (unicode_start and unicode_stop set both, and the
// kernel starts both from one default).
bool ConsoleTakesUtf8(int fd) {
  int mode = 0;
  return ioctl(fd, KDGKBMODE, &mode) == 0 && mode == K_UNICODE;
}

std::int64_t MonotonicMs() {
  return MonotonicNs() / kNsPerMs;
}

}  // namespace

TerminalEnvironment TerminalEnvironment::FromProcess() {
  TerminalEnvironment environment;
  environment.term = std::getenv("TERM");
  environment.colorterm = std::getenv("COLORTERM");
  environment.no_color = std::getenv("NO_COLOR");
  environment.tmux = std::getenv("TMUX");
  environment.sty = std::getenv("STY");
  environment.mlterm = std::getenv("MLTERM");
  environment.ssh_session =
      std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr;
  return environment;
}

TerminalDevice::OpenResult TerminalDevice::Open(const TerminalEnvironment& environment,
                                                std::unique_ptr<Speaker> speaker,
                                                LockKeyReader::SourceMaker x11_indicators) {
  if (auto why = WhyNotATerminal(isatty(kInFd) == 1, isatty(kOutFd) == 1, environment.term)) {
    return {nullptr, *why};
  }
  TerminalSession::Started started = TerminalSession::Start(kInFd, kOutFd);
  if (!started.session) return {nullptr, "quorlane: " + started.failure};
  std::optional<TerminalSession>& session = started.session;

  const TerminalNames names{.term = environment.term,
                            .colorterm = environment.colorterm,
                            .no_color = environment.no_color,
                            .tmux = environment.tmux,
                            .sty = environment.sty,
                            .mlterm = environment.mlterm};
  const std::optional<TerminfoFacts> entry = ReadTerminfo(environment.term);
  TerminalCapabilities capabilities = ChooseCapabilities(names, entry ? &*entry : nullptr);
  const bool linux_console = capabilities.family == TerminalFamily::kLinuxConsole;
  capabilities.codeset = environment.codeset;
  // The console in UTF-8 mode ignores the line-drawing set, so it is sent
  // UTF-8 in any locale; the font's own order is reached through UTF-8 only.
  if (linux_console && ConsoleTakesUtf8(kInFd)) capabilities.codeset = "UTF-8";
  const bool utf8 = IsUtf8Codeset(capabilities.codeset);
  session->SetUtf8Output(utf8);
  if (linux_console && utf8) {
    capabilities.linux_font_map = GlyphsMappedInPlace(ConsoleFontMap(kInFd));
    capabilities.linux_cp437_font = InCp437Order(capabilities.linux_font_map);
  }

  KeyDecoder::Options key_options;
  key_options.linux_console = linux_console;
  // Typed bytes are read in the character set output is written in (the
  // console in UTF-8 mode types UTF-8 in any locale).
  if (!utf8) key_options.high_bytes = TypedHighBytes(environment.codeset);
  std::unique_ptr<TerminalDevice> device(new TerminalDevice(
      std::move(*session), std::move(capabilities), key_options,
      speaker ? std::move(speaker) : std::make_unique<SilentSpeaker>(), std::move(x11_indicators)));
  // Each mode with its way back; they are undone in the reverse order.
  // The renderer may leave the line-drawing set in G0; ASCII goes back last,
  // onto the screen the shell comes back to.
  std::vector<TerminalSession::Mode>& modes = device->start_modes_;
  if (!utf8) modes.push_back({"", kSelectAscii});
  const auto mode = [&modes](std::string_view enter, std::string_view leave) {
    modes.push_back({enter, leave});
  };
  mode(ttyc::kSmcup, ttyc::kRmcup);
  mode("", ttyc::kSgr0);
  mode(ttyc::kRmam, ttyc::kSmam);
  // The cursor's shape is given back only once a frame has set it (WriteFrame).
  mode(ttyc::kCivis, ttyc::kCnorm);
  if (!linux_console) mode(ttyc::kMetaSendsEscape, ttyc::kMetaSendsEscapeRestore);
  mode(ttyc::kEnbp, ttyc::kDsbp);
  // A frame cut short by a signal leaves no synchronized update open.
  mode("", ttyc::kSyncEnd);
  device->ssh_session_ = environment.ssh_session;
  // Ask whether the terminal speaks the kitty keyboard protocol, and its
  // cursor's style; the answers (if any) come before the device attributes
  // and are handled with the keys.
  if (!linux_console) {
    std::string questions(ttyc::kKittyQuery);
    if (AsksCursorStyle(device->family_)) questions += ttyc::kCursorStyleQuery;
    device->start_query_ = questions + std::string(ttyc::kDa);
  }
  return {std::move(device), {}};
}

TerminalDevice::TerminalDevice(TerminalSession session, TerminalCapabilities capabilities,
                               KeyDecoder::Options key_options, std::unique_ptr<Speaker> speaker,
                               LockKeyReader::SourceMaker x11_indicators)
    : session_(std::move(session)),
      family_(capabilities.family),
      renderer_(std::move(capabilities)),
      decoder_(key_options),
      lock_keys_(kInFd, std::move(x11_indicators)),
      speaker_(std::move(speaker)) {
  UpdateSize();
}

TerminalDevice::~TerminalDevice() {
  Close();
}

namespace {

// The console changes a tone right after a tick begins, so the change is
// made for that tick's start, however late the call comes.
std::int64_t CurrentTickStartNs(const TickClock& ticks) {
  return ticks.TickStartNs(ticks.Ticks());
}

}  // namespace

void TerminalDevice::Close(Ending ending) {
  if (closed_) return;
  closed_ = true;
  speaker_->ToneOff(CurrentTickStartNs(ticks_));
  // Before the session ends: its last words silence the speaker.
  if (ending == Ending::kAfterTheSound) speaker_->WaitUntilHeard(MonotonicNs() + kMostSoundWaitNs);
  session_.End();
}

void TerminalDevice::Present(const TextScreen& screen) {
  shown_ = screen;
  // A resize while the program was busy is seen at its next frame.
  if (session_.EventsPending()) TakeSessionEvents();
  WriteFrame(screen);
}

void TerminalDevice::WriteFrame(const TextScreen& screen) {
  const std::string frame = renderer_.Frame(screen);
  // The undos go in before the frame that needs them: the style the user
  // had where the terminal told it, else the terminal's default.
  if (!cursor_shape_reset_pushed_ && renderer_.CursorShapeSent()) {
    cursor_shape_reset_pushed_ = true;
    session_.PushMode("", UsesDecscusr(family_) ? ttyc::Ss(users_cursor_style_.value_or(0))
                                                : ttyc::LinuxCursor(0));
  }
  if (!cursor_color_reset_pushed_ && renderer_.CursorColorSent()) {
    cursor_color_reset_pushed_ = true;
    session_.PushMode("", ttyc::kCr);
  }
  Write(frame);
}

std::optional<PcKey> TerminalDevice::TakeKey() {
  if (keys_.empty()) Pump(MonotonicNs(), -1);
  if (keys_.empty()) return std::nullopt;
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalDevice::WaitForKey(WakeOn wake) {
  int minute_fd = -1;
  std::optional<std::int64_t> deadline_ns;
  if (wake == WakeOn::kKeyOrMinuteChange) {
    minute_fd = minute_timer_.Arm();
    if (minute_fd < 0) {
      const std::int64_t now = RealtimeNs();
      deadline_ns = MonotonicNs() + (NextShownMinuteChangeNs(now) - now);
    }
  }
  while (keys_.empty()) {
    if (Pump(deadline_ns, minute_fd)) return;
    if (deadline_ns && MonotonicNs() >= *deadline_ns) return;
  }
}

void TerminalDevice::ProbeLockKeys() {
  if (lock_keys_probed_) return;
  lock_keys_probed_ = true;
  lock_keys_.ProbeSystemSources(ssh_session_);
}

std::uint8_t TerminalDevice::KeyboardStatus() {
  ProbeLockKeys();
  return lock_keys_.StatusByte();
}

ClockReading TerminalDevice::TimeOfDay() {
  return TimeOfDayAt(RealtimeNs());
}

std::uint8_t TerminalDevice::TickCounterLow() {
  return static_cast<std::uint8_t>(ticks_.Ticks() & 0xFF);
}

void TerminalDevice::WaitForTickChange(std::uint8_t seen) {
  while (TickCounterLow() == seen) Pump(ticks_.TickStartNs(ticks_.Ticks() + 1), -1);
}

void TerminalDevice::ToneOn(int frequency_hz) {
  speaker_->ToneOn(frequency_hz, CurrentTickStartNs(ticks_));
}

void TerminalDevice::ToneOff() {
  speaker_->ToneOff(CurrentTickStartNs(ticks_));
}

void TerminalDevice::Beep() {
  Write("\a");
}

bool TerminalDevice::Pump(std::optional<std::int64_t> deadline_ns, int minute_fd) {
  if (closed_) TerminalGone();
  std::optional<std::int64_t> wake_ns = deadline_ns;
  if (const auto decoder_deadline_ms = decoder_.PendingDeadline()) {
    const std::int64_t decoder_ns = *decoder_deadline_ms * kNsPerMs;
    if (!wake_ns || decoder_ns < *wake_ns) wake_ns = decoder_ns;
  }
  timespec timeout{};
  timespec* timeout_pointer = nullptr;
  if (wake_ns) {
    const std::int64_t left_ns = std::max<std::int64_t>(*wake_ns - MonotonicNs(), 0);
    timeout.tv_sec = static_cast<time_t>(left_ns / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left_ns % 1'000'000'000);
    timeout_pointer = &timeout;
  }

  std::array<pollfd, 3> fds{};
  fds[0] = {kInFd, POLLIN, 0};
  fds[1] = {session_.EventFd(), POLLIN, 0};
  fds[2] = {minute_fd, POLLIN, 0};  // a negative fd is skipped by poll
  const int ready = ppoll(fds.data(), fds.size(), timeout_pointer, nullptr);
  if (ready < 0 && errno != EINTR) TerminalGone();

  if (ready > 0 && (fds[1].revents & POLLIN) != 0) session_.DrainWakeups();
  HandleSessionEvents();
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
    ReadTerminal();
  }
  if (decoder_.PendingDeadline() && *decoder_.PendingDeadline() <= MonotonicMs()) {
    std::vector<InputEvent> events;
    decoder_.Timeout(MonotonicMs(), events);
    HandleInput(events);
  }
  if (ready > 0 && (fds[2].revents & POLLIN) != 0) {
    minute_timer_.Acknowledge();
    return true;
  }
  return false;
}

void TerminalDevice::ReadTerminal() {
  std::array<char, kReadChunk> buffer{};
  const ssize_t got = read(kInFd, buffer.data(), buffer.size());
  if (got == 0) TerminalGone();
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    TerminalGone();
  }
  std::vector<InputEvent> events;
  decoder_.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), MonotonicMs(),
                events);
  HandleInput(events);
}

void TerminalDevice::HandleInput(const std::vector<InputEvent>& events) {
  for (const InputEvent& event : events) {
    if (event.locks) lock_keys_.SetFromKeys(event.locks->caps_lock, event.locks->num_lock);
    switch (event.kind) {
      case InputEvent::Kind::kKey:
        if (keys_.size() < kMaxQueuedKeys) keys_.push_back(event.key);
        break;
      case InputEvent::Kind::kKittyFlagsReply:
        if (!kitty_pushed_) {
          kitty_pushed_ = true;
          // Every key as an escape code with its text, so that each one
          // carries the lock states; popped again on the way out.
          session_.PushMode(ttyc::kKittyPush, ttyc::kKittyPop);
          lock_keys_.UseKittyKeys();
        }
        break;
      case InputEvent::Kind::kCursorStyleReply:
        users_cursor_style_ = event.cursor_style;
        break;
      case InputEvent::Kind::kLocksOnly:
      case InputEvent::Kind::kDeviceAttributesReply:
        break;
    }
  }
}

void TerminalDevice::HandleSessionEvents() {
  if (TakeSessionEvents() && shown_) WriteFrame(*shown_);
}

bool TerminalDevice::TakeSessionEvents() {
  const SessionEvents events = session_.TakeEvents();
  if (!events.resized && !events.resumed) return false;
  if (events.resized) resized_ = true;
  UpdateSize();
  // Signals coalesce: a shrink and a grow back to the same size come as
  // one, and the terminal may have cleared or reflowed the screen between.
  if (events.resized) renderer_.Repaint();
  if (events.resumed) renderer_.Invalidate();
  return true;
}

void TerminalDevice::UpdateSize() {
  winsize size{};
  const bool known = ioctl(kOutFd, TIOCGWINSZ, &size) == 0;
  // Until the first resize, 0 means the terminal does not know its size (a
  // serial line, say); after one the window has really shrunk to nothing.
  if (!known || (!resized_ && (size.ws_col == 0 || size.ws_row == 0))) {
    renderer_.SetSize({kScreenColumns, kScreenRows});
    return;
  }
  renderer_.SetSize({size.ws_col, size.ws_row});
}

void TerminalDevice::Write(const std::string& bytes) {
  if (bytes.empty() || closed_) return;
  if (!start_modes_.empty() || !start_query_.empty()) {
    // The modes are entered, and the terminal asked, with the first output
    // and in the same write(): a terminal shows nothing of the program
    // until then, and a signal before it has no mode to undo.
    std::string first = session_.PushModes(start_modes_);
    start_modes_.clear();
    const bool asked = !start_query_.empty();
    first += start_query_;
    start_query_.clear();
    WriteNow(first + bytes);
    if (asked) decoder_.ExpectReplies(MonotonicMs());
    session_.CompleteStart();
    ProbeLockKeys();
    return;
  }
  WriteNow(bytes);
}

void TerminalDevice::WriteNow(const std::string& bytes) {
  // No signal is held off here: a write may wait for as long as the
  // terminal does not read, and the session's handlers cope with a frame
  // cut short. One cut by a stop is repainted whole on the resume.
  if (session_.Write(bytes) == TerminalSession::Written::kGone) TerminalGone();
}

void TerminalDevice::TerminalGone() {
  Close();
  throw DeviceGone{1};
}

}  // namespace platform::terminal
