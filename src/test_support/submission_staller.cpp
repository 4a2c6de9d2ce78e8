// SPDX-License-Identifier: MIT
#include "test_support/submission_staller.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <utility>
#include <vector>

namespace test_support {

namespace {

constexpr std::uint16_t kPrintJob = 0x0002;
constexpr std::uint16_t kCreateJob = 0x0005;
// An IPP message starts with its version (2 bytes) and operation (2 bytes).
constexpr std::size_t kIppHeadBytes = 4;

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

bool WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The value of an HTTP header field in `head`, or "".
std::string Field(const std::string& head, const std::string& name) {
  const std::string lower = Lower(head);
  const std::size_t at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  const std::size_t value = at + 3 + name.size();
  std::string text = lower.substr(value, lower.find("\r\n", value) - value);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

}  // namespace

// One client's connection and the one to the spooler it is passed on to,
// with what is known of the request the client is sending.
struct SubmissionStaller::Link {
  enum class State : std::uint8_t {
    kHead,         // reading a request's header
    kBodyStart,    // holding the body until its operation shows
    kBody,         // passing on the rest of a body of known length
    kPassThrough,  // a chunked body: everything from now on is passed on
    kStalled,      // a submission: nothing passes, either way
  };

  int client = -1;
  int spooler = -1;
  State state = State::kHead;
  bool chunked = false;
  std::size_t body_left = 0;
  std::string held;  // from the client, not yet passed on

  // Takes what the client sent; false when the spooler cannot be written.
  // Sets `stalled` when a submission shows.
  bool FromClient(const char* data, std::size_t length, bool& stalled) {
    held.append(data, length);
    for (;;) {
      Next next = Next::kGoOn;
      switch (state) {
        case State::kHead:
          next = TakeHead();
          break;
        case State::kBodyStart:
          next = TakeBodyStart(stalled);
          break;
        case State::kBody:
          next = TakeBody();
          break;
        case State::kPassThrough:
          return Pass(held.size());
        case State::kStalled:
          held.clear();
          return true;
      }
      if (next != Next::kGoOn) return next == Next::kNeedMore;
    }
  }

  // What comes after a step of FromClient.
  enum class Next : std::uint8_t { kGoOn, kNeedMore, kSpoolerGone };

  Next TakeHead() {
    const std::size_t end = held.find("\r\n\r\n");
    if (end == std::string::npos) return Next::kNeedMore;
    const std::string head = held.substr(0, end + 4);
    chunked = Field(head, "transfer-encoding").find("chunked") != std::string::npos;
    const std::string length_field = Field(head, "content-length");
    body_left = length_field.empty() ? 0 : std::stoul(length_field);
    // The header goes on at once: the client may wait for "100 Continue"
    // before it sends the body.
    if (!Pass(end + 4)) return Next::kSpoolerGone;
    state = chunked || body_left > 0 ? State::kBodyStart : State::kHead;
    return Next::kGoOn;
  }

  Next TakeBodyStart(bool& stalled) {
    // In a chunked body the data starts after the first chunk's size line.
    std::size_t data_start = 0;
    if (chunked) {
      const std::size_t line_end = held.find("\r\n");
      if (line_end == std::string::npos) return Next::kNeedMore;
      data_start = line_end + 2;
    }
    if (held.size() < data_start + kIppHeadBytes) return Next::kNeedMore;
    const auto byte = [this, data_start](std::size_t i) {
      return static_cast<unsigned char>(held[data_start + i]);
    };
    const auto operation = static_cast<std::uint16_t>((byte(2) << 8) | byte(3));
    if (operation == kCreateJob || operation == kPrintJob) {
      state = State::kStalled;
      held.clear();
      stalled = true;
      return Next::kNeedMore;
    }
    state = chunked ? State::kPassThrough : State::kBody;
    return Next::kGoOn;
  }

  Next TakeBody() {
    const std::size_t part = std::min(body_left, held.size());
    if (!Pass(part)) return Next::kSpoolerGone;
    body_left -= part;
    if (body_left > 0) return Next::kNeedMore;
    state = State::kHead;
    return Next::kGoOn;
  }

  bool Pass(std::size_t count) {
    const bool written = WriteAll(spooler, held.data(), count);
    held.erase(0, count);
    return written;
  }
};

SubmissionStaller::SubmissionStaller(std::string spooler_socket)
    : spooler_socket_(std::move(spooler_socket)) {
  if (pipe2(stop_, O_CLOEXEC) != 0) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  unlink(socket_.c_str());
  const sockaddr_un address = AddressOf(socket_);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    return;
  }
  listen_fd_ = fd;
  if (const char* old = getenv("CUPS_SERVER")) old_server_ = old;
  setenv("CUPS_SERVER", socket_.c_str(), 1);
  thread_ = std::thread([this] { Serve(); });
}

SubmissionStaller::~SubmissionStaller() {
  if (thread_.joinable()) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = write(stop_[1], &byte, 1);
    thread_.join();
  }
  for (const int fd : {listen_fd_, stop_[0], stop_[1]}) {
    if (fd >= 0) close(fd);
  }
  if (listen_fd_ >= 0) {
    unlink(socket_.c_str());
    if (old_server_) {
      setenv("CUPS_SERVER", old_server_->c_str(), 1);
    } else {
      unsetenv("CUPS_SERVER");
    }
  }
}

bool SubmissionStaller::WaitForStall(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return stalled_changed_.wait_for(lock, timeout, [this] { return stalled_ > 0; });
}

int SubmissionStaller::Stalled() {
  const std::lock_guard lock(mutex_);
  return stalled_;
}

void SubmissionStaller::Serve() {
  std::list<Link> links;
  const auto close_link = [&links](std::list<Link>::iterator link) {
    close(link->client);
    if (link->spooler >= 0) close(link->spooler);
    links.erase(link);
  };
  for (;;) {
    std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const Link& link : links) {
      fds.push_back({link.client, POLLIN, 0});
      fds.push_back({link.spooler, POLLIN, 0});  // -1 once the spooler hung up
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    std::size_t i = 2;
    for (auto link = links.begin(); link != links.end(); i += 2) {
      const auto current = link++;
      if (!Forward(*current, fds[i].revents != 0, fds[i + 1].revents != 0)) close_link(current);
    }
    if ((fds[1].revents & POLLIN) != 0) {
      Link link;
      if (Accept(link)) links.push_back(link);
    }
  }
  while (!links.empty()) close_link(links.begin());
}

bool SubmissionStaller::Forward(Link& link, bool from_client, bool from_spooler) {
  char buffer[8192];
  if (from_client) {
    const ssize_t got = read(link.client, buffer, sizeof buffer);
    bool stalled = false;
    if (got <= 0 || !link.FromClient(buffer, static_cast<std::size_t>(got), stalled)) return false;
    if (stalled) {
      const std::lock_guard lock(mutex_);
      ++stalled_;
      stalled_changed_.notify_all();
    }
  }
  if (from_spooler) {
    const ssize_t got = read(link.spooler, buffer, sizeof buffer);
    if (link.state != Link::State::kStalled) {
      return got > 0 && WriteAll(link.client, buffer, static_cast<std::size_t>(got));
    }
    // The client keeps waiting, whatever the spooler does.
    if (got <= 0) {
      close(link.spooler);
      link.spooler = -1;
    }
  }
  return true;
}

bool SubmissionStaller::Accept(Link& link) {
  const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return false;
  const int spooler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = AddressOf(spooler_socket_);
  if (spooler < 0 ||
      connect(spooler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(client);
    if (spooler >= 0) close(spooler);
    return false;
  }
  link.client = client;
  link.spooler = spooler;
  return true;
}

}  // namespace test_support
