// The content extension of real sealed drawings, made by the installed sealcad: edits that the
// record's content text cannot see (a block definition edited, a reference scaled, a z moved, a
// line type changed, a value changed in its seventh digit, the seal picture moved, a record text
// rewritten) make the seal invalid with the changed entity named; a read-and-write by ezdxf
// leaves record and extension intact; a seal without an extension verifies by its record, an
// extension without its seal is ignored and reported, and revocation takes the extension away.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "host/db/database.h"
#include "host/runtime/document_manager.h"
#include "storage/records/seal_extension_store.h"
#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

// Certificate slot handed to every Sign call of this suite that makes the base drawing; the
// second-seal test signs with slot 0 instead.
constexpr int kRsaSlot = 1;

// ezdxf edits of the signed floor plan: ext_edit.py SRC DST ACTION.
constexpr char kEditScript[] = R"PY(
import sys, ezdxf
src, dst, action = sys.argv[1:4]
doc = ezdxf.readfile(src)
msp = doc.modelspace()
walls = [e for e in msp if e.dxf.layer == "WALLS" and e.dxftype() == "LINE"]
tables = [e for e in msp if e.dxftype() == "INSERT" and e.dxf.layer == "FURNITURE"]
if action == "block-edited":
    doc.blocks.get("TABLE").add_line((0, 0), (1, 1))
elif action == "reference-scaled":
    tables[0].dxf.xscale = 2
elif action == "z-moved":
    walls[0].dxf.end = walls[0].dxf.end.replace(z=5)
elif action == "linetype-changed":
    if "DASHED" not in doc.linetypes:
        doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25])
    walls[0].dxf.linetype = "DASHED"
elif action == "seventh-digit":
    walls[0].dxf.start = walls[0].dxf.start + (0.001, 0, 0)
elif action == "picture-moved":
    for image in msp.query("IMAGE"):
        image.translate(100, 0, 0)
elif action == "no-extension":
    del doc.rootdict["SEAL_CONTENT_EXT"]
elif action == "no-record":
    doc.rootdict.get("SIGN_DICT0").remove("SIGN_DICT0_XREC")
for entity in (walls[:1] if action not in ("block-edited", "reference-scaled") else tables[:1]):
    print(entity.dxf.handle)
doc.saveas(dst)
)PY";

// Fixture whose tests all start from one signed drawing, ext_signed.dxf, sealed on
// WALLS:FURNITURE; each test writes its own output file, so the shared drawing itself is never
// changed.
class SealExtensionTest : public SealedDrawingTest {
 protected:
  // The script and the signed drawing are made only when ext_signed.dxf is absent, so later tests
  // reuse the first test's seal; the script is written in the same branch, so both exist together.
  void SetUp() override {
    SealedDrawingTest::SetUp();
    if (!fs::exists(ws().path("ext_signed.dxf"))) {
      WriteFile(ws().path("ext_edit.py"), kEditScript);
      const Outcome o = ws().Sign("floor_plan.dxf", "ext_signed.dxf", kRsaSlot, "WALLS:FURNITURE");
      ASSERT_EQ(o.status, 0) << o.err;
    }
  }
  // Runs the edit; answers the handle of the entity it changed ("" when it names none).
  std::string Edit(const std::string& out, const std::string& action) {
    // The script always reads ext_signed.dxf, so each edit is made on the freshly signed drawing
    // and never on an earlier test's output.
    const Outcome o = runIn(ws().root(), "/usr/bin/python3 ext_edit.py ext_signed.dxf " + out + " " + action);
    EXPECT_EQ(o.status, 0) << action << ": " << o.err;
    std::istringstream lines(o.out);
    std::string handle;
    // Only the first whitespace-separated token is kept: the script prints the handle of at most
    // one entity (the first wall line, or the first table for block and reference edits), and
    // nothing leaves the string empty.
    lines >> handle;
    return handle;
  }
};

// A seal just made must verify with exit status 0, and its extension must report no changed
// entities.
TEST_F(SealExtensionTest, ASealJustMadeHasAnIntactExtension) {
  int status = -1;
  const Json::Value seal = ws().VerifyJson("ext_signed.dxf", &status)["seals"][0];
  EXPECT_EQ(status, 0) << seal;
  EXPECT_TRUE(seal["valid"].asBool()) << seal;
  EXPECT_EQ(seal["extension"]["status"].asString(), "intact") << seal["extension"];
  EXPECT_EQ(seal["extension"]["entities"].size(), 0u);
}

TEST_F(SealExtensionTest, ASecondSealLeavesTheFirstSealsExtensionIntact) {
  // The second seal adds its picture, record and extension, and locks the seal layer again:
  // nothing the first seal covers.
  const Outcome second = ws().Sign("ext_signed.dxf", "ext_two.dxf", 0, "WALLS");
  // The first seal's coverage must survive the second seal's new picture, record, extension and
  // relocked seal layer, so both seals stay valid with intact extensions.
  ASSERT_EQ(second.status, 0) << second.err;
  int status = -1;
  const Json::Value drawing = ws().VerifyJson("ext_two.dxf", &status);
  EXPECT_EQ(status, 0) << drawing;
  ASSERT_EQ(drawing["total"].asInt(), 2);
  for (const Json::Value& seal : drawing["seals"]) {
    EXPECT_TRUE(seal["valid"].asBool()) << seal["name"] << ": " << seal["reason"];
    EXPECT_EQ(seal["extension"]["status"].asString(), "intact") << seal["name"] << ": " << seal["extension"];
  }
}

TEST_F(SealExtensionTest, EditsTheContentTextMissesAreNamed) {
  struct Case {
    const char* action;
    const char* part;  // the changed entity's part; empty for a change outside the entities
    const char* what;  // for those: the member of the extension that says what changed
    const char* group;  // the changed value group
    int code;           // a group code the report names in it (0: none)
  };
  // For example, z-moved sets the first wall's end z to 5: it must be reported as a values change
  // in the second-point group naming code 31, matching the text report "second-point 11 21 31"
  // checked below.
  const Case cases[] = {
      {"block-edited", "block", nullptr, "block", 0},
      {"reference-scaled", "values", nullptr, "sizes-and-angles", 41},
      {"z-moved", "values", nullptr, "second-point", 31},
      {"linetype-changed", "properties", nullptr, "properties", 6},
      {"seventh-digit", "values", nullptr, "position", 10},
      {"picture-moved", "", "pictureChanged", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string out = std::string("ext_") + c.action + ".dxf";
    const std::string handle = Edit(out, c.action);
    int status = -1;
    const Json::Value seal = ws().VerifyJson(out, &status)["seals"][0];
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(seal["valid"].asBool());
    // Integrity intact while the seal is invalid shows that the failure comes from the extension
    // alone, with reason code extension-changed.
    EXPECT_EQ(seal["integrity"]["status"].asString(), "intact") << "the record's own rules do not see this edit";
    EXPECT_EQ(seal["reasonCode"].asString(), "extension-changed");
    const Json::Value& extension = seal["extension"];
    EXPECT_EQ(extension["status"].asString(), "changed");
    // A moved picture changes no entity: only the named flag is set, and the entity checks below
    // are skipped.
    if (c.what != nullptr) {
      EXPECT_TRUE(extension[c.what].asBool()) << extension;
      EXPECT_EQ(extension["entities"].size(), 0u) << extension;
      continue;
    }
    // A block edit changes every reference that shows the block; other edits one entity.
    const bool block = std::string(c.action) == "block-edited";
    // Only edits other than the block edit are held to exactly one entity; the block edit is
    // checked for at least one below.
    if (!block) {
      EXPECT_EQ(extension["entities"].size(), 1u) << extension;
    }
    ASSERT_GE(extension["entities"].size(), 1u) << extension;
    bool named = false;
    for (const Json::Value& entity : extension["entities"]) {
      named = named || entity["handle"].asString() == handle;
      EXPECT_EQ(entity["change"].asString(), "modified") << entity;
      // The block edit and the scaled reference both touch the FURNITURE tables; every other case
      // edits a WALLS line.
      const bool onFurniture = block || std::string(c.action) == "reference-scaled";
      EXPECT_EQ(entity["layer"].asString(), onFurniture ? "FURNITURE" : "WALLS");
      ASSERT_EQ(entity["parts"].size(), 1u) << entity;
      EXPECT_EQ(entity["parts"][0].asString(), c.part);
      ASSERT_EQ(entity["values"].size(), 1u) << entity;
      EXPECT_EQ(entity["values"][0]["group"].asString(), c.group) << entity;
      // A code of 0 (the block edit) means the report names no group code to look for.
      if (c.code == 0) continue;
      bool codeNamed = false;
      for (const Json::Value& code : entity["values"][0]["codes"]) codeNamed = codeNamed || code.asInt() == c.code;
      EXPECT_TRUE(codeNamed) << c.code << " is not named: " << entity;
    }
    EXPECT_TRUE(named) << handle << " is not named: " << extension;
    EXPECT_FALSE(extension["pictureChanged"].asBool());
    EXPECT_FALSE(extension["recordChanged"].asBool());
  }

  // The text report of the z-moved drawing written by the loop above must show the same change in
  // words, including the entity's type, layer, group and codes.
  const Outcome text = ws().Sealcad("verify ext_z-moved.dxf");
  EXPECT_NE(text.out.find("content extension:      changed"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("modified:"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("LINE on WALLS (second-point 11 21 31)"), std::string::npos) << text.out;
}

TEST_F(SealExtensionTest, ARewrittenRecordTextIsSeen) {
  struct Case {
    const char* what;
    std::function<void(storage::SealRecord&)> change;
  };
  const Case cases[] = {
      {"seal name", [](storage::SealRecord& r) { r.setText(storage::record_field::kSignName, u"另一枚章"); }},
      {"signing time", [](storage::SealRecord& r) { r.setSignTime(978307200); }},
      {"company", [](storage::SealRecord& r) { r.setText(storage::record_field::kCompany, u"别的公司"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes one text of the record in a copy of the signed drawing; the signature
    // argument is left as it is.
    ASSERT_NO_FATAL_FAILURE(Rewrite(
        "ext_signed.dxf", "ext_rewritten.dxf",
        [&](storage::SealRecord& record, std::vector<std::uint8_t>&) { c.change(record); }, true));
    int status = -1;
    const Json::Value seal = ws().VerifyJson("ext_rewritten.dxf", &status)["seals"][0];
    EXPECT_EQ(status, 1);
    EXPECT_EQ(seal["integrity"]["status"].asString(), "intact") << "the record's texts are not in its content text";
    EXPECT_EQ(seal["reasonCode"].asString(), "extension-changed");
    // The record change is flagged on the extension, since the record's content text does not
    // include these texts.
    EXPECT_TRUE(seal["extension"]["recordChanged"].asBool()) << seal["extension"];
  }
}

TEST_F(SealExtensionTest, AnEzdxfRoundTripKeepsRecordAndExtension) {
  const std::string roundTrip =
      "/usr/bin/python3 -c 'import ezdxf, sys; ezdxf.readfile(sys.argv[1]).saveas(sys.argv[2])' ";
  // ezdxf only reads and saves the drawing; record and extension must both come through unchanged,
  // and the seal must verify with status 0.
  ASSERT_EQ(runIn(ws().root(), roundTrip + "ext_signed.dxf ext_roundtrip.dxf").status, 0);
  int status = -1;
  const Json::Value seal = ws().VerifyJson("ext_roundtrip.dxf", &status)["seals"][0];
  EXPECT_EQ(status, 0) << seal;
  EXPECT_EQ(seal["integrity"]["status"].asString(), "intact");
  EXPECT_EQ(seal["extension"]["status"].asString(), "intact") << seal["extension"];
}

TEST_F(SealExtensionTest, ASealWithoutExtensionVerifiesByItsRecord) {
  // Deleting SEAL_CONTENT_EXT from the root dictionary leaves the seal record, so the seal is
  // checked by its record alone and reports the extension as absent.
  Edit("ext_absent.dxf", "no-extension");
  int status = -1;
  const Json::Value seal = ws().VerifyJson("ext_absent.dxf", &status)["seals"][0];
  EXPECT_EQ(status, 0) << seal;
  EXPECT_TRUE(seal["valid"].asBool());
  EXPECT_EQ(seal["extension"]["status"].asString(), "absent");
  const Outcome text = ws().Sealcad("verify ext_absent.dxf");
  EXPECT_NE(text.out.find("content extension:      absent"), std::string::npos) << text.out;
}

TEST_F(SealExtensionTest, AnExtensionWithoutItsSealIsIgnoredAndReported) {
  // Removing SIGN_DICT0_XREC leaves no seal: verify exits with status 2 and lists the remaining
  // extension under its seal name as an orphan, in the JSON and in the text report.
  Edit("ext_orphan.dxf", "no-record");
  int status = -1;
  const Json::Value drawing = ws().VerifyJson("ext_orphan.dxf", &status);
  EXPECT_EQ(status, 2) << "no seal is left";
  EXPECT_EQ(drawing["total"].asInt(), 0);
  ASSERT_EQ(drawing["orphanExtensions"].size(), 1u) << drawing;
  EXPECT_EQ(drawing["orphanExtensions"][0].asString(), "SIGN_DICT0");
  const Outcome text = ws().Sealcad("verify ext_orphan.dxf");
  EXPECT_NE(text.out.find("content extension without its seal record (ignored): SIGN_DICT0"), std::string::npos)
      << text.out;
}

TEST_F(SealExtensionTest, RevocationRemovesTheExtension) {
  // Revocation works on a copy, so the shared signed drawing keeps its seal for the other tests.
  fs::copy_file(ws().path("ext_signed.dxf"), ws().path("ext_revoked.dxf"), fs::copy_options::overwrite_existing);
  const Outcome revoked = ws().Sealcad("revoke ext_revoked.dxf SIGN_DICT0 --pin-file pin");
  ASSERT_EQ(revoked.status, 0) << revoked.err;
  OpenDrawing("ext_revoked.dxf");
  std::vector<std::uint8_t> extension, signature;
  // After revocation the extension of SIGN_DICT0 must be gone from the drawing, which the store
  // reports as eKeyNotFound.
  EXPECT_EQ(storage::ReadSealExtension(acdbHostApplicationServices()->workingDatabase(), u"SIGN_DICT0", extension,
                                       signature),
            Acad::eKeyNotFound);
  acDocManagerPtr()->closeAll();
}

}  // namespace
}  // namespace sealtest
