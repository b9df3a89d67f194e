// The user profile when its folder cannot be made or its file cannot be read: the settings
// fall back to their defaults, silently, and nothing crashes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "config/profile_config.h"
#include "platform/os/codepage.h"

namespace {

namespace fs = std::filesystem;

std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16Lossy(text); }

class ProfileFolderFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/profile_folder_faults.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }
  std::string root_;
};

// Differences from the defaults of the user profile's keys, one line each; empty when all match.
std::string UserDefaultsProblems(const CProfileConfig& config) {
  std::string problems;
  auto check = [&](bool ok, const char* what) {
    if (!ok) problems += std::string(what) + "\n";
  };
  check(config.GetTsaEnable() == 1, "TSA Enable is not 1");
  check(config.GetNetEnable() == 0, "NET Enable is not 0");
  check(config.GetNetAddr().empty() && config.GetNetPort().empty(), "NET address or port not empty");
  check(config.GetNetUser().empty() && config.GetNetPsw().empty(), "NET account not empty");
  check(config.GetConfigSealColor() == 255, "SealColor is not 255");
  return problems;
}

// The process-wide object is made once per process, so each case runs in a fresh one.
TEST_F(ProfileFolderFaultTest, InstanceWithAFolderThatCannotBeMadeGivesDefaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool needsPermissions;
    std::function<void(const std::string& dataHome)> arrange;
  };
  const Case cases[] = {
      {"local app data is a file", false, [](const std::string& home) { std::ofstream(home) << "x"; }},
      {"a file where VEMOData should be", false,
       [](const std::string& home) {
         fs::create_directories(home);
         std::ofstream(home + "/VEMOData") << "x";
       }},
      {"a file where Profile should be", false,
       [](const std::string& home) {
         fs::create_directories(home + "/VEMOData");
         std::ofstream(home + "/VEMOData/Profile") << "x";
       }},
      {"local app data is read-only", true,
       [](const std::string& home) {
         fs::create_directories(home);
         ::chmod(home.c_str(), 0500);
       }},
  };
  for (const Case& c : cases) {
    if (c.needsPermissions && ::geteuid() == 0) {
      std::printf("[ SKIPPED  ] %s: root ignores permission bits\n", c.name);
      continue;
    }
    const std::string home = root_ + "/" + std::to_string(&c - cases);
    c.arrange(home);
    EXPECT_EXIT(
        {
          ::setenv("XDG_DATA_HOME", home.c_str(), 1);
          const CProfileConfig& config = CProfileConfig::Instance();
          std::string problems = UserDefaultsProblems(config);
          if (platform::Utf16ToUtf8Lossy(config.UserProfilePath()) != home + "/VEMOData/Profile/config.ini") {
            problems += "unexpected user profile path\n";
          }
          if (fs::is_directory(home + "/VEMOData/Profile")) problems += "the folder was made after all\n";
          std::cerr << problems;
          // A thread-safe death test runs in a fresh process that set the test up again, with
          // a folder of its own; nothing else removes that one.
          std::error_code ignored;
          fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
          fs::remove_all(root_, ignored);
          std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name;
    ::chmod(home.c_str(), 0700);
  }
}

// A user profile that is there but cannot be read as a file.
TEST_F(ProfileFolderFaultTest, UnreadableUserProfileGivesDefaults) {
  struct Case {
    const char* name;
    bool needsPermissions;
    std::function<void(const std::string& path)> arrange;
  };
  const std::string settings = "[TSA]\nEnable=0\n[NET]\nEnable=1\nAddr=10.0.0.1\n[CONFIG]\nSealColor=7\n";
  const Case cases[] = {
      {"a folder named config.ini", false, [](const std::string& path) { fs::create_directories(path); }},
      {"a file nobody may read", true,
       [&settings](const std::string& path) {
         std::ofstream(path) << settings;
         ::chmod(path.c_str(), 0);
       }},
      {"a dangling link", false, [](const std::string& path) { fs::create_symlink(path + ".gone", path); }},
      {"a named pipe named config.ini", false,
       [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    if (c.needsPermissions && ::geteuid() == 0) {
      std::printf("[ SKIPPED  ] %s: root ignores permission bits\n", c.name);
      continue;
    }
    const std::string folder = root_ + "/" + std::to_string(&c - cases);
    fs::create_directories(folder);
    const std::string path = folder + "/config.ini";
    c.arrange(path);
    const CProfileConfig config(Wide(root_ + "/absent.ini"), Wide(path));
    EXPECT_EQ(UserDefaultsProblems(config), "") << c.name;
    EXPECT_EQ(config.GetConfigClientType(), u"1") << c.name;
  }
}

// Folder creation below a read-only folder is refused without a crash and without a folder.
TEST_F(ProfileFolderFaultTest, MakeFolderTreeBelowAReadOnlyFolderIsQuiet) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores permission bits";
  ::chmod(root_.c_str(), 0500);
  MakeFolderTree(Wide(root_ + "/VEMOData/Profile"));
  ::chmod(root_.c_str(), 0700);
  EXPECT_FALSE(fs::exists(root_ + "/VEMOData"));
}

}  // namespace
