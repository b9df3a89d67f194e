// Sign, verify and revoke end to end through the installed tree: the build installed into a
// scratch prefix, a software key with an SM2 and an RSA certificate, sealcloud on a loopback
// port, and drawings changed by an independent DXF program (ezdxf under /usr/bin/python3).
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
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
using sealtest::Outcome;
using sealtest::shell;
using sealtest::shellQuoted;
using sealtest::slurp;

// The workspace shared by the suite: made once, since key creation and installation are slow.
class SignVerifyRevokeTest : public sealtest::FlowWorkspaceSuite<SignVerifyRevokeTest> {
 public:
  // FlowWorkspaceSuite hands this name to makeFlowWorkspace, so the shared scratch folder is made
  // as "flow-e2e-XXXXXX" in the temporary folder.
  static constexpr const char* kWorkspaceName = "flow-e2e";

 protected:

  // Runs the installed sealcad in the workspace with the workspace's key and user folders.
  Outcome sealcad(const std::string& args, const std::string& ukey = "ukey") {
    // XDG_DATA_HOME keeps sealcad's local application data inside the workspace. `args` and `ukey`
    // are spliced in unquoted, so a multi-word `args` becomes several program arguments. runIn
    // runs from the workspace root, so drawing names are relative to it.
    return sealtest::runIn(*root_, "XDG_DATA_HOME=" + shellQuoted((*root_ / "appdata").string()) +
                                       " prefix/bin/sealcad --ukey " + ukey + " " + args);
  }
  // `cert` is an index into the key device's certificates; the first test pairs 0 with its sm2
  // case and 1 with its rsa case.
  Outcome sign(const std::string& in, const std::string& out, int cert, const std::string& layers) {
    // The PIN file and the placement are fixed, and an empty `layers` drops --layers altogether.
    // For example, sign("floor_plan.dxf", "a.dxf", 1, "WALLS") runs "sign floor_plan.dxf -o a.dxf
    // --cert 1 --pin-file pin --layers WALLS --at 100,100 --corner 2000,2000".
    return sealcad("sign " + in + " -o " + out + " --cert " + std::to_string(cert) + " --pin-file pin" +
                   (layers.empty() ? "" : " --layers " + layers) + " --at 100,100 --corner 2000,2000");
  }
  // Reads the report that verify --json prints and returns only the first entry of "drawings".
  // Every caller here verifies a single drawing, and the exit status goes out through `status`.
  Json::Value verifyJson(const std::string& drawing, int* status) {
    const Outcome o = sealcad("verify " + drawing + " --json");
    *status = o.status;
    Json::Value report;
    std::istringstream in(o.out);
    in >> report;
    return report["drawings"][0];
  }
  // An edit by ezdxf: edit.py SRC DST ACTION LAYER.
  int edit(const std::string& in, const std::string& out, const std::string& action, const std::string& layer) {
    // The words go to edit.py unquoted. A `layer` of "-" stands in the layer slot for actions that
    // take no layer, such as move-seal.
    return shell("cd " + shellQuoted(root_->string()) + " && /usr/bin/python3 edit.py " + in + " " + out + " " + action +
                 " " + layer);
  }
  // An absolute path inside the workspace, used where the test reads files itself with slurp
  // instead of passing names to sealcad.
  fs::path path(const std::string& name) const { return *root_ / name; }

};


// Both certificates sign the same two layers into separate outputs. The report must name each
// certificate's holder, list both layers and carry the seal's version string.
TEST_F(SignVerifyRevokeTest, SealOfEitherAlgorithmVerifiesAndNamesItsSigner) {
  struct Case {
    const char* name;
    int cert;
    const char* holder;
  };
  for (const Case& c : {Case{"sm2", 0, "张工"}, Case{"rsa", 1, "李工"}}) {
    const std::string out = std::string("either_") + c.name + ".dxf";
    const Outcome signed_ = sign("floor_plan.dxf", out, c.cert, "WALLS:DOORS");
    ASSERT_EQ(signed_.status, 0) << c.name << ": " << signed_.err;
    // sign prints the name of the seal record it made. The first seal in an unsealed drawing takes
    // slot 0.
    EXPECT_EQ(signed_.out, "SIGN_DICT0\n") << c.name;
    int status = -1;
    const Json::Value drawing = verifyJson(out, &status);
    EXPECT_EQ(status, 0) << c.name;
    ASSERT_EQ(drawing["total"].asInt(), 1) << c.name;
    const Json::Value& seal = drawing["seals"][0];
    EXPECT_TRUE(seal["valid"].asBool()) << c.name << ": " << seal["reason"].asString();
    EXPECT_EQ(seal["signer"]["holder"].asString(), c.holder) << c.name << ": " << seal["signer"];
    EXPECT_EQ(seal["layers"].size(), 2u) << c.name;
    EXPECT_EQ(seal["version"].asString(), "v1.3.1") << c.name;
  }
}

// --layers takes a colon-separated list. Repeats collapse, and the third case shows that a name
// differing only in letter case counts as the same layer, reported as WALLS.
TEST_F(SignVerifyRevokeTest, ALayerNamedTwiceIsProtectedOnce) {
  struct Case {
    const char* layers;
    std::vector<std::string> protectedLayers;
  };
  const Case cases[] = {
      {"WALLS:WALLS:DOORS", {"WALLS", "DOORS"}},
      {"WALLS:WALLS", {"WALLS"}},
      {"WALLS:walls", {"WALLS"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A numbered output per case, so each case signs a fresh copy of floor_plan.dxf and seals
    // never pile up in one file.
    const std::string out = "twice_" + std::to_string(n++) + ".dxf";
    const Outcome signed_ = sign("floor_plan.dxf", out, 0, c.layers);
    ASSERT_EQ(signed_.status, 0) << c.layers << ": " << signed_.err;
    int status = -1;
    const Json::Value seal = verifyJson(out, &status)["seals"][0];
    EXPECT_EQ(status, 0) << c.layers;
    EXPECT_TRUE(seal["valid"].asBool()) << c.layers << ": " << seal["reason"].asString();
    std::vector<std::string> layers;
    for (const Json::Value& layer : seal["layers"]) layers.push_back(layer.asString());
    // Both lists are sorted because only the set of protected layers is checked, not the order the
    // report gives them in.
    std::sort(layers.begin(), layers.end());
    std::vector<std::string> expected = c.protectedLayers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(layers, expected) << c.layers;
  }
}

// Compares whole files byte for byte: sign -o may write only its output, and verify may write
// nothing at all.
TEST_F(SignVerifyRevokeTest, SignWithOutputLeavesTheInputAndVerifyLeavesEveryFileAlone) {
  const std::string before = slurp(path("floor_plan.dxf"));
  ASSERT_EQ(sign("floor_plan.dxf", "untouched.dxf", 1, "WALLS").status, 0);
  EXPECT_EQ(slurp(path("floor_plan.dxf")), before) << "sign -o wrote the input drawing";
  const std::string signedBytes = slurp(path("untouched.dxf"));
  int status = -1;
  verifyJson("untouched.dxf", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slurp(path("untouched.dxf")), signedBytes) << "verify changed the drawing";
}

// The seal covers WALLS and DOORS only. Edits on TEXT or FURNITURE must leave it valid, while any
// edit on a protected layer breaks it with "content changed".
TEST_F(SignVerifyRevokeTest, EditsBreakTheSealOnlyOnProtectedLayers) {
  ASSERT_EQ(sign("floor_plan.dxf", "edits.dxf", 1, "WALLS:DOORS").status, 0);
  struct Case {
    const char* action;
    const char* layer;
    bool valid;
    const char* reason = "content changed";
  };
  // Moving the seal picture leaves the record's content text as it was; the seal's content
  // extension covers the picture entity.
  const Case cases[] = {
      {"move", "WALLS", false}, {"add", "WALLS", false}, {"erase", "DOORS", false},
      {"move", "TEXT", true},   {"add", "TEXT", true},   {"erase", "FURNITURE", true},
      {"move-seal", "-", false, "content extension changed"},
  };
  // Every case edits the same signed edits.dxf into edited.dxf, overwriting it, so each verdict
  // reflects exactly one edit.
  for (const Case& c : cases) {
    const std::string label = std::string(c.action) + " on " + c.layer;
    ASSERT_EQ(edit("edits.dxf", "edited.dxf", c.action, c.layer), 0) << label;
    int status = -1;
    const Json::Value drawing = verifyJson("edited.dxf", &status);
    ASSERT_EQ(drawing["total"].asInt(), 1) << label;
    const Json::Value& seal = drawing["seals"][0];
    EXPECT_EQ(seal["valid"].asBool(), c.valid) << label << ": " << seal["reason"].asString();
    // The exit status follows the seal: 0 while it holds, 1 once it is broken.
    EXPECT_EQ(status, c.valid ? 0 : 1) << label;
    if (!c.valid) {
      EXPECT_EQ(seal["reason"].asString(), c.reason) << label;
    }
  }
}

// Three seals take slots 0, 1 and 2. Revoking slot 1 leaves a gap, and the next sign must fill
// that gap instead of appending SIGN_DICT3. Revoking also needs the certificate that signed the
// seal, which is cert 0 for slot 1.
TEST_F(SignVerifyRevokeTest, RevokedSlotIsFilledFirstAndOnlyTheSigningCertificateRevokes) {
  ASSERT_EQ(sign("floor_plan.dxf", "gap.dxf", 1, "WALLS").status, 0);
  // Input and output are the same file, so the seal is added in place.
  ASSERT_EQ(sign("gap.dxf", "gap.dxf", 0, "DOORS").out, "SIGN_DICT1\n");
  ASSERT_EQ(sign("gap.dxf", "gap.dxf", 1, "TEXT").out, "SIGN_DICT2\n");

  // A key device holding another certificate: refused, and the seal stays.
  const Outcome refused = sealcad("revoke gap.dxf SIGN_DICT1 --pin-file pin", "other");
  // A device that offers no usable certificate is refused with status 1 and its own message.
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("无可用证书，请插入UKey"), std::string::npos) << refused.err;
  // A device without the certificate that signed the seal is also refused with status 1, but with
  // a different message asking for the signing certificate.
  const Outcome wrong = sealcad("revoke gap.dxf SIGN_DICT1 --pin-file pin", "rsa_only");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("请插入签章时使用的证书"), std::string::npos) << wrong.err;
  int status = -1;
  // Both refusals must have left all three seals in place.
  EXPECT_EQ(verifyJson("gap.dxf", &status)["total"].asInt(), 3);

  const Outcome revoked = sealcad("revoke gap.dxf SIGN_DICT1 --pin-file pin");
  ASSERT_EQ(revoked.status, 0) << revoked.err;
  const Json::Value left = verifyJson("gap.dxf", &status);
  ASSERT_EQ(left["total"].asInt(), 2);
  // The remaining seals keep their names and are reported in slot order, 0 then 2.
  EXPECT_EQ(left["seals"][0]["name"].asString(), "SIGN_DICT0");
  EXPECT_EQ(left["seals"][1]["name"].asString(), "SIGN_DICT2");
  EXPECT_EQ(status, 0) << "the other seals stay valid";

  // The freed slot 1 is taken again.
  EXPECT_EQ(sign("gap.dxf", "gap.dxf", 0, "WALLS").out, "SIGN_DICT1\n");
}

TEST_F(SignVerifyRevokeTest, RevokingTheLastSealRemovesTheListTexts) {
  ASSERT_EQ(sign("floor_plan.dxf", "last.dxf", 0, "WALLS").status, 0);
  ASSERT_EQ(sign("last.dxf", "last.dxf", 1, "DOORS").status, 0);
  // Opened where the pictures are missing, the drawing gets its pictures rebuilt and the map.
  ASSERT_EQ(shell("cd " + shellQuoted(root_->string()) + " && echo QUIT | XDG_DATA_HOME=" +
                  shellQuoted(path("rebuilt").string()) + " prefix/bin/sealcad --ukey ukey shell last.dxf >/dev/null 2>&1"),
            0);
  // The shell session above ran with an empty XDG_DATA_HOME and quit on the QUIT read from stdin.
  // Reloading must have written the ExtraDie_XREC map into the file before anything is revoked.
  ASSERT_NE(slurp(path("last.dxf")).find("ExtraDie_XREC"), std::string::npos) << "the reload wrote the map";
  ASSERT_EQ(sealcad("revoke last.dxf SIGN_DICT0 --pin-file pin").status, 0);
  // The map stays as long as any seal remains.
  EXPECT_NE(slurp(path("last.dxf")).find("ExtraDie_XREC"), std::string::npos) << "one seal is left";
  ASSERT_EQ(sealcad("revoke last.dxf SIGN_DICT1 --pin-file pin").status, 0);
  const std::string text = slurp(path("last.dxf"));
  EXPECT_EQ(text.find("ExtraDie_XREC"), std::string::npos);
  EXPECT_EQ(text.find("ExtraDict_XREC"), std::string::npos);
  int status = -1;
  EXPECT_EQ(verifyJson("last.dxf", &status)["total"].asInt(), 0);
  // Status 2 means no seal, the same status an unsealed drawing gets in the last test.
  EXPECT_EQ(status, 2) << "no seal left";
}

TEST_F(SignVerifyRevokeTest, SealVerifiesOnAnotherMachineAndCanBeRevokedAfterTheReload) {
  ASSERT_EQ(sign("floor_plan.dxf", "travel.dxf", 1, "WALLS").status, 0);
  // Another machine: empty local application data, so the picture files are missing there.
  const std::string other = "XDG_DATA_HOME=" + shellQuoted(path("elsewhere").string());
  const std::string base = "cd " + shellQuoted(root_->string()) + " && " + other + " prefix/bin/sealcad --ukey ukey ";
  EXPECT_EQ(shell(base + "verify travel.dxf >/dev/null 2>&1"), 0);
  EXPECT_EQ(shell("cd " + shellQuoted(root_->string()) + " && echo QUIT | " + other +
                  " prefix/bin/sealcad --ukey ukey shell travel.dxf >/dev/null 2>&1"),
            0);
  // Opening the drawing in the shell session rebuilds the picture files under "elsewhere" and
  // leaves exactly one IMAGE in modelspace.
  EXPECT_FALSE(fs::is_empty(path("elsewhere"))) << "the reload rebuilt the picture files";
  const std::string countImages = "cd " + shellQuoted(root_->string()) +
                                  " && /usr/bin/python3 -c 'import ezdxf, sys; "
                                  "sys.exit(len(ezdxf.readfile(sys.argv[1]).modelspace().query(\"IMAGE\")))' travel.dxf";
  EXPECT_EQ(shell(countImages), 1) << "the reload replaced the image";
  // The revoke uses the same data home as the reload, so it must find the rebuilt image through
  // the map.
  EXPECT_EQ(shell(base + "revoke travel.dxf SIGN_DICT0 --pin-file pin >/dev/null 2>&1"), 0);
  EXPECT_EQ(slurp(path("travel.dxf")).find("SIGN_DICT0_XREC"), std::string::npos);
  EXPECT_EQ(shell(countImages), 0) << "the re-created image was found through the map and erased";
}

TEST_F(SignVerifyRevokeTest, UsageAndUnreadableDrawingsGiveTheirStatuses) {
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"verify missing.dxf", 3},
      {"verify floor_plan.dxf", 2},
      {"verify floor_plan.dxf missing.dxf", 3},
      {"revoke floor_plan.dxf SIGN_DICT100", 64},
      {"sign floor_plan.dxf --at 1", 64},
      {"sign floor_plan.dxf -o x.dxf --cert 0 --pin-file pin --layers NOPE --at 1,1 --corner 2,2", 1},
      {"sign no/such/folder.dxf --cert 0 --pin-file pin --layers WALLS --at 1,1 --corner 2,2", 3},
      {"revoke no/such/folder.dxf SIGN_DICT0 --pin-file pin", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(sealcad(c.args).status, c.status) << c.args;
}

}  // namespace
