// Runs the built sealcad program: its help, its command-line checks, and `shell` driven by a
// script on standard input with the runtime's test module loaded.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::Outcome;

// Programs are looked up under SEALCAD_BUILD_DIR, or under the current folder when the variable is
// not set.
std::string buildDir() {
  const char* dir = std::getenv("SEALCAD_BUILD_DIR");
  return dir ? dir : ".";
}

class SealcadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder, so
    // each test gets its own empty scratch folder.
    std::string pattern = (fs::temp_directory_path() / "sealcad-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // Runs sealcad in the scratch folder with `input` on standard input.
  Outcome run(const std::string& args, const std::string& input = "", const std::string& env = "") {
    // The host speaks English unless a test asks otherwise.
    return sealtest::runIn(dir_, "LC_ALL= LC_MESSAGES= LANG=C " + env + " " + sealtest::shellQuoted(buildDir() + "/bin/sealcad") + " " + args,
                           input);
  }
  // The test module's path, quoted for the shell, for use after --module.
  static std::string module() { return sealtest::shellQuoted(buildDir() + "/test-bin/modules/runtime_test_module.arx"); }
  fs::path dir_;
};

TEST_F(SealcadTest, HelpNamesEveryCommandOptionAndExitStatus) {
  const Outcome r = run("--help");
  EXPECT_EQ(r.status, 0);
  // Each string must appear somewhere in the general help. The exit statuses are listed with their
  // meanings, and the order line gives their precedence.
  for (const char* expected :
       {"sealcad sign DRAWING [-o OUT] [--cert N] [--pin-file F | --pin-stdin]",
        "sealcad verify DRAWING|FOLDER... [--json | --jsonl] [--trust FILE|DIR]... [--jobs N]",
        "sealcad revoke DRAWING SIGN_DICTn", "sealcad about", "sealcad keys", "sealcad shell [DRAWING...]",
        "--ukey DIR", "--module PATH", "--version", "64  usage error", "4   a drawing cannot be written",
        "--trust FILE|DIR", "5   verify: every seal is intact, but some signer is not trusted",
        "in the order 64, 4, 3, 1, 5, 2, 0"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
  // After a command, help is that command's own, wherever it stands on the line.
  for (const char* args : {"shell --help", "--help shell", "shell -h a.dxf"}) {
    const Outcome own = run(args);
    EXPECT_EQ(own.status, 0) << args;
    // rfind with position 0 returns 0 only when the output starts with the usage line. So the
    // shell's own help must come first wherever --help or -h stands on the line.
    EXPECT_EQ(own.out.rfind("Usage: sealcad [GLOBAL OPTIONS] shell [DRAWING...]", 0), 0u) << args << "\n" << own.out;
  }
  const Outcome sign = run("sign --help");
  for (const char* expected : {"--cert N", "--layers A:B:...", "--at X,Y", "--corner X,Y", "-o, --output OUT", "--ukey DIR"})
    EXPECT_NE(sign.out.find(expected), std::string::npos) << expected << "\n" << sign.out;
  // sign's help is its own, so verify's --trust must not appear in it.
  EXPECT_EQ(sign.out.find("--trust"), std::string::npos) << "sign's help names verify's options";
}

TEST_F(SealcadTest, VersionIsPrinted) {
  const Outcome r = run("--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("sealcad ", 0), 0u);
}

TEST_F(SealcadTest, BadCommandLinesAreUsageErrors) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"", "no command given"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"verify", "needs more arguments"},
      {"about extra", "takes fewer arguments"},
      {"keys --layers A", "unknown option '--layers' for 'keys'"},
      {"sign a.dxf --cert", "needs a value"},
      {"sign a.dxf --cert x1", "--cert needs a certificate entry number"},
      {"sign a.dxf --cert 1 --cert 2", "given twice"},
      {"sign a.dxf --at 1", "--at needs a point written X,Y"},
      {"sign a.dxf --corner 1,nan", "--corner needs a point"},
      {"sign a.dxf --layers A::B", "without empty names"},
      {"sign a.dxf --pin-file p --pin-stdin", "exclude each other"},
      {"revoke a.dxf SIGN_DICT100", "SIGN_DICT0 to SIGN_DICT99"},
      {"revoke a.dxf SIGN_DICT01", "SIGN_DICT0 to SIGN_DICT99"},
      {"--module m --no-module shell", "exclude each other"},
      {"--json=1 verify a.dxf", "unknown option '--json'"},
      {"verify a.dxf --trust", "needs a value"},
      {"verify a.dxf --trust nowhere.pem", "--trust: nowhere.pem does not exist"},
      {"verify a.dxf --trust=", "--trust:  does not exist"},
      {"verify a.dxf --json --jsonl", "--json and --jsonl exclude each other"},
      {"verify a.dxf --jobs 0", "--jobs needs a number of drawings verified at once, 1 to 1024: 0"},
      {"verify a.dxf --jobs 1025", "1 to 1024: 1025"},
      {"verify a.dxf --jobs -1", "1 to 1024: -1"},
      {"verify a.dxf --jobs 2x", "1 to 1024: 2x"},
  };
  // Every bad line is a usage error: status 64, the message on standard error, and nothing on
  // standard output. For example, SIGN_DICT01 is rejected just like SIGN_DICT100, and --jobs
  // accepts only whole numbers from 1 to 1024.
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 64) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
}

TEST_F(SealcadTest, ShellRunsAScriptWithHostAndModuleCommands) {
  const std::string script =
      "NEW\n"
      "SAVE first.dxf\n"
      "local_hello\n"
      "GLOBAL_ASK 1,2\n"
      "5,6\n"
      "GLOBAL_FRAME\n"
      "LIST\n"
      "CLOSE\n"
      "OPEN first.dxf\n"
      "GLOBAL_ALERT\n"
      "ok\n"
      "QUIT\n"
      "LOCAL_HELLO\n";
  // The script answers the prompts of GLOBAL_ASK and GLOBAL_ALERT on their next lines. It places
  // LOCAL_HELLO after QUIT so the test can show that it never runs.
  const Outcome r = run("--module " + module() + " shell", script);
  EXPECT_EQ(r.status, 0) << r.err;
  // The module reports its life from init and load, through the drawing's load and destruction, to
  // unload. The image frame prompt shows the last value set as its default: <1> first, then <2>
  // after the answer 2.
  for (const char* expected : {"[module] init", "[module] image module loaded", "[module] hello",
                               "[module] rectangle 1,2 5,6", "[module] frame queued, setting now -1",
                               "Enter image frame setting [0/1/2] <1>: 2", "Enter image frame setting [0/1/2] <2>: 0",
                               "TEST_GROUP1  GLOBAL_HELLO / LOCAL_HELLO", "Test电子签章(&A)",
                               "Hello  [GLOBAL_HELLO ]", "Bye  [GLOBAL_BYE ]  help: Help", "[module] box ok",
                               "[module] drawing loaded first.dxf", "[module] about to destroy first.dxf", "[module] unload"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n--- stdout ---\n" << r.out;
  // Searching from where QUIT appears in the output, no later hello may follow.
  EXPECT_EQ(r.out.find("[module] hello", r.out.find("QUIT")), std::string::npos) << "nothing runs after QUIT";
  // Message boxes print to standard error, not to standard output.
  EXPECT_NE(r.err.find("[提示] Continue?"), std::string::npos) << "message boxes go to standard error";
  EXPECT_NE(r.err.find("警告: test alert"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "first.dxf"));
}

// The test module ends its process on a drawing named crash*: that drawing is reported as one
// that cannot be read, and the drawings after it are still verified, in their order.
TEST_F(SealcadTest, AWorkerThatDiesLeavesItsDrawingUnreadableAndTheOthersVerified) {
  // The module's shell writes a fresh drawing a.dxf, which is then copied under four more names.
  // crash.dxf is the name the test module reacts to.
  ASSERT_EQ(run("--module " + module() + " shell", "NEW\nSAVE a.dxf\nQUIT\n").status, 0);
  for (const char* name : {"crash.dxf", "c.dxf", "d.dxf", "e.dxf"}) fs::copy_file(dir_ / "a.dxf", dir_ / name);
  // Five drawings are verified, two at once, with one JSON line for each.
  const Outcome r = run("--module " + module() + " verify a.dxf crash.dxf c.dxf d.dxf e.dxf --jsonl --jobs 2");
  // Status 3 comes from the unreadable crash.dxf. The other drawings have no seal and would give
  // 2, but 3 comes before 2 in the help's order.
  EXPECT_EQ(r.status, 3) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << r.out << r.err;
  const char* drawings[] = {"a.dxf", "crash.dxf", "c.dxf", "d.dxf", "e.dxf"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("\"drawing\":\"" + std::string(drawings[i]) + "\""), std::string::npos) << lines[i];
    const bool crashed = i == 1;
    EXPECT_NE(lines[i].find(crashed ? "\"status\":\"unreadable\"" : "\"status\":\"no-seal\""), std::string::npos)
        << lines[i];
  }
  EXPECT_NE(lines[1].find("the verifying process ended abnormally (signal 6)"), std::string::npos) << lines[1];
}

TEST_F(SealcadTest, ShellExitStatusReportsUnreadableDrawingsAndFailedSaves) {
  // A file with text lines but no drawing, used for the malformed-drawing case.
  std::ofstream(dir_ / "junk.dxf") << "0\nNOT A DRAWING\n";
  struct Case {
    const char* label;
    std::string args;
    std::string script;
    int status;
    const char* message;  // expected on stdout or stderr
  } cases[] = {
      {"missing drawing argument", "--no-module shell missing.dxf", "LIST\n", 3, "missing.dxf"},
      {"malformed drawing from OPEN", "--no-module shell", "OPEN junk.dxf\n", 3, "junk.dxf"},
      {"save into a missing folder", "--no-module shell", "NEW\nSAVE no/such/dir/x.dxf\n", 4, "x.dxf"},
      {"save failure beats unreadable", "--no-module shell missing.dxf", "NEW\nSAVE no/dir/x.dxf\n", 4, "x.dxf"},
      {"unknown command", "--no-module shell", "FROB\n", 1, "Unknown command \"FROB\""},
      {"end of input is a normal end", "--no-module shell", "NEW\n", 0, "Command:"},
  };
  // A failed save gives 4, which wins over an unreadable drawing's 3, as in the help's order 64,
  // 4, 3, 1, 5, 2, 0. The message may be on either stream, so both are searched.
  for (const Case& c : cases) {
    const Outcome r = run(c.args, c.script);
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << c.label;
  }
}

TEST_F(SealcadTest, ShellWithoutItsModuleOrImageModuleStillRuns) {
  // A missing module only causes a warning, and the shell runs without it.
  const Outcome missing = run("--module " + sealtest::shellQuoted((dir_ / "absent.arx").string()) + " shell", "LIST\n");
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.err.find("absent.arx does not exist; the shell runs without it"), std::string::npos) << missing.err;

  // SEALCAD_FAIL_IMAGE_MODULE=1 in the environment makes loading the image module fail. The shell
  // still ends with 0 and reports the failure on standard output.
  const Outcome noImage = run("--module " + module() + " shell", "QUIT\n", "SEALCAD_FAIL_IMAGE_MODULE=1");
  EXPECT_EQ(noImage.status, 0);
  EXPECT_NE(noImage.out.find("无法加载acISMobj19.dbx"), std::string::npos) << noImage.out;

  // runtime_old_module.arx makes the shell end with 1 and name host interface version 18 on
  // standard error.
  const Outcome old = run("--module " + sealtest::shellQuoted(buildDir() + "/test-bin/modules/runtime_old_module.arx") + " shell", "");
  EXPECT_EQ(old.status, 1);
  EXPECT_NE(old.err.find("host interface version 18"), std::string::npos) << old.err;
}

TEST_F(SealcadTest, InAScriptOnlyAnExplicitSaveWritesAndTheNextLineIsNeverAFileName) {
  // The baseline drawing is written once with an explicit SAVE, and it is restored before each
  // case.
  ASSERT_EQ(run("--no-module shell", "NEW\nSAVE drawing.dxf\n").status, 0);
  const std::string before = sealtest::slurp(dir_ / "drawing.dxf");
  struct Case {
    const char* label;
    const char* script;
    int status;
    const char* message;
    const char* written;  // the file the script saves, or nullptr
  } cases[] = {
      {"SAVE on its own saves in place", "OPEN drawing.dxf\nIMAGEFRAME 2\nSAVE\nQUIT\n", 0, "Saved drawing.dxf.", "drawing.dxf"},
      {"QSAVE saves in place", "OPEN drawing.dxf\nIMAGEFRAME 2\nQSAVE\nQUIT\n", 0, "Saved drawing.dxf.", "drawing.dxf"},
      {"SAVE with a name on its line", "OPEN drawing.dxf\nSAVE copy.dxf\nQUIT\n", 0, "Saved copy.dxf.", "copy.dxf"},
      {"SAVEAS with a name on its line", "OPEN drawing.dxf\nSAVEAS other.dxf\nQUIT\n", 0, "Saved other.dxf.", "other.dxf"},
      {"SAVEAS without a name", "OPEN drawing.dxf\nSAVEAS\nQUIT\n", 1, "SAVEAS needs the file name on its own line", nullptr},
      {"SAVE of a drawing without a name", "NEW\nSAVE\nQUIT\n", 1, "The drawing has no file name yet", nullptr},
      {"QSAVE of a drawing without a name", "NEW\nQSAVE\nQUIT\n", 1, "SAVEAS needs the file name", nullptr},
      {"CLOSE with unsaved changes", "OPEN drawing.dxf\nIMAGEFRAME 2\nCLOSE\nQUIT\n", 0,
       "Changes to drawing.dxf were not saved; its file stays as it was.", nullptr},
      {"end of input with unsaved changes", "OPEN drawing.dxf\nIMAGEFRAME 2\n", 0,
       "Changes to drawing.dxf were not saved; its file stays as it was.", nullptr},
  };
  for (const Case& c : cases) {
    std::ofstream(dir_ / "drawing.dxf", std::ios::binary) << before;
    // Removing the copies makes the existence check below depend on the current case alone.
    for (const char* name : {"copy.dxf", "other.dxf"}) fs::remove(dir_ / name);
    const Outcome r = run("--no-module shell", c.script);
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.label << "\n" << r.out;
    // The QUIT line after a save command must run as a command; a file named QUIT would mean the
    // save read it as a name.
    EXPECT_FALSE(fs::exists(dir_ / "QUIT")) << c.label << ": the next line was taken for a file name";
    const bool drawingWritten = sealtest::slurp(dir_ / "drawing.dxf") != before;
    // drawing.dxf may change only in the cases that save in place. SAVE copy.dxf and SAVEAS
    // other.dxf leave it as it was.
    EXPECT_EQ(drawingWritten, c.written != nullptr && std::string(c.written) == "drawing.dxf") << c.label;
    if (c.written) {
      EXPECT_TRUE(fs::exists(dir_ / c.written)) << c.label;
    }
  }
}

TEST_F(SealcadTest, HelpDescribesHostAndModuleCommandsInTheLanguageOfTheLocale) {
  struct Case {
    const char* env;
    std::vector<const char*> expected;
  } cases[] = {
      {"LANG=C", {"Command: HELP", "Host commands:", "QSAVE", "save the current drawing to its own file",
                  "GLOBAL_HELLO / LOCAL_HELLO", "Test电子签章 > Hello\n", "GLOBAL_BYE / LOCAL_BYE", "Test电子签章 > Bye: Help", "Unknown command \"FROB\". Type HELP"}},
      {"LANG=zh_CN.UTF-8", {"命令: HELP", "主程序命令：", "将当前图形保存到原文件", "GLOBAL_HELLO / LOCAL_HELLO", "未知命令“FROB”"}},
      {"LANG=zh_CN.UTF-8 LC_ALL=en_US.UTF-8", {"Command: HELP", "Host commands:"}},
  };
  for (const Case& c : cases) {
    // env comes after LANG=C in the command, and in the shell the later assignment wins, so
    // LANG=zh_CN.UTF-8 gives Chinese. In the last case LC_ALL=en_US.UTF-8 overrides that LANG, and
    // the help is English again.
    const Outcome r = run("--module " + module() + " shell", "HELP\nFROB\n", c.env);
    for (const char* expected : c.expected)
      EXPECT_NE(r.out.find(expected), std::string::npos) << c.env << ": " << expected << "\n" << r.out;
  }
}

}  // namespace
