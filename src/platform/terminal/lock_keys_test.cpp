#include "platform/terminal/lock_keys.h"

#include <gtest/gtest.h>

namespace {

using platform::terminal::ChooseLockSource;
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
  platform::terminal::LockKeyReader reader(-1);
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

}  // namespace
