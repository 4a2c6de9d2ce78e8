// SPDX-License-Identifier: MIT
#include "platform/sound/alsa_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace {

using platform::sound::AlsaConfig;
using platform::sound::AlsaConfigFiles;
using platform::sound::ExamineAlsaConfig;
using platform::sound::HomeFinder;
using platform::sound::HomeFromEnvironment;

// Checks how the names in ALSA_CONFIG_PATH are split and expanded, and which verdict they then
// get, with real files, links and a FIFO in temporary folders. The first test calls the splitter
// directly with a fixed home. The others set the variable in the process's own environment, which
// ExamineAlsaConfig reads afresh at each call, and unset it once done, so they cannot share a
// process with a thread that uses the variable meanwhile.
TEST(AlsaConfigTest, TheFilesTheVariableNames) {
  struct Case {
    const char* value;
    std::vector<std::string> files;
  };
  // In "/a::/b: /c:" the empty names between adjoining separators yield nothing, so three files
  // remain. Only a leading "~/" is expanded: "/x/~/y" and "~user/asoundrc" come back unchanged.
  const Case cases[] = {
      {"", {}},
      {"/a/alsa.conf", {"/a/alsa.conf"}},
      {"/a/alsa.conf:/b/extra.conf", {"/a/alsa.conf", "/b/extra.conf"}},
      {"/a/alsa.conf /b/extra.conf", {"/a/alsa.conf", "/b/extra.conf"}},
      {"/a::/b: /c:", {"/a", "/b", "/c"}},
      {"~/asoundrc:/x/~/y", {"/home/u/asoundrc", "/x/~/y"}},
      {"~user/asoundrc", {"~user/asoundrc"}},
      {"relative.conf", {"relative.conf"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlsaConfigFiles(c.value, "/home/u"), c.files) << c.value;
  }
  // Without a home the name keeps its "~/", by which ExamineAlsaConfig recognises a file it cannot
  // look up.
  EXPECT_EQ(AlsaConfigFiles("~/asoundrc", std::nullopt), std::vector<std::string>{"~/asoundrc"});
}

// Only regular files, or names alsa-lib skips because they are not there,
// are given to the library.
TEST(AlsaConfigTest, RefusesWhatIsNotARegularFile) {
  const test_support::TempDir temp("quorlane-alsa-config-");
  const std::filesystem::path dir = temp.Path();
  const std::string conf = (dir / "alsa.conf").string();
  std::ofstream(conf) << "pcm.!default { type null }\n";
  const std::string to_conf = (dir / "to-conf").string();
  const std::string to_zero = (dir / "to-zero").string();
  std::filesystem::create_symlink(conf, to_conf);
  // stat() follows the link, so this name is judged as the character device behind it.
  std::filesystem::create_symlink("/dev/zero", to_zero);
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = (dir / "missing.conf").string();
  struct Case {
    std::string value;
    bool safe;
  };
  // In the last two cases the regular file comes first, so the scan has to go on past a good name
  // to find the refused one.
  const Case cases[] = {
      {"", true},
      {conf, true},
      {to_conf, true},
      {missing, true},
      {conf + ":" + missing, true},
      {"/dev/zero", false},
      {to_zero, false},
      {fifo, false},
      {dir.string(), false},
      {conf + ":/dev/zero", false},
      {conf + " " + fifo, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(setenv("ALSA_CONFIG_PATH", c.value.c_str(), 1), 0);
    // kNoDevice passes as well as kReadable here: `missing` alone gives kNoDevice, since no file
    // with content was found.
    EXPECT_EQ(ExamineAlsaConfig(HomeFromEnvironment) != AlsaConfig::kUnsafe, c.safe)
        << "'" << c.value << "'";
  }
  ASSERT_EQ(unsetenv("ALSA_CONFIG_PATH"), 0);
  EXPECT_TRUE(ExamineAlsaConfig(HomeFromEnvironment) != AlsaConfig::kUnsafe);
}

// An empty configuration defines no device; one with anything in it may.
TEST(AlsaConfigTest, OnlyEmptyOrMissingFilesDefineNoDevice) {
  const test_support::TempDir temp("quorlane-alsa-config-");
  const std::filesystem::path dir = temp.Path();
  const std::string empty = (dir / "empty.conf").string();
  // Opening the stream creates the file, and with nothing written its size stays 0.
  std::ofstream(empty).flush();
  const std::string conf = (dir / "alsa.conf").string();
  std::ofstream(conf) << "pcm.!default { type null }\n";
  const std::string missing = (dir / "missing.conf").string();
  struct Case {
    std::string value;
    bool no_device;
  };
  // For `empty` then `conf`, the size of 0 leaves all_empty true and the second file clears it,
  // giving kReadable. The folder is false here because it gives kUnsafe.
  const Case cases[] = {
      {"", false},           {empty, true},
      {missing, true},       {empty + ":" + missing, true},
      {conf, false},         {empty + ":" + conf, false},
      {dir.string(), false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(setenv("ALSA_CONFIG_PATH", c.value.c_str(), 1), 0);
    EXPECT_EQ(ExamineAlsaConfig(HomeFromEnvironment) == AlsaConfig::kNoDevice, c.no_device)
        << "'" << c.value << "'";
  }
  ASSERT_EQ(unsetenv("ALSA_CONFIG_PATH"), 0);
  EXPECT_FALSE(ExamineAlsaConfig(HomeFromEnvironment) == AlsaConfig::kNoDevice);
}

// A name in a home folder that cannot be found is left to alsa-lib, which
// may find it: it is not known to define nothing.
TEST(AlsaConfigTest, AFileInAHomeFolderNotFoundMayDefineADevice) {
  const test_support::TempDir temp("quorlane-alsa-config-");
  std::ofstream(temp.Path() + "/empty.conf").flush();
  ASSERT_EQ(setenv("ALSA_CONFIG_PATH", "~/empty.conf", 1), 0);
  const HomeFinder nowhere = []() -> std::optional<std::string> { return std::nullopt; };
  // HomeFinder is a plain function pointer, to which only a lambda without captures converts; a
  // static can be used without capturing it.
  static std::string home;
  home = temp.Path();
  const HomeFinder here = []() -> std::optional<std::string> { return home; };
  EXPECT_EQ(ExamineAlsaConfig(nowhere), AlsaConfig::kReadable);
  EXPECT_EQ(ExamineAlsaConfig(here), AlsaConfig::kNoDevice);
  ASSERT_EQ(unsetenv("ALSA_CONFIG_PATH"), 0);
}

}  // namespace
