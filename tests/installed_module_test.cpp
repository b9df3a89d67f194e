// The module as it ships: the build installed into a scratch prefix, then sealcad run from
// there, finding ../lib/sealcad/ArxVemoCad.arx, its skins and its profile on its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::env;
using sealtest::Outcome;
using sealtest::shellQuoted;
using sealtest::slurp;

class InstalledModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "installed-module-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = new fs::path(pattern);
    const std::string install = shellQuoted(env("SEALCAD_CMAKE", "cmake")) + " --install " +
                                shellQuoted(env("SEALCAD_BUILD_DIR", ".")) + " --prefix " +
                                shellQuoted((*root_ / "prefix").string()) + " >" + shellQuoted((*root_ / "install.log").string()) +
                                " 2>&1";
    installStatus_ = std::system(install.c_str());
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(installStatus_, 0) << slurp(*root_ / "install.log");
  }

  // Runs the installed sealcad (of `prefix`, default the installation) with `input` on
  // standard input (not a terminal), with the user's folders inside the scratch folder and no
  // key device.
  Outcome run(const std::string& args, const std::string& input, const std::string& prefix = "prefix") {
    const fs::path& r = *root_;
    return sealtest::runIn(r,
                           "XDG_DATA_HOME=" + shellQuoted((r / "data").string()) + " SEALCAD_UKEY=" +
                               shellQuoted((r / "no-key").string()) + " " +
                               shellQuoted((r / prefix / "bin" / "sealcad").string()) + " " + args,
                           input);
  }

  static fs::path* root_;
  static int installStatus_;
};
fs::path* InstalledModuleTest::root_ = nullptr;
int InstalledModuleTest::installStatus_ = -1;

TEST_F(InstalledModuleTest, TheModuleAndItsFilesAreInstalledBesideEachOther) {
  const fs::path lib = *root_ / "prefix" / "lib" / "sealcad";
  for (const char* file : {"ArxVemoCad.arx", "ElectronicSealSkf.so", "Res/Skin.zip", "config.ini"})
    EXPECT_TRUE(fs::is_regular_file(lib / file)) << file;
}

TEST_F(InstalledModuleTest, AboutPrintsTheAboutDialog) {
  const Outcome o = run("about", "");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("=== 关于我们 ===\n", 0), 0u) << "the dialog's window text comes first:\n" << o.out;
  // Its OK button, shown by the text a person sees.
  EXPECT_NE(o.out.find("[确定]"), std::string::npos) << o.out;
  // Start-up diagnostics of the module stay off standard output.
  EXPECT_EQ(o.out.find("OK\n"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("OK\n"), std::string::npos) << o.err;
}

TEST_F(InstalledModuleTest, AboutWithoutItsSkinsIsARefusalThatSaysWhy) {
  // A copy of the installation whose skin archive is gone.
  const fs::path copy = *root_ / "no-skins";
  fs::copy(*root_ / "prefix", copy, fs::copy_options::recursive);
  fs::remove(copy / "lib" / "sealcad" / "Res" / "Skin.zip");
  const Outcome o = run("about", "", "no-skins");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("Skin.zip"), std::string::npos) << o.err;
}

TEST_F(InstalledModuleTest, AboutWithoutTheModuleIsARefusal) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--module absent.arx about", "absent.arx does not exist"},
      {"--no-module about", "'about' needs the module"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args, "");
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
  }
}

TEST_F(InstalledModuleTest, ShellListsTheModulesCommandsAndMenu) {
  // VERBOSE: the frame's sample commands, which do nothing, are listed too.
  const Outcome o = run("shell", "LIST VERBOSE\nQUIT\n");
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* expected : {
           "MyGroup  MyPickFirst / MyPickFirstLocal",
           "CMD_GROUP1  GLOBAL_SIGNATURE / LOCAL_SIGNATURE",
           "CMD_GROUP2  GLOBAL_SIGNCHECK / LOCAL_SIGNCHECK",
           "CMD_GROUP3  GLOBAL_ABOUTOUR / LOCAL_ABOUTOUR",
           "  Omdel电子签章(&A)\n    电子签章  [GLOBAL_SIGNATURE ]\n    ----\n    签章验证  [GLOBAL_SIGNCHECK ]\n"
           "    ----\n    关于我们  [GLOBAL_ABOUTOUR ]  help: Help\n",
       })
    EXPECT_NE(o.out.find(expected), std::string::npos) << expected << "\n--- in ---\n" << o.out;
}

}  // namespace
