/*
 * Unit tests for CProfileConfig and MakeFolderTree. Each test runs in its own mkdtemp folder under
 * /tmp, which TearDown removes. The fixture writes module.ini and user.ini there, and Config()
 * builds an object over both paths, so each test decides which file holds which key. Only the last
 * test calls Instance(), and it steers the user path through XDG_DATA_HOME before the first call.
 */
#include "config/profile_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/codepage.h"

namespace {

namespace fs = std::filesystem;

std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16Lossy(text); }

class ProfileConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/profile_config_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // std::ofstream truncates the file, so each write replaces the whole file; a second write leaves
  // only its own text.
  void WriteModule(const std::string& text) { std::ofstream(root_ + "/module.ini") << text; }
  void WriteUser(const std::string& text) { std::ofstream(root_ + "/user.ini") << text; }
  // The files need not exist yet. The object only stores the paths and reads them on each call.
  CProfileConfig Config() const { return CProfileConfig(Wide(root_ + "/module.ini"), Wide(root_ + "/user.ini")); }

  std::string root_;
};

// No file is written, so every getter returns its default: 1, 0, 255 and "1", and empty for all
// the string keys.
TEST_F(ProfileConfigTest, NeitherFileGivesEveryDefault) {
  const CProfileConfig config = Config();
  EXPECT_EQ(config.GetTsaEnable(), 1u);
  EXPECT_EQ(config.GetNetEnable(), 0u);
  EXPECT_EQ(config.GetConfigSealColor(), 255u);
  EXPECT_EQ(config.GetConfigClientType(), u"1");
  const std::u16string strings[] = {
      config.GetTsaUrl(),          config.GetTsaUser(),        config.GetTsaPsw(),        config.GetNetAddr(),
      config.GetNetPort(),         config.GetNetUser(),        config.GetNetPsw(),        config.GetServerSaasUrl(),
      config.GetServerSaasNewUrl(), config.GetServerCYUrl(),   config.GetServerLogUrl(),  config.GetServerKFXUrl(),
      config.GetServerKFXLogUrl(), config.GetServerSignUrl(),
  };
  // The index identifies which getter in the array failed.
  for (size_t i = 0; i < std::size(strings); ++i) EXPECT_EQ(strings[i], u"") << "string key #" << i;
}

TEST_F(ProfileConfigTest, EachKeyIsReadFromItsOwnFile) {
  // The module file also carries TSA/Enable and NET keys, which no getter reads from it. The
  // expected Enable values therefore prove the user file is used.
  WriteModule(
      "[TSA]\nUrl=module-url\nUser=\nEnable=0\n"
      "[NET]\nEnable=1\nAddr=module-proxy\n"
      "[SERVER]\nSaasUrl=http://saas\nSaasNewUrl=http://saas-log\nCYUrl=http://cy\nLogUrl=http://cy-log\n"
      "KFXUrl=http://kfx\nKFXLogUrl=http://kfx-log\nSignUrl=http://sign\n"
      "[CONFIG]\nClientType=2\nSealColor=16711680\n");
  // SERVER/CYUrl and ClientType here sit in the file their getters do not read, so the module
  // values must win.
  WriteUser(
      "[TSA]\nUrl=user-url\nUser=user-name\nPsw=user-psw\nEnable=0\n"
      "[NET]\nEnable=1\nAddr=proxy.local\nPort=3128\nUser=pu\nPsw=pp\n"
      "[SERVER]\nCYUrl=http://user-cy\n"
      "[CONFIG]\nClientType=1\nSealColor=16711680\n");
  const CProfileConfig config = Config();
  struct Case {
    const char* key;
    std::u16string value;
    std::u16string expected;
  } cases[] = {
      {"TSA/Url in both: module wins", config.GetTsaUrl(), u"module-url"},
      {"TSA/User empty in module: user value", config.GetTsaUser(), u"user-name"},
      {"TSA/Psw only in user", config.GetTsaPsw(), u"user-psw"},
      {"NET/Addr from user only", config.GetNetAddr(), u"proxy.local"},
      {"NET/Port", config.GetNetPort(), u"3128"},
      {"NET/User", config.GetNetUser(), u"pu"},
      {"NET/Psw", config.GetNetPsw(), u"pp"},
      {"SERVER/SaasUrl", config.GetServerSaasUrl(), u"http://saas"},
      {"SERVER/SaasNewUrl", config.GetServerSaasNewUrl(), u"http://saas-log"},
      {"SERVER/CYUrl from module only", config.GetServerCYUrl(), u"http://cy"},
      {"SERVER/LogUrl", config.GetServerLogUrl(), u"http://cy-log"},
      {"SERVER/KFXUrl", config.GetServerKFXUrl(), u"http://kfx"},
      {"SERVER/KFXLogUrl", config.GetServerKFXLogUrl(), u"http://kfx-log"},
      {"SERVER/SignUrl", config.GetServerSignUrl(), u"http://sign"},
      {"CONFIG/ClientType from module only", config.GetConfigClientType(), u"2"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.key;
  EXPECT_EQ(config.GetTsaEnable(), 0u) << "TSA/Enable from user";
  EXPECT_EQ(config.GetNetEnable(), 1u) << "NET/Enable from user";
  // 16711680 is 0xFF0000. In the 0x00BBGGRR packing, the FF lands in the blue byte.
  EXPECT_EQ(config.GetConfigSealColor(), 0xFF0000u) << "SealColor from user: blue in the third byte";
}

TEST_F(ProfileConfigTest, KeysInTheWrongFileAreNotSeen) {
  // Each key is placed only in the file its getter does not read, so every result must equal its
  // default.
  WriteModule("[NET]\nEnable=1\nAddr=p\n[CONFIG]\nSealColor=1\n");
  WriteUser("[SERVER]\nSaasUrl=http://user\n[CONFIG]\nClientType=7\n");
  const CProfileConfig config = Config();
  EXPECT_EQ(config.GetNetEnable(), 0u);
  EXPECT_EQ(config.GetNetAddr(), u"");
  EXPECT_EQ(config.GetConfigSealColor(), 255u);
  EXPECT_EQ(config.GetServerSaasUrl(), u"");
  EXPECT_EQ(config.GetConfigClientType(), u"1");
}

TEST_F(ProfileConfigTest, ClientTypeIsTakenAsWritten) {
  struct Case {
    const char* line;
    std::u16string expected;
  } cases[] = {
      {"ClientType=1", u"1"},
      {"ClientType=01", u"01"},
      {"ClientType=\" 1\"", u" 1"},
      {"ClientType=", u""},
      {"ClientType=2", u"2"},
  };
  for (const auto& c : cases) {
    // The module file is rewritten each round, and a new object reads it. The quotes are stripped
    // but the space inside them is kept, and an empty value gives "" rather than "1".
    WriteModule(std::string("[CONFIG]\n") + c.line + "\n");
    EXPECT_EQ(Config().GetConfigClientType(), c.expected) << c.line;
  }
}

TEST_F(ProfileConfigTest, ReadsAfreshAndCutsLongValues) {
  // The object is built before the file exists and is read again after each rewrite, which shows
  // values are not cached.
  const CProfileConfig config = Config();
  WriteModule("[TSA]\nUrl=first\n");
  EXPECT_EQ(config.GetTsaUrl(), u"first");
  WriteModule("[TSA]\nUrl=" + std::string(700, 'u') + "\n");
  // 700 characters come back as 511: the 512-character buffer less its terminator.
  EXPECT_EQ(config.GetTsaUrl(), std::u16string(511, u'u'));
}

TEST_F(ProfileConfigTest, MakeFolderTreeCreatesEveryLevel) {
  struct Case {
    const char* name;
    std::string path;
    std::string expectedFolder;
  } cases[] = {
      {"forward slashes and trailing slash", root_ + "/a/b/c/", root_ + "/a/b/c"},
      {"backslashes", root_ + "\\x\\y\\z", root_ + "/x/y/z"},
      {"already there", root_ + "/a/b", root_ + "/a/b"},
  };
  // The cases run in order, so "already there" relies on the first case having made a/b.
  for (const auto& c : cases) {
    MakeFolderTree(Wide(c.path));
    EXPECT_TRUE(fs::is_directory(c.expectedFolder)) << c.name;
  }
  // A file in the way is not reported and not replaced.
  std::ofstream(root_ + "/file") << "x";
  // root/file is a regular file, so file/sub cannot be made. The call must return quietly and
  // leave the file as it was.
  MakeFolderTree(Wide(root_ + "/file/sub"));
  EXPECT_TRUE(fs::is_regular_file(root_ + "/file"));
  // An empty path must return without throwing.
  MakeFolderTree(u"");
}

TEST_F(ProfileConfigTest, InstanceUsesTheModuleFolderAndLocalAppData) {
  // This is the only test that touches the process-wide object, so its paths come from here.
  ASSERT_EQ(setenv("XDG_DATA_HOME", root_.c_str(), 1), 0);
  // The static object is built once per process, so XDG_DATA_HOME must be set before this first
  // call to decide the user path.
  const CProfileConfig& config = CProfileConfig::Instance();
  EXPECT_EQ(&config, &CProfileConfig::Instance());
  EXPECT_EQ(platform::Utf16ToUtf8Lossy(config.UserProfilePath()), root_ + "/VEMOData/Profile/config.ini");
  EXPECT_TRUE(fs::is_directory(root_ + "/VEMOData/Profile"));
  EXPECT_FALSE(fs::exists(root_ + "/VEMOData/Profile/config.ini")) << "the file itself is never created";
  const fs::path modulePath = platform::Utf16ToUtf8Lossy(config.ModuleProfilePath());
  EXPECT_EQ(modulePath.filename(), "config.ini");
  // The module profile's folder must hold the entry config_tests, which shows its path came from
  // the module's own location.
  EXPECT_TRUE(fs::exists(modulePath.parent_path() / "config_tests")) << modulePath;
  // The variable is removed so later tests in the same process do not see it.
  unsetenv("XDG_DATA_HOME");
}

}  // namespace
