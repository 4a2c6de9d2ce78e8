#include "platform/terminal/lock_keys.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
  using Answer = SourceScript::Answer;

  void TearDown() override {
    for (const auto& script : scripts_) {
      const std::lock_guard lock(script->mutex);
      script->released = true;
      script->released_changed.notify_all();
    }
  }

  // A stand-in's script of its own, released when the test ends.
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
  }
  static int Readings(SourceScript& script) {
    const std::lock_guard lock(script.mutex);
    return script.readings;
  }

  // A reader of a terminal that is no console, with a stand-in playing
  // `script` as its X server, probed as in a local session.
  static std::unique_ptr<LockKeyReader> ProbedReader(const std::shared_ptr<SourceScript>& script,
                                                     LockKeyDeadlines deadlines) {
    auto reader = std::make_unique<LockKeyReader>(
        -1, [script] { return std::make_unique<StandInSource>(script); }, deadlines);
    reader->ProbeSystemSources(/*ssh_session=*/false);
    return reader;
  }

  // What takes over from a server given up: this machine's keyboard LEDs if
  // it has any, else nothing.
  static bool IsTheNextSource(LockSource source) {
    return source == LockSource::kKeyboardLeds || source == LockSource::kNone;
  }

  // Deadlines the stand-in always meets when it answers at all.
  static constexpr LockKeyDeadlines kGenerous{10s, 10s};

 private:
  std::vector<std::shared_ptr<SourceScript>> scripts_;
};

TEST_F(X11SourceTest, AServerThatAnswersIsReadFreshForEachStatus) {
  const auto script = NewScript(Answer::kStatus, Answer::kStatus, 64);
  const auto reader = ProbedReader(script, kGenerous);
  ASSERT_EQ(reader->Source(), LockSource::kX11);
  EXPECT_EQ(reader->StatusByte(), 64);
  Change(*script, Answer::kStatus, Answer::kStatus, 96);
  EXPECT_EQ(reader->StatusByte(), 96);
  EXPECT_EQ(Readings(*script), 2);
  const std::lock_guard lock(script->mutex);
  EXPECT_TRUE(script->signals_held_off) << "signals belong to the main thread";
}

TEST_F(X11SourceTest, AServerThatIsNotThereOrNeverAnswersTheConnectionIsNotUsed) {
  for (const Answer connect : {Answer::kFailure, Answer::kNever}) {
    const auto script = NewScript(connect, Answer::kStatus, 64);
    const auto reader = ProbedReader(script, {20ms, 10s});
    EXPECT_TRUE(IsTheNextSource(reader->Source()));
    reader->StatusByte();
    EXPECT_EQ(Readings(*script), 0);
  }
}

TEST_F(X11SourceTest, AReadingThatFailsOrMissesItsDeadlineGivesTheServerUpForTheRun) {
  for (const Answer reading : {Answer::kFailure, Answer::kNever}) {
    const auto script = NewScript(Answer::kStatus, reading, 96);
    const auto reader = ProbedReader(script, {10s, 20ms});
    ASSERT_EQ(reader->Source(), LockSource::kX11);
    reader->StatusByte();
    EXPECT_TRUE(IsTheNextSource(reader->Source()));
    // From now on the server is not asked, even once it would answer. (The
    // stand-in counts the first question when it gets to it, which may be
    // after the reader has gone on.)
    Change(*script, Answer::kStatus, Answer::kStatus, 96);
    reader->StatusByte();
    reader->StatusByte();
    EXPECT_LE(Readings(*script), 1);
  }
}

}  // namespace
