// The drawing files the installed sealcad works on (docs/drawing-files.md): two writers of one
// drawing at once, a drawing without write permission, a named pipe, a symbolic link, a
// drawing with leftovers of a killed save beside it, and the folder seal pictures go to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/flow_workspace_suite.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::Outcome;
using sealtest::shell;
using sealtest::shellQuoted;
using sealtest::slurp;

// Appended right after a drawing name, so it starts with a space; every sign in these tests uses
// the same certificate, PIN file, layer and placement.
constexpr char kSignArgs[] = " --cert 0 --pin-file pin --layers WALLS --at 100,100 --corner 2000,2000";

// Every helper works inside the workspace folder *root_, where the installed prefix, the ukey, the
// pin file and floor_plan.dxf are found by relative paths.
class DrawingFilesTest : public sealtest::FlowWorkspaceSuite<DrawingFilesTest> {
 public:
  static constexpr const char* kWorkspaceName = "drawing-files";

 protected:

  // The command line that runs the installed sealcad in the workspace; `vars` go before it.
  std::string command(const std::string& args, const std::string& vars = "", const std::string& appdata = "appdata") {
    // XDG_DATA_HOME points at a workspace folder, so each appdata folder acts as a separate user's
    // data folder. The entries in vars become further environment settings, and timeout ends a
    // hung run with status 124.
    return "XDG_DATA_HOME=" + shellQuoted((*root_ / appdata).string()) + " " + vars + " timeout 120 prefix/bin/sealcad --ukey ukey " +
           args;
  }
  Outcome sealcad(const std::string& args, const std::string& vars = "", const std::string& appdata = "appdata") {
    return sealtest::runIn(*root_, command(args, vars, appdata));
  }
  // Runs the commands at the same moment; their outcomes in the same order.
  std::vector<Outcome> together(const std::vector<std::string>& argsList, const std::string& vars = "") {
    const fs::path& r = *root_;
    // Every run goes to the background with & and the script waits for all of them; each run reads
    // /dev/null, and its stdout, stderr and exit status go to outN, errN and rcN in the workspace.
    std::string script = "cd " + shellQuoted(r.string()) + " || exit 1; ";
    for (std::size_t i = 0; i < argsList.size(); ++i) {
      const std::string n = std::to_string(i);
      // The old status file is removed first, so a run that never wrote one reads as empty and
      // gives status -1, not an earlier round's status.
      fs::remove(r / ("rc" + n + ".txt"));
      script += "{ " + command(argsList[i], vars) + " </dev/null >out" + n + ".txt 2>err" + n + ".txt; echo $? >rc" + n +
                ".txt; } & ";
    }
    script += "wait";
    shell(script);
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < argsList.size(); ++i) {
      const std::string n = std::to_string(i);
      Outcome o;
      const std::string rc = slurp(r / ("rc" + n + ".txt"));
      // atoi reads the status from the text echo wrote and stops at the trailing newline.
      o.status = rc.empty() ? -1 : std::atoi(rc.c_str());
      o.out = slurp(r / ("out" + n + ".txt"));
      o.err = slurp(r / ("err" + n + ".txt"));
      outcomes.push_back(o);
    }
    return outcomes;
  }
  // The seal names `sealcad verify --json` lists and how many of them are valid.
  std::vector<std::string> seals(const std::string& drawing, int* valid = nullptr) {
    const Outcome o = sealcad("verify " + drawing + " --json");
    Json::Value report;
    std::istringstream in(o.out);
    in >> report;
    std::vector<std::string> names;
    int good = 0;
    // Only the first drawing in the report is read; asBool adds 1 for each valid seal and 0
    // otherwise.
    for (const Json::Value& seal : report["drawings"][0]["seals"]) {
      names.push_back(seal["name"].asString());
      good += seal["valid"].asBool();
    }
    if (valid) *valid = good;
    return names;
  }
  fs::path path(const std::string& name) const { return *root_ / name; }
  void fresh(const std::string& name) {
    std::error_code ec;
    // The error_code overload keeps a missing file from throwing. The removal is needed because
    // copy_file without overwrite fails when the target exists.
    fs::remove(path(name), ec);
    fs::copy_file(path("floor_plan.dxf"), path(name));
  }

};


TEST_F(DrawingFilesTest, TwoSignsAtOnceBothEndUpInTheDrawing) {
  // The two signs race each other, so several rounds give the collision more chances. The long
  // SEALCAD_LOCK_WAIT lets the second run wait for the first one's lock instead of being refused
  // with status 4.
  for (int round = 0; round < 4; ++round) {
    fresh("race.dxf");
    const std::vector<Outcome> runs = together({"sign race.dxf" + std::string(kSignArgs), "sign race.dxf" + std::string(kSignArgs)},
                                               "SEALCAD_LOCK_WAIT=100");
    std::set<std::string> printed;
    for (const Outcome& o : runs) {
      EXPECT_EQ(o.status, 0) << "round " << round << ": " << o.err;
      if (o.status == 0) printed.insert(o.out);
    }
    int valid = 0;
    const std::vector<std::string> names = seals("race.dxf", &valid);
    // The seal each run prints goes into a set, so two runs that printed the same seal leave only
    // one entry.
    EXPECT_EQ(printed.size(), 2u) << "round " << round << ": both printed the same seal";
    EXPECT_EQ(names.size(), 2u) << "round " << round << ": a seal was lost; printed " << runs[0].out << " and "
                                << runs[1].out << "\n" << runs[0].err << "\n" << runs[1].err;
    EXPECT_EQ(valid, 2) << "round " << round;
  }
}

TEST_F(DrawingFilesTest, ARevocationBesideASigningIsNotLost) {
  for (int round = 0; round < 3; ++round) {
    fresh("race.dxf");
    // The earlier sign creates SIGN_DICT0, which the racing revoke removes.
    ASSERT_EQ(sealcad("sign race.dxf" + std::string(kSignArgs)).status, 0);
    const std::vector<Outcome> runs =
        together({"revoke race.dxf SIGN_DICT0 --pin-file pin", "sign race.dxf" + std::string(kSignArgs)}, "SEALCAD_LOCK_WAIT=100");
    ASSERT_EQ(runs[0].status, 0) << "round " << round << ": " << runs[0].err;
    ASSERT_EQ(runs[1].status, 0) << "round " << round << ": " << runs[1].err;
    // Revoked first: the new seal takes the freed slot; signed first: the new seal is
    // SIGN_DICT1 and SIGN_DICT0 is gone. Either way one seal, the new one.
    int valid = 0;
    const std::vector<std::string> names = seals("race.dxf", &valid);
    EXPECT_EQ(names.size(), 1u) << "round " << round << ": the revocation or the seal was lost";
    EXPECT_EQ(valid, 1) << "round " << round;
  }
}

TEST_F(DrawingFilesTest, ADrawingLockedByAnotherProgramIsRefusedWithStatus4) {
  struct Case {
    const char* name;
    std::string args;
  };
  fresh("held.dxf");
  ASSERT_EQ(sealcad("sign held.dxf" + std::string(kSignArgs)).status, 0);
  const Case cases[] = {
      {"sign", "sign held.dxf" + std::string(kSignArgs)},
      {"revoke", "revoke held.dxf SIGN_DICT0 --pin-file pin"},
      {"sign into a locked output", "sign floor_plan.dxf -o held.dxf" + std::string(kSignArgs)},
  };
  // Another program holds the documented lock: flock(2) on .NAME.lock beside the drawing.
  const int fd = ::open(path(".held.dxf.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The lock is taken without LOCK_NB, and nothing else holds it yet. The short SEALCAD_LOCK_WAIT
  // then makes every case give up quickly with status 4, printing nothing and leaving the drawing
  // byte for byte as it was.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const std::string before = slurp(path("held.dxf"));
  for (const Case& c : cases) {
    const Outcome o = sealcad(c.args, "SEALCAD_LOCK_WAIT=0.3");
    EXPECT_EQ(o.status, 4) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find("cannot write held.dxf: it is in use by another program"), std::string::npos) << c.name << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.name;
    EXPECT_EQ(slurp(path("held.dxf")), before) << c.name;
  }
  ::close(fd);
  // Once the descriptor is closed the lock is gone, and the revoke's success also shows that
  // SIGN_DICT0 survived the refused runs.
  EXPECT_EQ(sealcad("revoke held.dxf SIGN_DICT0 --pin-file pin").status, 0) << "free again";
}

TEST_F(DrawingFilesTest, ADrawingWithoutWritePermissionIsOnlyRead) {
  // Signed under another user's data folder, so opening it here would rebuild its picture
  // and save it, were it writable.
  fresh("ro.dxf");
  fs::create_directories(path("appdata_other/VEMOData/Profile"));
  fs::copy_file(path("appdata/VEMOData/Profile/config.ini"), path("appdata_other/VEMOData/Profile/config.ini"),
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(sealcad("sign ro.dxf" + std::string(kSignArgs), "", "appdata_other").status, 0);
  ASSERT_EQ(::chmod(path("ro.dxf").c_str(), 0444), 0);
  const std::string before = slurp(path("ro.dxf"));
  struct Case {
    const char* name;
    std::string args;
  };
  const Case refused[] = {
      {"sign", "sign ro.dxf" + std::string(kSignArgs)},
      {"revoke", "revoke ro.dxf SIGN_DICT0 --pin-file pin"},
  };
  for (const Case& c : refused) {
    const Outcome o = sealcad(c.args);
    EXPECT_EQ(o.status, 4) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find("cannot write ro.dxf: the file is read-only"), std::string::npos) << c.name << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.name;
    // Root can write a 0444 file, so when the test runs as root, unchanged contents show that
    // sealcad refuses because of the mode bits.
    EXPECT_EQ(slurp(path("ro.dxf")), before) << c.name << ": replaced (root included)";
    EXPECT_EQ(fs::status(path("ro.dxf")).permissions(), fs::perms(0444)) << c.name;
  }
  // Reading still works: verify succeeds, and shell opens the drawing read-only without the
  // picture rebuild saving anything.
  EXPECT_EQ(sealcad("verify ro.dxf").status, 0);
  const Outcome shellRun = sealcad("shell ro.dxf");
  EXPECT_NE(shellRun.err.find("the file is read-only; opened read-only"), std::string::npos) << shellRun.err;
  EXPECT_EQ(slurp(path("ro.dxf")), before) << "the rebuild on open left it alone";
  // Only the output must be writable.
  const Outcome copy = sealcad("sign ro.dxf -o ro_signed.dxf" + std::string(kSignArgs));
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(seals("ro_signed.dxf").size(), 2u);
  ::chmod(path("ro.dxf").c_str(), 0644);
}

TEST_F(DrawingFilesTest, ANamedPipeIsRefusedAtOnceWithStatus3) {
  // Opening a FIFO for reading blocks until a writer appears, so a run that tried it would hang
  // until timeout gave 124; each command must instead fail with status 3 and create no lock file.
  ASSERT_EQ(::mkfifo(path("pipe.dxf").c_str(), 0644), 0);
  for (const std::string& args : std::vector<std::string>{"verify pipe.dxf", "sign pipe.dxf" + std::string(kSignArgs),
                                                         "revoke pipe.dxf SIGN_DICT0 --pin-file pin", "shell pipe.dxf"}) {
    const Outcome o = sealcad(args);
    EXPECT_EQ(o.status, 3) << args << " (124: it hung): " << o.err;
    EXPECT_NE(o.err.find("cannot read pipe.dxf: not a regular file"), std::string::npos) << args << ": " << o.err;
  }
  EXPECT_FALSE(fs::exists(path(".pipe.dxf.lock"))) << "refused before anything was made for it";
}

TEST_F(DrawingFilesTest, SigningThroughALinkSignsItsTargetAndKeepsModeAndOwner) {
  fs::create_directories(path("real"));
  fs::remove(path("real/plan.dxf"));
  fs::copy_file(path("floor_plan.dxf"), path("real/plan.dxf"));
  ASSERT_EQ(::chmod(path("real/plan.dxf").c_str(), 0640), 0);
  // Only root may give a file another owner, so ownership is set and checked only when the test
  // runs as root.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path("real/plan.dxf").c_str(), 4321, 4322), 0);
  }
  fs::remove(path("linked.dxf"));
  // The link's relative target resolves from the workspace folder where the link lives.
  fs::create_symlink("real/plan.dxf", path("linked.dxf"));

  const Outcome o = sealcad("sign linked.dxf" + std::string(kSignArgs));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_symlink(path("linked.dxf"))) << "the link was replaced by a copy";
  int valid = 0;
  EXPECT_EQ(seals("real/plan.dxf", &valid).size(), 1u) << "the target is signed";
  EXPECT_EQ(valid, 1);
  struct stat st {};
  ASSERT_EQ(::stat(path("real/plan.dxf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  // Nothing may be left in the target's folder except the drawing itself, so any temporary file
  // the save used must be gone.
  for (const auto& entry : fs::directory_iterator(path("real")))
    EXPECT_EQ(entry.path().filename(), "plan.dxf") << "left in the target's folder";
}

TEST_F(DrawingFilesTest, TheNextSaveRemovesTemporaryFilesOfAKilledSave) {
  fresh("stale.dxf");
  // The first file is named like a leftover of a killed save and must be removed by the next save;
  // the .bak file is the user's own and must survive it.
  std::ofstream(path(".stale.dxf.k1Ll3d")) << "half a drawing";
  std::ofstream(path(".stale.dxf.bak")) << "the user's own";
  const Outcome o = sealcad("sign stale.dxf" + std::string(kSignArgs));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(fs::exists(path(".stale.dxf.k1Ll3d")));
  EXPECT_TRUE(fs::exists(path(".stale.dxf.bak")));
}

TEST_F(DrawingFilesTest, SealPicturesGoToTheirOwnFolderAndAreRebuiltThereForAnotherUser) {
  const auto files = [&](const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    // The error_code overload turns a folder that does not exist yet into an empty set instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(path(folder), ec)) names.insert(entry.path().filename());
    return names;
  };
  fresh("pictures.dxf");
  const std::set<std::string> before = files("appdata/VEMOData/SealPictures");
  ASSERT_EQ(sealcad("sign pictures.dxf" + std::string(kSignArgs)).status, 0);
  const std::set<std::string> after = files("appdata/VEMOData/SealPictures");
  ASSERT_EQ(after.size(), before.size() + 1) << "one PNG for the new seal";
  EXPECT_EQ(files("appdata"), (std::set<std::string>{"VEMOData"})) << "nothing in the data folder itself";

  // Another user opens it for writing: the picture is rebuilt in that user's folder.
  fs::create_directories(path("appdata_b/VEMOData/Profile"));
  // The second user gets the same config.ini in an empty data folder. Opening the drawing with
  // shell must then rebuild its one picture in that user's SealPictures folder and put nothing
  // else in the data folder.
  fs::copy_file(path("appdata/VEMOData/Profile/config.ini"), path("appdata_b/VEMOData/Profile/config.ini"),
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(sealcad("shell pictures.dxf", "", "appdata_b").status, 0);
  EXPECT_EQ(files("appdata_b/VEMOData/SealPictures").size(), 1u);
  EXPECT_EQ(files("appdata_b"), (std::set<std::string>{"VEMOData"}));
}

}  // namespace
