// SPDX-License-Identifier: MIT
#include "platform/terminal/lock_keys.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::terminal::ChooseLockSource;
using platform::terminal::IndicatorSource;
using platform::terminal::LockKeyReader;
using platform::terminal::LockKeyRetry;
using platform::terminal::LockSource;
using platform::terminal::LockSourceOffer;

TEST(LockSourceTest, TheBestSourceOnOfferWins) {
  struct Case {
    LockSourceOffer offer;
    LockSource chosen;
  };
  const Case cases[] = {
      {{true, true, true, true, false}, LockSource::kKittyKeys},
      {{true, false, false, false, true}, LockSource::kKittyKeys},  // over SSH too
      {{false, true, true, true, false}, LockSource::kVirtualConsole},
      {{false, false, true, true, false}, LockSource::kX11},
      {{false, false, false, true, false}, LockSource::kKeyboardLeds},
      {{false, false, true, true, true}, LockSource::kNone},  // someone else's keyboard
      {{false, true, false, false, true}, LockSource::kVirtualConsole},
      {{false, false, false, false, false}, LockSource::kNone},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ChooseLockSource(cases[i].offer), cases[i].chosen) << "row " << i;
  }
}

TEST(LockKeyReaderTest, KittyKeysCarryTheStates) {
  LockKeyReader reader(-1, nullptr);
  reader.ProbeSystemSources(/*ssh_session=*/true);
  EXPECT_EQ(reader.Source(), LockSource::kNone);
  EXPECT_EQ(reader.StatusByte(), 0);
  reader.UseKittyKeys();
  reader.SetFromKeys(true, false);
  EXPECT_EQ(reader.StatusByte(), 64);
  reader.SetFromKeys(true, true);
  EXPECT_EQ(reader.StatusByte(), 96);
  reader.SetFromKeys(false, true);
  EXPECT_EQ(reader.StatusByte(), 32);
}

// A stand-in for the X server, scripted by the test: each connection
// connects, fails, or hangs until the test lets it go on; each reading gives
// the status set, or the connection is lost, or it hangs until the test
// lets it go on. It lives on the reader's thread for the X server; the
// script is shared with the test.
struct SourceScript {
  enum class Answer : std::uint8_t { kStatus, kFailure, kHang };

  std::mutex mutex;
  std::condition_variable changed;
  Answer connect = Answer::kStatus;
  Answer reading = Answer::kStatus;
  std::uint8_t status = 0;
  int connections = 0;
  int readings = 0;
  std::uint64_t generation = 0;  // counts the changes the test made
  bool signals_held_off = false;
  bool drop_after_reading = false;  // each connection is lost after its first reading
  bool ended = false;               // the test is over: nothing hangs any more

  void Hang(std::unique_lock<std::mutex>& lock, const Answer& answer) {
    changed.wait(lock, [&] { return ended || answer != Answer::kHang; });
  }
};

class StandInSource final : public IndicatorSource {
 public:
  explicit StandInSource(std::shared_ptr<SourceScript> script) : script_(std::move(script)) {}

  bool Connect() override {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::unique_lock lock(script_->mutex);
    script_->signals_held_off = sigismember(&mask, SIGINT) == 1 &&
                                sigismember(&mask, SIGTSTP) == 1 &&
                                sigismember(&mask, SIGWINCH) == 1;
    ++script_->connections;
    script_->changed.notify_all();
    script_->Hang(lock, script_->connect);
    return script_->connect == SourceScript::Answer::kStatus && !script_->ended;
  }
  std::optional<std::uint8_t> Read() override {
    std::unique_lock lock(script_->mutex);
    ++script_->readings;
    script_->Hang(lock, script_->reading);
    seen_ = script_->generation;
    if (script_->reading == SourceScript::Answer::kFailure || script_->ended) return std::nullopt;
    return script_->status;
  }
  // Until the test changes the script, as a server sends an event.
  bool WaitForChange() override {
    std::unique_lock lock(script_->mutex);
    if (script_->drop_after_reading) return false;
    script_->changed.wait(lock, [this] { return script_->ended || script_->generation != seen_; });
    return !script_->ended;
  }

 private:
  std::shared_ptr<SourceScript> script_;
  std::uint64_t seen_ = 0;
};

class X11SourceTest : public ::testing::Test {
 protected:
  using Answer = SourceScript::Answer;

  void TearDown() override {
    for (const auto& script : scripts_) {
      const std::lock_guard lock(script->mutex);
      script->ended = true;
      script->changed.notify_all();
    }
  }

  // A stand-in's script of its own, let go when the test ends.
  std::shared_ptr<SourceScript> NewScript(Answer connect, Answer reading, std::uint8_t status) {
    auto script = std::make_shared<SourceScript>();
    Change(*script, connect, reading, status);
    scripts_.push_back(script);
    return script;
  }
  static void Change(SourceScript& script, Answer connect, Answer reading, std::uint8_t status) {
    const std::lock_guard lock(script.mutex);
    script.connect = connect;
    script.reading = reading;
    script.status = status;
    ++script.generation;
    script.changed.notify_all();
  }
  static int Connections(SourceScript& script) {
    const std::lock_guard lock(script.mutex);
    return script.connections;
  }

  // A reader of a terminal that is no console, with a stand-in playing
  // `script` as its X server, probed as in a local session; it tries again
  // at once after a failure.
  static std::unique_ptr<LockKeyReader> ProbedReader(const std::shared_ptr<SourceScript>& script,
                                                     LockKeyRetry retry = {1ms, 4ms}) {
    auto reader = std::make_unique<LockKeyReader>(
        -1, [script] { return std::make_unique<StandInSource>(script); }, retry);
    reader->ProbeSystemSources(/*ssh_session=*/false);
    return reader;
  }

  // The status the reader gives, once it is `wanted` (the thread publishes
  // it when it gets to it), or at the overall limit.
  static std::uint8_t StatusOnce(LockKeyReader& reader, std::uint8_t wanted) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    std::uint8_t status = reader.StatusByte();
    while (status != wanted && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(1ms);
      status = reader.StatusByte();
    }
    return status;
  }

  // Until the stand-in has been asked to connect `count` times.
  static bool ConnectionsReach(SourceScript& script, int count) {
    std::unique_lock lock(script.mutex);
    return script.changed.wait_for(lock, 30s, [&] { return script.connections >= count; });
  }

  // What stands in before the X server answers: this machine's keyboard
  // LEDs if it has any, else nothing.
  static std::uint8_t Unknown() { return LockKeyReader(-1, nullptr).StatusByte(); }

 private:
  std::vector<std::shared_ptr<SourceScript>> scripts_;
};

TEST_F(X11SourceTest, AServerThatAnswersIsFollowed) {
  const auto script = NewScript(Answer::kStatus, Answer::kStatus, 64);
  const auto reader = ProbedReader(script);
  ASSERT_EQ(reader->Source(), LockSource::kX11);
  EXPECT_EQ(StatusOnce(*reader, 64), 64);
  Change(*script, Answer::kStatus, Answer::kStatus, 96);
  EXPECT_EQ(StatusOnce(*reader, 96), 96);
  const std::lock_guard lock(script->mutex);
  EXPECT_TRUE(script->signals_held_off) << "signals belong to the main thread";
}

// However long the server takes to answer, nothing waits for it: the
// status comes at once while it hangs, and its indicators once it answers.
TEST_F(X11SourceTest, ASlowServerIsNeverWaitedForAndCountsOnceItAnswers) {
  for (const bool in_connect : {true, false}) {
    SCOPED_TRACE(in_connect ? "slow to connect" : "slow to read");
    const auto script = NewScript(in_connect ? Answer::kHang : Answer::kStatus,
                                  in_connect ? Answer::kStatus : Answer::kHang, 64);
    const auto reader = ProbedReader(script);
    ASSERT_EQ(reader->Source(), LockSource::kX11);
    ASSERT_TRUE(ConnectionsReach(*script, 1));
    // The stand-in hangs until the test lets it go: a reader that waited
    // for it would never get here.
    EXPECT_EQ(reader->StatusByte(), Unknown());
    EXPECT_EQ(reader->StatusByte(), Unknown());
    Change(*script, Answer::kStatus, Answer::kStatus, 64);
    EXPECT_EQ(StatusOnce(*reader, 64), 64);
  }
}

// A server that is not there yet, or whose connection drops, is tried
// again until it answers; a server that stops answering keeps its last
// state until it answers again.
TEST_F(X11SourceTest, AServerThatFailsDropsOrStallsIsFollowedWhenItComesBack) {
  const auto script = NewScript(Answer::kFailure, Answer::kStatus, 32);
  const auto reader = ProbedReader(script);
  ASSERT_TRUE(ConnectionsReach(*script, 3));
  EXPECT_EQ(reader->StatusByte(), Unknown());
  Change(*script, Answer::kStatus, Answer::kStatus, 32);
  EXPECT_EQ(StatusOnce(*reader, 32), 32);

  const int before_drop = Connections(*script);
  Change(*script, Answer::kStatus, Answer::kFailure, 32);
  ASSERT_TRUE(ConnectionsReach(*script, before_drop + 1)) << "no new connection after the drop";
  Change(*script, Answer::kStatus, Answer::kStatus, 64);
  EXPECT_EQ(StatusOnce(*reader, 64), 64);

  Change(*script, Answer::kStatus, Answer::kHang, 96);
  EXPECT_EQ(reader->StatusByte(), 64) << "the last state, while the server stalls";
  Change(*script, Answer::kStatus, Answer::kStatus, 96);
  EXPECT_EQ(StatusOnce(*reader, 96), 96);
}

// A source that connects and gives a reading, then loses the connection,
// each time (a device helper that breaks off after its first state): the
// pauses before it is tried again keep growing, since no connection lasted.
TEST_F(X11SourceTest, AConnectionLostAtOnceEachTimeIsTriedLessAndLessOften) {
  const auto script = NewScript(Answer::kStatus, Answer::kStatus, 64);
  {
    const std::lock_guard lock(script->mutex);
    script->drop_after_reading = true;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto reader = ProbedReader(script, LockKeyRetry{1ms, 1h});
  ASSERT_TRUE(ConnectionsReach(*script, 10));
  // Pauses of 1, 2, 4, ... 256 ms came before the tenth connection.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 511ms);
  EXPECT_EQ(StatusOnce(*reader, 64), 64) << "each reading still counts";
}

}  // namespace
