#include "platform/terminal/lock_keys.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;
using platform::terminal::ChooseLockSource;
using platform::terminal::IndicatorSource;
using platform::terminal::LockKeyDeadlines;
using platform::terminal::LockKeyReader;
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
  LockKeyReader reader(-1);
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

// A stand-in for the X server, scripted by the test: it answers with the
// status set, fails, or stops answering (until the test ends) from a given
// question on. It lives on the reader's thread for the source; the script
// is shared with the test.
struct SourceScript {
  enum class Answer : std::uint8_t { kStatus, kFailure, kNever };

  std::mutex mutex;
  std::condition_variable released_changed;
  Answer connect = Answer::kStatus;
  Answer reading = Answer::kStatus;
  std::uint8_t status = 0;
  int readings = 0;
  bool signals_held_off = false;
  bool released = false;

  // Blocks until the test ends.
  void Hang(std::unique_lock<std::mutex>& lock) {
    released_changed.wait(lock, [this] { return released; });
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
    if (script_->connect == SourceScript::Answer::kNever) script_->Hang(lock);
    return script_->connect == SourceScript::Answer::kStatus;
  }
  std::optional<std::uint8_t> Read() override {
    std::unique_lock lock(script_->mutex);
    ++script_->readings;
    if (script_->reading == SourceScript::Answer::kNever) script_->Hang(lock);
    if (script_->reading == SourceScript::Answer::kFailure) return std::nullopt;
    return script_->status;
  }

 private:
  std::shared_ptr<SourceScript> script_;
};

class X11SourceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    const std::lock_guard lock(script_->mutex);
    script_->released = true;
    script_->released_changed.notify_all();
  }

  // A reader of a terminal that is no console, with the stand-in as its X
  // server, probed as in a local session.
  std::unique_ptr<LockKeyReader> ProbedReader(LockKeyDeadlines deadlines) {
    auto reader = std::make_unique<LockKeyReader>(
        -1, [script = script_] { return std::make_unique<StandInSource>(script); }, deadlines);
    reader->ProbeSystemSources(/*ssh_session=*/false);
    return reader;
  }

  void Script(SourceScript::Answer connect, SourceScript::Answer reading, std::uint8_t status) {
    const std::lock_guard lock(script_->mutex);
    script_->connect = connect;
    script_->reading = reading;
    script_->status = status;
  }
  int Readings() {
    const std::lock_guard lock(script_->mutex);
    return script_->readings;
  }

  // What takes over from a server given up: this machine's keyboard LEDs if
  // it has any, else nothing.
  static bool IsTheNextSource(LockSource source) {
    return source == LockSource::kKeyboardLeds || source == LockSource::kNone;
  }

  // Deadlines the stand-in always meets when it answers at all.
  static constexpr LockKeyDeadlines kGenerous{10s, 10s};
  std::shared_ptr<SourceScript> script_ = std::make_shared<SourceScript>();
};

TEST_F(X11SourceTest, AServerThatAnswersIsReadFreshForEachStatus) {
  Script(SourceScript::Answer::kStatus, SourceScript::Answer::kStatus, 64);
  const auto reader = ProbedReader(kGenerous);
  ASSERT_EQ(reader->Source(), LockSource::kX11);
  EXPECT_EQ(reader->StatusByte(), 64);
  Script(SourceScript::Answer::kStatus, SourceScript::Answer::kStatus, 96);
  EXPECT_EQ(reader->StatusByte(), 96);
  EXPECT_EQ(Readings(), 2);
  const std::lock_guard lock(script_->mutex);
  EXPECT_TRUE(script_->signals_held_off) << "signals belong to the main thread";
}

TEST_F(X11SourceTest, AServerThatIsNotThereOrNeverAnswersTheConnectionIsNotUsed) {
  for (const auto connect : {SourceScript::Answer::kFailure, SourceScript::Answer::kNever}) {
    Script(connect, SourceScript::Answer::kStatus, 64);
    const auto reader = ProbedReader({20ms, 10s});
    EXPECT_TRUE(IsTheNextSource(reader->Source()));
    reader->StatusByte();
    EXPECT_EQ(Readings(), 0);
  }
}

TEST_F(X11SourceTest, AReadingThatFailsOrMissesItsDeadlineGivesTheServerUpForTheRun) {
  for (const auto reading : {SourceScript::Answer::kFailure, SourceScript::Answer::kNever}) {
    Script(SourceScript::Answer::kStatus, reading, 96);
    const int readings_before = Readings();
    const auto reader = ProbedReader({10s, 20ms});
    ASSERT_EQ(reader->Source(), LockSource::kX11);
    reader->StatusByte();
    EXPECT_TRUE(IsTheNextSource(reader->Source()));
    // From now on the server is not asked, even once it would answer.
    Script(SourceScript::Answer::kStatus, SourceScript::Answer::kStatus, 96);
    reader->StatusByte();
    reader->StatusByte();
    EXPECT_EQ(Readings() - readings_before, 1);
  }
}

}  // namespace
