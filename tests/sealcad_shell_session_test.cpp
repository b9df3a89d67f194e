// `sealcad shell` with the installed module, as a user meets it: a script on standard input
// that answers the signing and verification dialogs, the exit status a script reads, files
// that only an explicit save writes, and a person at a real terminal (a pseudo-terminal).
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/flow_workspace_suite.h"
#include "tests/testing/pty_session.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::Outcome;
using sealtest::shellQuoted;
using sealtest::slurp;

// Answers to the signing dialog: the second certificate (李工, RSA), only the layers WALLS and
// DOORS (rows 3 and 4) protected, the PIN, then the two corners of the seal.
constexpr const char* kSignSecondCertificateTwoLayers =
    "GLOBAL_SIGNATURE\n"
    "select comboKeyName 2\n"
    "unprotect\n"
    "toggle 3\n"
    "toggle 4\n"
    "type editKeyPin 135790\n"
    "btnOk\n"
    "100,100\n"
    "2000,2000\n";

// Fixture for the shell tests. It passes itself to FlowWorkspaceSuite as the template argument.
// Every helper works under the static workspace root *root_, which is why static helpers such as
// dataHome and path can reach it.
class ShellSessionTest : public sealtest::FlowWorkspaceSuite<ShellSessionTest> {
 public:
  static constexpr const char* kWorkspaceName = "shell-session";

 protected:

  // The host speaks English whatever the caller's locale.
  static std::string dataHome() {
    // The assignments form a prefix that the shell applies only to the one command after it.
    // LC_ALL and LC_MESSAGES are emptied because either, when set, would take precedence over LANG
    // for messages. XDG_DATA_HOME points the program's data folder at appdata inside the workspace
    // instead of the caller's own.
    return "LC_ALL= LC_MESSAGES= LANG=C.UTF-8 XDG_DATA_HOME=" + shellQuoted((*root_ / "appdata").string());
  }
  // Runs the installed sealcad in the workspace with `input` on standard input.
  Outcome sealcad(const std::string& args, const std::string& input = "", const std::string& ukey = "ukey") {
    // Runs from the workspace root, so relative names such as floor_plan.dxf, pin and
    // prefix/bin/sealcad resolve there. `ukey` is the folder given to --ukey: normally "ukey", and
    // "forged" for the untrusted-signer case. It is pasted into the command line as is.
    return sealtest::runIn(*root_, dataHome() + " prefix/bin/sealcad --ukey " + ukey + " " + args, input);
  }
  // A copy of the example drawing sealed by `sealcad sign` (first certificate, every layer).
  void sealedCopy(const std::string& name, const std::string& ukey = "ukey") {
    // Seals with certificate entry 0, reading the PIN from the file pin, with the seal's rectangle
    // from 100,100 to 2000,2000. Because of this, nothing is read from standard input.
    const Outcome o = sealcad("sign floor_plan.dxf -o " + name + " --cert 0 --pin-file pin --at 100,100 --corner 2000,2000",
                              "", ukey);
    // An ASSERT inside a void helper only leaves the helper. The calling test records the failure
    // but keeps running.
    ASSERT_EQ(o.status, 0) << o.err;
  }
  // Runs verify with --json and returns the entry for the first drawing, report["drawings"][0].
  // The exit status comes back through `status` because the return value already carries the
  // report.
  Json::Value verifyJson(const std::string& drawing, int* status) {
    const Outcome o = sealcad("verify " + drawing + " --json");
    *status = o.status;
    Json::Value report;
    std::istringstream in(o.out);
    in >> report;
    return report["drawings"][0];
  }
  static fs::path path(const std::string& name) { return *root_ / name; }
  // `sealcad verify` finds exactly one seal in `drawing`: valid, made with the second
  // certificate (李工) over the layers WALLS and DOORS.
  void ExpectOneValidSealOfTheSecondCertificateOnWallsAndDoors(const std::string& drawing) {
    // Starts at -1 so that a status that was never written cannot pass as 0.
    int status = -1;
    const Json::Value report = verifyJson(drawing, &status);
    EXPECT_EQ(status, 0);
    // Stops before reading seals[0] when the count is not exactly one, and prints the whole
    // report.
    ASSERT_EQ(report["total"].asInt(), 1) << report;
    const Json::Value& seal = report["seals"][0];
    EXPECT_TRUE(seal["valid"].asBool()) << seal["reason"];
    EXPECT_EQ(seal["signer"]["holder"].asString(), "李工") << "the second certificate signed";
    std::vector<std::string> layers;
    for (const Json::Value& layer : seal["layers"]) layers.push_back(layer.asString());
    // Vector equality checks both count and order, so WALLS must come before DOORS and no other
    // layer may be listed.
    EXPECT_EQ(layers, (std::vector<std::string>{"WALLS", "DOORS"}));
  }

};


TEST_F(ShellSessionTest, AScriptSignsRevokesThroughTheDialogsAndSavesWithQsave) {
  // overwrite_existing lets the copy succeed when scripted.dxf already exists in the workspace, so
  // the script always starts from the unsealed drawing.
  fs::copy_file(path("floor_plan.dxf"), path("scripted.dxf"), fs::copy_options::overwrite_existing);
  // Trace: the first block seals with the second certificate on WALLS and DOORS, and the next
  // block adds a seal with the first certificate on every layer. Then list row 2, that later seal,
  // is revoked once its holder enters the PIN, and QSAVE writes the file. The dialog therefore
  // counts 2 seals, and the saved drawing keeps only the first.
  const std::string script = std::string(kSignSecondCertificateTwoLayers) +
                             // A second seal with the first certificate, every layer ...
                             "GLOBAL_SIGNATURE\n"
                             "select comboKeyName 1\n"
                             "type editKeyPin 135790\n"
                             "btnOk\n"
                             "3000,3000\n"
                             "4000,4000\n"
                             // ... revoked from the verification dialog (its holder logs in).
                             "GLOBAL_SIGNCHECK\n"
                             "select signlist 2\n"
                             "signrevoke\n"
                             "type editKeyPin 135790\n"
                             "btnOk\n"
                             "btnSignOk\n"
                             "QSAVE\n"
                             "QUIT\n";
  const Outcome shell = sealcad("shell scripted.dxf", script);
  EXPECT_EQ(shell.status, 0) << shell.out << shell.err;
  // The dialog header and the seal count are read from standard output. The count of 2 is shown
  // when the verification dialog opens, before the revocation.
  EXPECT_NE(shell.out.find("=== 签章验证 ==="), std::string::npos) << "the verification dialog was shown\n" << shell.out;
  EXPECT_NE(shell.out.find("签章总数:  2"), std::string::npos) << shell.out;
  EXPECT_NE(shell.out.find("Saved scripted.dxf."), std::string::npos) << shell.out;
  // The PIN must appear nowhere in the output, while the echoed script line shows it as asterisks.
  EXPECT_EQ(shell.out.find("135790"), std::string::npos) << "the PIN is never echoed";
  EXPECT_NE(shell.out.find("> type editKeyPin ******"), std::string::npos);

  // The file on disk must hold only the seal from the first block, which proves that QSAVE wrote
  // the revocation.
  ExpectOneValidSealOfTheSecondCertificateOnWallsAndDoors("scripted.dxf");
}

TEST_F(ShellSessionTest, ExitStatusFollowsTheLastVerification) {
  sealedCopy("status_valid.dxf");
  // Signed with the keys in the folder forged, whose signer verification does not trust; this
  // gives status 5 below.
  sealedCopy("status_forged.dxf", "forged");
  sealedCopy("status_broken_src.dxf");
  // edit.py writes status_broken.dxf from its sealed source with the arguments move WALLS, which
  // yields the case labelled a protected entity moved.
  ASSERT_EQ(sealtest::shell("cd " + shellQuoted(root_->string()) +
                            " && /usr/bin/python3 edit.py status_broken_src.dxf status_broken.dxf move WALLS"),
            0);
  struct Case {
    const char* label;
    std::string drawing;
    std::string script;
    int status;
  } cases[] = {
      {"all seals valid", "status_valid.dxf", "GLOBAL_SIGNCHECK\nesc\nQUIT\n", 0},
      {"a protected entity moved", "status_broken.dxf", "GLOBAL_SIGNCHECK\nesc\nQUIT\n", 1},
      {"signer not trusted", "status_forged.dxf", "GLOBAL_SIGNCHECK\nesc\nQUIT\n", 5},
      {"no seal", "floor_plan.dxf", "GLOBAL_SIGNCHECK\nesc\nQUIT\n", 2},
      {"by its local name", "status_broken.dxf", "LOCAL_SIGNCHECK\nesc\n", 1},
      {"a mistyped command before it", "status_valid.dxf", "GLOBAL_SIGNCHEK\nGLOBAL_SIGNCHECK\nesc\n", 0},
      {"the last verification counts", "status_broken.dxf",
       "GLOBAL_SIGNCHECK\nesc\nCLOSE\nOPEN status_valid.dxf\nGLOBAL_SIGNCHECK\nesc\n", 0},
      {"no verification: a mistyped command", "status_valid.dxf", "GLOBAL_SIGNCHEK\n", 1},
  };
  // The shell's exit status follows the last verification dialog. In the case "the last
  // verification counts", the broken drawing first gives 1; then status_valid.dxf is opened and
  // verified, so the run ends with 0. A mistyped command before a verification does not stick, but
  // a mistyped command alone gives 1. Scripts without QUIT end at end of input.
  for (const Case& c : cases) {
    const Outcome o = sealcad("shell " + c.drawing, c.script);
    EXPECT_EQ(o.status, c.status) << c.label << "\n" << o.out << o.err;
  }
}

TEST_F(ShellSessionTest, OpeningAndQuittingWithoutASaveLeavesTheFileByteForByte) {
  sealedCopy("untouched.dxf");
  const std::string before = slurp(path("untouched.dxf"));
  // A missing or empty file would make every later byte comparison pass trivially, so the file
  // must have content.
  ASSERT_FALSE(before.empty());
  struct Case {
    const char* label;
    const char* script;
  } cases[] = {
      {"QUIT", "QUIT\n"},
      {"end of input", ""},
      {"CLOSE", "CLOSE\nQUIT\n"},
      {"the old README example: the open dialog takes the lines", "LIST\nGLOBAL_SIGNCHECK\nSAVE\nQUIT\n"},
      {"verified, then quit", "GLOBAL_SIGNCHECK\nesc\nQUIT\n"},
      {"a change that was not saved", "IMAGEFRAME 2\nQUIT\n"},
      {"a change, then the input ends", "IMAGEFRAME 2\n"},
  };
  // Every case runs on the same file, so a write in one case would also show up in every later
  // one.
  for (const Case& c : cases) {
    const Outcome o = sealcad("shell untouched.dxf", c.script);
    EXPECT_EQ(o.status, 0) << c.label << "\n" << o.out << o.err;
    // Equal bytes after the run mean the shell wrote nothing, not even an unchanged copy.
    EXPECT_TRUE(slurp(path("untouched.dxf")) == before) << c.label << ": the drawing was written\n" << o.out;
    // A file named QUIT would mean that a dialog took the next script line as a file name.
    EXPECT_FALSE(fs::exists(path("QUIT"))) << c.label << ": a drawing named QUIT";
    EXPECT_EQ(o.out.find("Saved"), std::string::npos) << c.label;
  }
  // The unsaved-change notice is checked in a separate run, because the loop only checks that
  // Saved is absent.
  const Outcome changed = sealcad("shell untouched.dxf", "IMAGEFRAME 2\nQUIT\n");
  EXPECT_NE(changed.out.find("Changes to untouched.dxf were not saved; its file stays as it was."), std::string::npos)
      << changed.out;
}

TEST_F(ShellSessionTest, SampleCommandsThatDoNothingAreListedOnlyOnRequest) {
  struct Case {
    const char* script;
    bool listed;
  } cases[] = {{"LIST\n", false}, {"HELP\n", false}, {"LIST VERBOSE\n", true}, {"HELP ALL\n", true}};
  // Without an argument, LIST and HELP hide the sample commands; LIST VERBOSE and HELP ALL show
  // them. The module's GLOBAL_SIGNATURE appears in all four. The shell is started without a
  // drawing.
  for (const Case& c : cases) {
    const Outcome o = sealcad("shell", c.script);
    EXPECT_EQ(o.status, 0) << c.script << o.err;
    EXPECT_NE(o.out.find("GLOBAL_SIGNATURE"), std::string::npos) << c.script << o.out;
    for (const char* sample : {"MyCommand", "MyPickFirst", "MySessionCmd"})
      EXPECT_EQ(o.out.find(sample) != std::string::npos, c.listed) << c.script << ": " << sample << "\n" << o.out;
  }
}

TEST_F(ShellSessionTest, APersonAtATerminalEditsLinesCompletesCommandsAndSeesTheDialogs) {
  sealedCopy("terminal.dxf");
  const std::string before = slurp(path("terminal.dxf"));
  // The program is started directly from an argument list, so the environment is passed as a list
  // too. TERM=xterm names the terminal type, and the working folder is the workspace root.
  sealtest::PtySession person({(*root_ / "prefix/bin/sealcad").string(), "--ukey", "ukey", "shell", "terminal.dxf"},
                              root_->string(),
                              {"XDG_DATA_HOME=" + (*root_ / "appdata").string(), "LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8", "TERM=xterm"});
  ASSERT_TRUE(person.started());
  ASSERT_TRUE(person.waitFor("Command: ")) << person.shown();

  // Tab completes a command name; HELP lists the host's and the module's commands.
  ASSERT_TRUE(person.waitForKeyByKey());
  // waitForKeyByKey first waits until the line editor reads single keys, so Tab counts as
  // completion and not as part of a buffered line. HE, Tab, Enter must complete to HELP and run
  // it.
  person.type("HE\t\r");
  ASSERT_TRUE(person.waitFor("Host commands:")) << person.shown();
  ASSERT_TRUE(person.waitFor("GLOBAL_SIGNATURE / LOCAL_SIGNATURE")) << person.shown();
  ASSERT_TRUE(person.waitFor("Command: ")) << person.shown();
  // shown() holds everything the terminal has shown so far, so the sample command must be absent
  // from the whole session.
  EXPECT_EQ(person.shown().find("MyCommand"), std::string::npos) << "sample commands stay out of HELP";

  // ? lists the commands at the command prompt.
  person.type("?\r");
  ASSERT_TRUE(person.waitFor("GLOBAL_SIGNCHECK")) << person.shown();
  ASSERT_TRUE(person.waitFor("Command: ")) << person.shown();

  // Editing: a stray first letter removed at the line's start (Ctrl-A, Ctrl-D), a typo mended
  // with Backspace, the end reached again with Ctrl-E.
  ASSERT_TRUE(person.waitForKeyByKey()) << "the line editor reads key by key";
  // Trace: the keys give xGLOBAL_SIGNCHECQ. Backspace removes Q, Ctrl-A moves to the start, Ctrl-D
  // deletes x, Ctrl-E moves to the end, and K makes GLOBAL_SIGNCHECK, which Enter runs.
  person.type("xGLOBAL_SIGNCHECQ\x7f\x01\x04\x05K\r");
  ASSERT_TRUE(person.waitFor("=== 签章验证 ===")) << "the verification dialog is shown\n" << person.shown();
  // Waiting for the revoke button label makes sure the whole dialog is drawn before esc is typed.
  ASSERT_TRUE(person.waitFor("[撤销签章]")) << person.shown();
  person.type("esc\r");
  ASSERT_TRUE(person.waitFor("Command: ")) << person.shown();

  // Up brings back the last command.
  ASSERT_TRUE(person.waitForKeyByKey());
  // ESC [ A is the sequence an xterm sends for the Up arrow.
  person.type("\x1b[A\r");
  ASSERT_TRUE(person.waitFor("=== 签章验证 ===")) << "history recalled GLOBAL_SIGNCHECK\n" << person.shown();
  ASSERT_TRUE(person.waitFor("[撤销签章]")) << person.shown();
  person.type("esc\r");
  ASSERT_TRUE(person.waitFor("Command: ")) << person.shown();

  person.type("QUIT\r");
  EXPECT_EQ(person.wait(), 0) << person.shown();
  // The session ran two verifications and no save, so the file keeps its sealed bytes.
  EXPECT_TRUE(slurp(path("terminal.dxf")) == before) << "nothing saved";
}

// The number a terminal dialog shows before the list row `text` ("  4) [x]  WALLS"), or "".
std::string RowNumber(const std::string& shown, const std::string& text) {
  std::smatch m;
  // Example: in "  4) [x]  WALLS\r\n" the group captures 4. The box may be checked or blank,
  // exactly two spaces precede the name, and \r? allows the carriage return a terminal adds before
  // each newline. The first matching row wins, and `text` goes into the pattern as written.
  const std::regex row("(\\d+)\\) \\[[x ]\\]  " + text + "\r?\n");
  return std::regex_search(shown, m, row) ? m[1].str() : std::string();
}

// A person at the terminal seals with the second certificate on two layers, then revokes the
// drawing's earlier seal from the verification dialog and saves: everything is chosen by what
// the dialogs show, and the saved file verifies.
TEST_F(ShellSessionTest, APersonSignsVerifiesRevokesAndSavesAtATerminal) {
  sealedCopy("person.dxf");  // seal 1: the first certificate (张工), every layer
  sealtest::PtySession person({(*root_ / "prefix/bin/sealcad").string(), "--ukey", "ukey", "shell", "person.dxf"},
                              root_->string(),
                              {"XDG_DATA_HOME=" + (*root_ / "appdata").string(), "LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8", "TERM=xterm"});
  ASSERT_TRUE(person.started());
  ASSERT_TRUE(person.waitFor("Command: ")) << person.shown();

  person.type("GLOBAL_SIGNATURE\r");
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  // The row numbers are read from the dialog as shown rather than assumed, so the test follows
  // whatever order the dialog lists the layers in.
  const std::string dialog = person.shown();
  const std::string walls = RowNumber(dialog, "WALLS");
  const std::string doors = RowNumber(dialog, "DOORS");
  // Both names must be found before their numbers are typed back into the dialog.
  ASSERT_FALSE(walls.empty() || doors.empty()) << dialog;
  person.type("证书 2\r");
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  // Every layer is unprotected first, so only the two rows named next end up protected.
  person.type("全部不保护\r");
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  person.type("保护图层 " + walls + " " + doors + "\r");
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  person.type("pin\r");
  // The PIN prompt ends with "(not shown): ", and what is typed after it must not be echoed.
  ASSERT_TRUE(person.waitFor("(not shown): ")) << person.shown();
  person.type("135790\r");
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  person.type("确定\r");
  ASSERT_TRUE(person.waitFor("请确定签章位置点：")) << person.shown();
  person.type("100,100\r");
  ASSERT_TRUE(person.waitFor("请确定签章矩形对角点：")) << person.shown();
  person.type("2000,2000\r");
  ASSERT_TRUE(person.waitFor("Command: ")) << person.shown();

  person.type("GLOBAL_SIGNCHECK\r");
  // There are two seals now: the one from sealedCopy and the one just made.
  ASSERT_TRUE(person.waitFor("签章总数:  2")) << person.shown();
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  // Here row 1 is the earlier seal, while the scripted test revoked row 2, the later one. In both
  // tests the seal that stays is the second certificate's.
  person.type("1\r");  // the earlier seal
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  person.type("撤销签章\r");
  ASSERT_TRUE(person.waitFor("keys:")) << "its holder logs in\n" << person.shown();
  person.type("pin\r");
  ASSERT_TRUE(person.waitFor("(not shown): ")) << person.shown();
  person.type("135790\r");
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  person.type("确定\r");
  // The count drops from 2 to 1 while the dialog is still open. The next confirmation closes it.
  ASSERT_TRUE(person.waitFor("签章总数:  1")) << "the revoked seal is gone from the list\n" << person.shown();
  ASSERT_TRUE(person.waitFor("keys:")) << person.shown();
  person.type("确定\r");
  ASSERT_TRUE(person.waitFor("Command: ")) << person.shown();

  person.type("QSAVE\r");
  ASSERT_TRUE(person.waitFor("Saved person.dxf.")) << person.shown();
  person.type("QUIT\r");
  EXPECT_EQ(person.wait(), 0) << person.shown();
  // The PIN was typed twice, yet the whole transcript must not contain it.
  EXPECT_EQ(person.shown().find("135790"), std::string::npos) << "the PIN is never shown";

  ExpectOneValidSealOfTheSecondCertificateOnWallsAndDoors("person.dxf");
}

TEST_F(ShellSessionTest, AtATerminalClosingWithUnsavedChangesAsksWhetherToSave) {
  sealedCopy("asked.dxf");
  const std::string before = slurp(path("asked.dxf"));
  struct Case {
    const char* label;
    std::vector<std::string> answers;  // to "Save changes to asked.dxf?", in turn
    bool saved;
  } cases[] = {
      {"no", {"n"}, false},
      {"cancel, then no", {"c", "n"}, false},
      {"Escape, then no", {"\x1b", "no"}, false},
      {"yes", {"y"}, true},
  };
  for (const Case& c : cases) {
    // The file is restored before each case because the yes case rewrites it.
    fs::remove(path("asked.dxf"));
    std::ofstream(path("asked.dxf"), std::ios::binary) << before;
    sealtest::PtySession person({(*root_ / "prefix/bin/sealcad").string(), "--ukey", "ukey", "shell", "asked.dxf"},
                                root_->string(),
                                {"XDG_DATA_HOME=" + (*root_ / "appdata").string(), "LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8", "TERM=xterm"});
    ASSERT_TRUE(person.started());
    ASSERT_TRUE(person.waitFor("Command: ")) << c.label << person.shown();
    // Escape, then Enter, cancels a prompt.
    person.type("IMAGEFRAME\r");
    ASSERT_TRUE(person.waitFor("Enter image frame setting")) << c.label << person.shown();
    // Escape followed by Enter cancels the open prompt, which the shell reports as *Cancel*.
    person.type("\x1b\r");
    ASSERT_TRUE(person.waitFor("*Cancel*")) << c.label << person.shown();
    // The value given on the same line sets the frame without a prompt and marks the drawing
    // changed, so QUIT asks about saving.
    person.type("IMAGEFRAME 2\r");
    ASSERT_TRUE(person.waitFor("Command: ")) << c.label << person.shown();
    person.type("QUIT\r");
    for (const std::string& answer : c.answers) {
      ASSERT_TRUE(person.waitFor("Save changes to asked.dxf? [Yes/No/Cancel] <Yes>: ")) << c.label << person.shown();
      person.type(answer + "\r");
      // Cancel and Escape keep the shell open. The command prompt returns and QUIT must be typed
      // again, after which the next answer is read. The Escape case spells its answer out as no.
      if (answer == "c" || answer == "\x1b") {
        ASSERT_TRUE(person.waitFor("Command: ")) << c.label << ": QUIT was cancelled\n" << person.shown();
        person.type("QUIT\r");
      }
    }
    EXPECT_EQ(person.wait(), 0) << c.label << person.shown();
    // The file differs from its earlier bytes exactly when the answer was yes.
    EXPECT_EQ(slurp(path("asked.dxf")) != before, c.saved) << c.label << person.shown();
  }
}

}  // namespace
