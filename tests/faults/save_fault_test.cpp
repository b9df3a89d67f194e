// Signing and revoking through the installed sealcad while one file-system call of the drawing
// save goes wrong (tests/faults/save_fault_preload.cpp): whichever call it is, and whether it
// reports an error or the process dies just before it, the drawing on disk is afterwards
// either byte for byte the one from before or a complete drawing with the new state, and a
// reported failure gives exit status 4.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/flow_workspace_suite.h"
#include "tests/testing/shell_helpers.h"

namespace {

namespace fs = std::filesystem;
using sealtest::env;
using sealtest::Outcome;
using sealtest::shell;
using sealtest::shellQuoted;
using sealtest::slurp;

// Temporary files a save left beside `drawing`.
std::vector<std::string> leftovers(const fs::path& drawing) {
  std::vector<std::string> found;
  const std::string prefix = "." + drawing.filename().string() + ".";
  for (const auto& entry : fs::directory_iterator(drawing.parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().filename());
  return found;
}

class SaveFaultTest : public sealtest::FlowWorkspaceSuite<SaveFaultTest> {
 public:
  static constexpr const char* kWorkspaceName = "save-faults";

 protected:
  void SetUp() override {
    FlowWorkspaceSuite::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(env("SEALCAD_SAVE_FAULT_LIB", "").empty()) << "the preload library is not known";
  }

  // Runs the installed sealcad; with `faultAt` > 0 the save's call of that number goes wrong
  // in `mode` ("fail" or "kill"). Every save call is logged to calls.log.
  Outcome sealcad(const std::string& args, int faultAt = 0, const std::string& mode = "fail") {
    const fs::path& r = *root_;
    fs::remove(r / "calls.log");
    return sealtest::runIn(r, "XDG_DATA_HOME=" + shellQuoted((r / "appdata").string()) + " " +
                                  sealtest::saveFaultPreload() +
                                  " SEALCAD_SAVE_FAULT_LOG=calls.log SEALCAD_SAVE_FAULT_AT=" + std::to_string(faultAt) +
                                  " SEALCAD_SAVE_FAULT_MODE=" + mode + " prefix/bin/sealcad --ukey ukey " + args);
  }
  // The calls of the last run, one name each.
  std::vector<std::string> calls() const {
    std::vector<std::string> names;
    std::istringstream in(slurp(*root_ / "calls.log"));
    long number = 0;
    std::string name;
    while (in >> number >> name) names.push_back(name);
    return names;
  }
  int verifyStatus(const std::string& drawing) {
    return shell("cd " + shellQuoted(root_->string()) + " && XDG_DATA_HOME=" + shellQuoted((*root_ / "appdata").string()) +
                 " prefix/bin/sealcad --ukey ukey verify " +
                 drawing + " </dev/null >/dev/null 2>&1");
  }
  fs::path path(const std::string& name) const { return *root_ / name; }

  // Runs `command` (on work.dxf, a fresh copy of `before`) once without faults to learn its
  // save calls, then once per call and mode with that call broken. `newStatus` is what
  // `sealcad verify` says of a drawing that was saved completely. A command that opens the
  // drawing for writing may save it twice: once when it is loaded (the seal pictures are
  // rebuilt and the list of erased pictures is rewritten; the seals stay as they are) and once
  // at the end. With `loadSaveStatus` >= 0, a whole drawing of which `sealcad verify` says that
  // status is the load-time save's result: allowed only when the run reports the later failure.
  void breakEveryCall(const std::string& what, const std::string& before, const std::string& command,
                      int newStatus, int loadSaveStatus = -1) {
    const fs::path work = path("work.dxf");
    const std::string old = slurp(path(before));
    fs::copy_file(path(before), work, fs::copy_options::overwrite_existing);
    const Outcome clean = sealcad(command);
    ASSERT_EQ(clean.status, 0) << what << ": " << clean.err;
    ASSERT_EQ(verifyStatus("work.dxf"), newStatus) << what << ": the undisturbed run";
    const std::vector<std::string> names = calls();
    ASSERT_GE(names.size(), 5u) << what << ": a save creates, writes, flushes, closes and renames";

    for (const std::string mode : {"fail", "kill"}) {
      for (std::size_t at = 1; at <= names.size(); ++at) {
        const std::string label = what + ", " + mode + " at call " + std::to_string(at) + " (" + names[at - 1] + ")";
        fs::copy_file(path(before), work, fs::copy_options::overwrite_existing);
        const Outcome broken = sealcad(command, static_cast<int>(at), mode);
        const std::string after = slurp(work);
        if (after == old) {
          // The save did not happen: the run must say so.
          if (mode == "fail") {
            EXPECT_EQ(broken.status, 4) << label << "\n" << broken.err;
            EXPECT_TRUE(leftovers(work).empty()) << label << ": " << leftovers(work).front();
          } else {
            EXPECT_EQ(broken.status, 128 + 9) << label;
          }
        } else if (const int now = verifyStatus("work.dxf"); now != newStatus) {
          // Not the new drawing: then only the load-time save may have happened, and the run
          // must have failed.
          EXPECT_TRUE(loadSaveStatus >= 0 && now == loadSaveStatus)
              << label << ": neither the old drawing nor a whole new one (verify says " << now << ")";
          EXPECT_EQ(broken.status, mode == "fail" ? 4 : 128 + 9) << label << ": a half-done run reported success\n"
                                                                << broken.err;
        }
        for (const std::string& name : leftovers(work)) fs::remove(work.parent_path() / name);
      }
    }
  }

};


const char kSign[] = "sign work.dxf --cert 0 --pin-file pin --layers WALLS:DOORS --at 100,100 --corner 2000,2000";

TEST_F(SaveFaultTest, SigningBrokenAtAnySaveCallLeavesTheOldDrawingOrTheSignedOne) {
  breakEveryCall("signing", "floor_plan.dxf", kSign, 0);
}

// A revocation opens the drawing for writing, so the drawing is saved on load and again once the
// seal is gone; a run broken in the second save leaves the first save's drawing, whose seal
// still verifies, and must say that it failed.
TEST_F(SaveFaultTest, RevocationBrokenAtAnySaveCallLeavesTheSealedDrawingOrTheRevokedOne) {
  fs::copy_file(path("floor_plan.dxf"), path("work.dxf"), fs::copy_options::overwrite_existing);
  const Outcome signed_ = sealcad(kSign);
  ASSERT_EQ(signed_.status, 0) << signed_.err;
  fs::copy_file(path("work.dxf"), path("sealed.dxf"), fs::copy_options::overwrite_existing);
  // Verify finds no seal once the only one is revoked.
  breakEveryCall("revocation", "sealed.dxf", "revoke work.dxf SIGN_DICT0 --pin-file pin", 2, 0);
}

TEST_F(SaveFaultTest, SigningIntoANewFileThatCannotBeSavedLeavesNoFileBehind) {
  fs::remove(path("fresh.dxf"));
  const Outcome broken = sealcad(
      "sign floor_plan.dxf -o fresh.dxf --cert 0 --pin-file pin --layers WALLS --at 100,100 --corner 2000,2000", 2);
  EXPECT_EQ(broken.status, 4) << broken.err;
  EXPECT_NE(broken.err.find("sealcad: "), std::string::npos) << "the failed save is explained: " << broken.err;
  EXPECT_FALSE(fs::exists(path("fresh.dxf")));
  EXPECT_TRUE(leftovers(path("fresh.dxf")).empty());
}

}  // namespace
