// The separate verdicts of `sealcad verify` on real sealed drawings: a genuine seal of a
// certificate that the workspace's authority issued is valid; a forged seal of a self-signed
// certificate with the same subject name, and a seal whose certificate had expired when it was
// made, are not; a record whose signing time was rewritten shows the signed time and flags the
// claim; a seal over no entity, or over layers the drawing lacks, is flagged. Each verdict is
// checked in the text report, the JSON report (against docs/verify-report.schema.json) and the
// verification dialog of the installed module.
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>

#include "host/runtime/command_processor.h"
#include "host/runtime/dynamic_linker.h"
#include "platform/dui/scripted_frontend.h"
#include "platform/dui/skin_window.h"
#include "platform/os/codepage.h"
#include "storage/records/seal_data.h"
#include "storage/records/seal_dictionary.h"
#include "support/helpers.h"
#include "tests/sealed_drawing_workspace.h"

namespace sealtest {
namespace {

constexpr int kSm2Slot = 0;
constexpr int kRsaSlot = 1;

// Reads a whole sealcad `--json` stdout into one value through jsoncpp's stream extractor. Report
// and the schema test both go through it, so each of them sees the same parse of the same text.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  in >> value;
  return value;
}

// The dialog's control texts and names are UTF-16, while the expectations in these tests are
// narrow UTF-8 literals. Every text that DialogReader keeps passes through this conversion, so map
// keys and values compare directly with those literals.
std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8Lossy(text); }

// What the verification dialog showed for one seal: control name -> text.
using DialogTexts = std::map<std::string, std::string>;

// Shows every seal of the dialog in turn and keeps the texts of its labels.
class DialogReader : public dui::ScriptedFrontend {
 public:
  DialogReader() : dui::ScriptedFrontend(nullptr) {}
  // Called when GLOBAL_SIGNCHECK opens its dialog modally. Before the scripted base run takes
  // over, each row of the seal list is selected in turn, so the dialog fills its labels for that
  // seal, and those labels are copied out. The rows are read in list order, so seals[0] is the
  // first listed seal.
  int RunModal(dui::SkinWindow& window) override {
    static const char16_t* const kLabels[] = {
        u"textSignMark", u"signName",     u"signtime",          u"verifyResult", u"signer",
        u"signerIssuer", u"signerFingerprint", u"signedTime", u"coverage",     u"claimNote"};
    // Without a `signlist` control the row count is 0 and nothing is recorded. The callers'
    // ASSERT_EQ on the size then fails, rather than the reader dereferencing a null control.
    dui::Control* list = window.FindControl(u"signlist");
    const std::size_t rows = list != nullptr ? list->GetCount() : 0;
    for (std::size_t row = 0; row < rows; ++row) {
      dui::ApplyAction(window, dui::DialogAction::SelectItem(u"signlist", static_cast<int>(row)));
      DialogTexts texts;
      // Labels the dialog lacks are left out of the map rather than stored empty. A later `.at()`
      // on such a label throws, and gtest reports that as a failure of the test.
      for (const char16_t* label : kLabels)
        if (dui::Control* control = window.FindControl(label)) texts[Utf8(label)] = Utf8(control->GetText());
      seals.push_back(std::move(texts));
    }
    // The base run is left to finish the dialog after all rows are read. Its result is returned so
    // the command ends as it would without the reader.
    return dui::ScriptedFrontend::RunModal(window);
  }
  // One label-to-text map per row of the seal list, in the order the rows were selected.
  std::vector<DialogTexts> seals;
};

class SealVerdictsTest : public SealedDrawingTest {
 protected:
  void SetUp() override {
    SealedDrawingTest::SetUp();
    // Signing is skipped when the genuine drawing is already in the workspace. Both seals are then
    // reused as they are, so every test that reads them sees the same two files.
    if (!fs::exists(ws().path("verdict_genuine.dxf"))) {
      // The genuine seal (RSA slot, issued by the workspace's authority) and a forgery: a key
      // made by someone else with a self-signed certificate of the same subject and seal.
      const Outcome genuine = ws().Sign("floor_plan.dxf", "verdict_genuine.dxf", kRsaSlot, "WALLS:DOORS");
      ASSERT_EQ(genuine.status, 0) << genuine.err;
      // Slot 0 is taken from the "forged" key set here, not from the workspace's SM2 slot. That is
      // why this seal's certificate is self-signed while it carries the genuine seal's subject.
      const Outcome forged = ws().Sign("floor_plan.dxf", "verdict_forged.dxf", 0, "WALLS:DOORS", "forged");
      ASSERT_EQ(forged.status, 0) << forged.err;
    }
  }
  void TearDown() override {
    // Only a module that Dialog actually loaded is unloaded. The next test's fixture instance
    // therefore starts with the module out, and its own Dialog loads it again.
    if (moduleLoaded_) acrxDynamicLinker()->unloadModule(u"ArxVemoCad.arx", false);
    SealedDrawingTest::TearDown();
  }

  // `sealcad verify ARGS --json` as a whole document; *status gets the exit status.
  Json::Value Report(const std::string& args, int* status) const {
    // The exit status is stored before parsing, so callers get it even when stdout is not valid
    // JSON. Stderr is not part of the parsed report.
    const Outcome o = ws().Sealcad("verify " + args + " --json");
    *status = o.status;
    return Parse(o.out);
  }
  Json::Value Seal(const std::string& drawing, int* status) const {
    // Only the first seal of the first drawing is returned, so this suits single-drawing
    // arguments. A missing drawing or seal comes back as a null value, which makes the callers'
    // asBool and asString checks fail rather than crash.
    return Report(drawing, status)["drawings"][0]["seals"][0];
  }

  // The dialog texts of each seal of `drawing`, from the installed module loaded into this
  // host, as a CAD user sees them.
  std::vector<DialogTexts> Dialog(const std::string& drawing) {
    // The module is loaded at most once per test, on the first Dialog call. TearDown unloads it
    // again through moduleLoaded_.
    if (!moduleLoaded_) {
      // Whatever the load writes to stderr is captured here and then discarded, so it does not
      // clutter the test log.
      testing::internal::CaptureStderr();  // the key library preload reports there
      const bool loaded = acrxDynamicLinker()->loadModule(
          platform::Utf8ToUtf16Lossy(ws().path("prefix/lib/sealcad/ArxVemoCad.arx").string()).c_str(), false);
      testing::internal::GetCapturedStderr();
      // On a failed load moduleLoaded_ stays false, so TearDown does not try to unload. The next
      // Dialog call in the same test tries the load again.
      EXPECT_TRUE(loaded) << acrxDynamicLinker()->lastError();
      moduleLoaded_ = loaded;
    }
    // The drawing must be the open document before the command runs, because GLOBAL_SIGNCHECK
    // reports on that document.
    OpenDrawing(drawing);
    DialogReader reader;
    // With the reader as the default frontend, the modal verification dialog reaches
    // DialogReader::RunModal instead of waiting for a user.
    dui::SetDefaultFrontend(&reader);
    EXPECT_TRUE(hostCommandProcessor().runCommand(u"GLOBAL_SIGNCHECK"));
    // Runs what the command left queued; the dialog only appears, and `seals` is only filled, once
    // this has run.
    hostCommandProcessor().runQueuedStrings();
    // The reader is a local that is destroyed on return. The default frontend is therefore cleared
    // first, so no later dialog reaches a dead object.
    dui::SetDefaultFrontend(nullptr);
    return reader.seals;
  }

  // Copies the seal data of `slot` from `from` into the drawing `into`, saved as `out`.
  void Transplant(const std::string& from, const std::string& into, const std::string& out) {
    // The SIGN_DICT0 record is copied as raw bytes in a fixed-size buffer, so the seal reaches the
    // other drawing exactly as it was stored. Nothing is re-signed or re-encoded on the way.
    OpenDrawing(from);
    std::vector<std::uint8_t> data(storage::kSealDataBufferSize, 0);
    ASSERT_EQ(storage::ReadRecordData(u"SIGN_DICT0", u"SIGN_DICT0_XREC", data), Acad::eOk);
    // The target drawing is opened to be saved under `out`, which leaves the `into` file itself
    // unchanged.
    OpenDrawing(into, out);
    StoreRawSeal(u"SIGN_DICT0", data);
    SaveDrawing();
    // Closing all documents releases both files, so the next OpenDrawing or sealcad run can use
    // them.
    acDocManagerPtr()->closeAll();
  }

  // The SHA-256 fingerprint of a DER certificate file as the openssl command prints it.
  std::string Fingerprint(const std::string& certificate) const {
    // The command's output goes to fingerprint.txt in the workspace root, and only the text after
    // '=' is kept. For example, a line ending in `Fingerprint=AA:BB` with a newline yields
    // `AA:BB`.
    const std::string command = "cd " + shellQuoted(ws().root().string()) + " && openssl x509 -inform DER -in " +
                                certificate + " -noout -fingerprint -sha256 > fingerprint.txt";
    EXPECT_EQ(shell(command), 0);
    std::string text = slurp(ws().path("fingerprint.txt"));
    const std::size_t equals = text.find('=');
    // When the output has no '=', the result is an empty string. That never equals a fingerprint
    // from the report, so the caller's check fails.
    text = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  bool moduleLoaded_ = false;
};

// Exit status 0 means a valid seal. Status 5 means the content is intact but the signer is not
// trusted, as the checks below spell out.
TEST_F(SealVerdictsTest, GenuineSealIsValidAndAForgedSelfSignedOneIsNotTrusted) {
  int status = -1;
  const Json::Value genuine = Seal("verdict_genuine.dxf", &status);
  EXPECT_EQ(status, 0) << genuine;
  EXPECT_TRUE(genuine["valid"].asBool()) << genuine;
  EXPECT_EQ(genuine["reasonCode"].asString(), "");
  EXPECT_EQ(genuine["integrity"]["status"].asString(), "intact");
  const Json::Value& signer = genuine["signer"];
  EXPECT_TRUE(signer["trusted"].asBool());
  EXPECT_TRUE(signer["proven"].asBool());
  EXPECT_FALSE(signer["selfSigned"].asBool());
  EXPECT_EQ(signer["holder"].asString(), "李工");
  EXPECT_EQ(signer["subject"].asString(), "CN=李工,O=测试院");
  EXPECT_EQ(signer["issuer"].asString(), "CN=测试院 CA,O=测试院");
  EXPECT_EQ(signer["fingerprintSha256"].asString(), Fingerprint("ukey/slot1/cert.der"));
  EXPECT_EQ(signer["keyAlgorithm"].asString(), "RSA 2048");
  // `algorithm` is the signature on the signer's certificate, made by the authority, while
  // `keyAlgorithm` is the signer's own key. That is why an RSA signer shows an ECDSA algorithm
  // here.
  EXPECT_EQ(signer["algorithm"].asString(), "ecdsa-with-SHA256") << "the authority's ECDSA signature";
  ASSERT_EQ(signer["chain"].size(), 1u) << signer;
  EXPECT_EQ(signer["chain"][0]["fingerprintSha256"].asString(), Fingerprint("ca/ca-cert.der"));
  EXPECT_EQ(genuine["time"]["source"].asString(), "signer");
  EXPECT_TRUE(genuine["time"]["proven"].asBool());
  EXPECT_FALSE(genuine["time"]["claimDiffers"].asBool());

  const Json::Value forged = Seal("verdict_forged.dxf", &status);
  EXPECT_EQ(status, 5) << "intact, but the signer is not trusted";
  EXPECT_FALSE(forged["valid"].asBool());
  EXPECT_EQ(forged["reasonCode"].asString(), "signer-not-trusted");
  EXPECT_EQ(forged["integrity"]["status"].asString(), "intact");
  EXPECT_FALSE(forged["signer"]["trusted"].asBool());
  EXPECT_EQ(forged["signer"]["trustReason"].asString(), "self-signed");
  EXPECT_TRUE(forged["signer"]["selfSigned"].asBool());
  EXPECT_EQ(forged["signer"]["subject"], signer["subject"]) << "the forger copied the name";
  // The forged certificate's issuer equals the genuine subject, which is also its own subject.
  // That is the self-signed case the trust check reports.
  EXPECT_EQ(forged["signer"]["issuer"], signer["subject"]);
  EXPECT_NE(forged["signer"]["fingerprintSha256"], signer["fingerprintSha256"]);
  EXPECT_EQ(forged["claims"]["signName"], genuine["claims"]["signName"]) << "the claims look the same";

  const Outcome text = ws().Sealcad("verify verdict_forged.dxf");
  EXPECT_EQ(text.status, 5);
  // Each phrase is searched for on its own in the text report, so the order of the lines in the
  // report is not checked.
  for (const char* expected : {"SIGN_DICT0: INVALID (signer-not-trusted)", "NOT TRUSTED (self-signed)",
                               "issuer:", "(self-signed)", "SHA-256 fingerprint:", "signed through the seal's content extension",
                               "intact but signer not trusted: 1", "status: not-trusted"})
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;

  const std::vector<DialogTexts> shown = Dialog("verdict_forged.dxf");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].at("textSignMark"), "签章失效");
  EXPECT_EQ(shown[0].at("verifyResult"), "内容完整，但签章人证书不受信任：自签名证书（self-signed）");
  EXPECT_EQ(shown[0].at("signerIssuer"), "CN=李工,O=测试院（自签名证书）");
  const std::vector<DialogTexts> good = Dialog("verdict_genuine.dxf");
  ASSERT_EQ(good.size(), 1u);
  EXPECT_EQ(good[0].at("textSignMark"), "签章有效");
  EXPECT_EQ(good[0].at("verifyResult"), "内容完整，签章人证书受信任");

  // Several drawings: the broken seal wins over the untrusted one, which wins over success.
  ASSERT_EQ(ws().Edit("verdict_genuine.dxf", "verdict_moved.dxf", "move", "WALLS"), 0);
  struct Case {
    const char* drawings;
    int status;
  };
  // These cases trace the combined exit status. Genuine with forged gives 5. Forged with the moved
  // drawing gives 1, because broken outranks untrusted. Genuine with the unsealed plan gives 2.
  // Forged with the unsealed plan gives 5, because untrusted also outranks no seal.
  for (const Case& c : {Case{"verdict_genuine.dxf verdict_forged.dxf", 5},
                        Case{"verdict_forged.dxf verdict_moved.dxf", 1},
                        Case{"verdict_genuine.dxf floor_plan.dxf", 2},
                        Case{"verdict_forged.dxf floor_plan.dxf", 5}}) {
    const Json::Value report = Report(c.drawings, &status);
    EXPECT_EQ(status, c.status) << c.drawings;
    // The JSON report's own exitCode must agree with the process exit status for every
    // combination.
    EXPECT_EQ(report["exitCode"].asInt(), c.status) << c.drawings;
  }
}

TEST_F(SealVerdictsTest, ChangedContentStillNamesItsSignerAsNotProven) {
  // Moving the WALLS entities changes the signed content. The signer's name is still read from the
  // stored certificate, but the broken signature no longer proves it.
  ASSERT_EQ(ws().Edit("verdict_genuine.dxf", "verdict_changed.dxf", "move", "WALLS"), 0);
  int status = -1;
  const Json::Value seal = Seal("verdict_changed.dxf", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(seal["reasonCode"].asString(), "content-changed");
  EXPECT_EQ(seal["reason"].asString(), "content changed");
  EXPECT_FALSE(seal["integrity"]["intact"].asBool());
  EXPECT_TRUE(seal["signer"]["known"].asBool()) << seal["signer"];
  EXPECT_FALSE(seal["signer"]["proven"].asBool());
  EXPECT_EQ(seal["signer"]["holder"].asString(), "李工");
  EXPECT_FALSE(seal["time"]["proven"].asBool());

  const std::vector<DialogTexts> shown = Dialog("verdict_changed.dxf");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].at("verifyResult"), "受保护的内容已被修改");
  EXPECT_NE(shown[0].at("signer").find("签章人未经证实"), std::string::npos) << shown[0].at("signer");
}

// Here the content text is intact, yet the seal fails on its extension. The checks below expect
// integrity `intact` together with reasonCode `extension-changed` and exit status 1.
TEST_F(SealVerdictsTest, ChangedContentExtensionBreaksTheSealInEveryReport) {
  // A rewritten seal name leaves the record's content text alone; the content extension covers
  // the record, so the seal is broken, and exit status, text, JSON and dialog all say so rather
  // than calling it intact.
  ASSERT_NO_FATAL_FAILURE(Rewrite(
      "verdict_genuine.dxf", "verdict_renamed.dxf",
      [](storage::SealRecord& record, std::vector<std::uint8_t>&) {
        record.setText(storage::record_field::kSignName, u"另一枚章");
      },
      true));
  int status = -1;
  const Json::Value seal = Seal("verdict_renamed.dxf", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(seal["reasonCode"].asString(), "extension-changed");
  EXPECT_TRUE(seal["integrity"]["intact"].asBool());
  EXPECT_TRUE(seal["extension"]["recordChanged"].asBool()) << seal["extension"];
  EXPECT_FALSE(seal["signer"]["proven"].asBool());
  EXPECT_FALSE(seal["time"]["proven"].asBool());

  const Outcome text = ws().Sealcad("verify verdict_renamed.dxf");
  EXPECT_NE(text.out.find("INVALID (extension-changed)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("status: invalid"), std::string::npos) << text.out;

  const std::vector<DialogTexts> shown = Dialog("verdict_renamed.dxf");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].at("textSignMark"), "签章失效");
  EXPECT_EQ(shown[0].at("verifyResult"), "签章覆盖的完整内容已被修改：签章记录被改写");
  EXPECT_NE(shown[0].at("signer").find("签章人未经证实"), std::string::npos) << shown[0].at("signer");
  EXPECT_EQ(shown[0].at("claimNote"), "印章名称至签章时间为签章记录的声明，不受签名保护");

  // Unchanged, the same seal's record texts are signed through its extension.
  const std::vector<DialogTexts> genuine = Dialog("verdict_genuine.dxf");
  ASSERT_EQ(genuine.size(), 1u);
  EXPECT_EQ(genuine[0].at("claimNote"), "印章名称至签章时间由签章的完整内容扩展签名保护");
}

TEST_F(SealVerdictsTest, BackdatedRecordShowsTheSignedTimeAndFlagsTheClaim) {
  // Only the record's stored time changes. The signature and the signed time it carries stay
  // exactly as they were.
  constexpr std::int64_t kBackdated = 978307200;  // 2001-01-01T00:00:00Z, before the certificate
  ASSERT_NO_FATAL_FAILURE(Rewrite("verdict_genuine.dxf", "verdict_backdated.dxf",
                                  [](storage::SealRecord& record, std::vector<std::uint8_t>&) {
                                    record.setSignTime(kBackdated);
                                  }));
  int status = -1;
  const Json::Value honest = Seal("verdict_genuine.dxf", &status);
  const Json::Value seal = Seal("verdict_backdated.dxf", &status);
  // Both the JSON and the text output show the signed time taken from the signer. The record's
  // differing claim appears only as the `time-claim-differs` warning.
  EXPECT_EQ(status, 0) << "the time text is not signed; the seal stays valid";
  EXPECT_TRUE(seal["valid"].asBool()) << seal;
  EXPECT_EQ(seal["claims"]["signTime"].asString(), "2001-01-01T00:00:00Z");
  EXPECT_EQ(seal["time"]["source"].asString(), "signer");
  EXPECT_EQ(seal["time"]["time"], honest["time"]["time"]) << "the signed time did not move";
  EXPECT_TRUE(seal["time"]["claimDiffers"].asBool());
  ASSERT_EQ(seal["warnings"].size(), 1u) << seal["warnings"];
  EXPECT_EQ(seal["warnings"][0].asString(), "time-claim-differs");

  const Outcome text = ws().Sealcad("verify verdict_backdated.dxf");
  EXPECT_NE(text.out.find("the record's signing time 2001-01-01T00:00:00Z differs from the signed time"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("(signed by the signer)"), std::string::npos) << text.out;

  const std::vector<DialogTexts> shown = Dialog("verdict_backdated.dxf");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].at("signedTime").find("签章记录中的签章时间与此不符"), std::string::npos)
      << shown[0].at("signedTime");
}

TEST_F(SealVerdictsTest, RecordTextsOfAGbSealAreComparedWithTheSealInsideTheSignature) {
  // A separate SM2 seal is made on WALLS for this test; the SM2 slot signature carries a seal
  // inside it that the record texts can be checked against.
  ASSERT_EQ(ws().Sign("floor_plan.dxf", "verdict_gb.dxf", kSm2Slot, "WALLS").status, 0);
  ASSERT_NO_FATAL_FAILURE(Rewrite("verdict_gb.dxf", "verdict_gb_claims.dxf",
                                  [](storage::SealRecord& record, std::vector<std::uint8_t>&) {
                                    // Three record fields are rewritten. The report lists its
                                    // differences in the order signName, signType, validTo, which
                                    // the indices below rely on.
                                    record.setText(storage::record_field::kSignName, u"伪造专用章");
                                    record.setText(storage::record_field::kSignType, u"个人印章");
                                    record.setText(record.layout().validityEnd, u"2099/01/01 00:00:00");
                                  }));
  int status = -1;
  const Json::Value honest = Seal("verdict_gb.dxf", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(honest["claims"]["differences"].size(), 0u) << honest["claims"];
  EXPECT_EQ(honest["warnings"].size(), 0u) << honest["warnings"];

  const Json::Value seal = Seal("verdict_gb_claims.dxf", &status);
  EXPECT_EQ(status, 0) << "the record's texts are not signed; the seal stays valid";
  const Json::Value& differences = seal["claims"]["differences"];
  ASSERT_EQ(differences.size(), 3u) << differences;
  EXPECT_EQ(differences[0]["field"].asString(), "signName");
  EXPECT_EQ(differences[0]["claim"].asString(), "伪造专用章");
  EXPECT_EQ(differences[0]["seal"].asString(), "测试院专用章");
  EXPECT_EQ(differences[1]["field"].asString(), "signType");
  EXPECT_EQ(differences[1]["seal"].asString(), "单位印章（法人章）");
  EXPECT_EQ(differences[2]["field"].asString(), "validTo");
  // The seal's validTo is compared with the signer certificate's validTo taken from the honest
  // report, so no date is hard-coded in the test.
  EXPECT_EQ(differences[2]["seal"], honest["signer"]["validTo"]) << "the seal's validity is the certificate's";
  ASSERT_EQ(seal["warnings"].size(), 1u);
  EXPECT_EQ(seal["warnings"][0].asString(), "seal-claim-differs");

  const Outcome text = ws().Sealcad("verify verdict_gb_claims.dxf");
  EXPECT_NE(text.out.find("the record's claims differ from the seal inside the signature: signName '伪造专用章' "
                          "(seal: '测试院专用章')"),
            std::string::npos)
      << text.out;
  const std::vector<DialogTexts> shown = Dialog("verdict_gb_claims.dxf");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].at("claimNote"),
            "印章名称至签章时间为签章记录的声明，不受签名保护；与电子印章不符：印章名称、印章类型、有效期止");
}

TEST_F(SealVerdictsTest, SealOverNoEntityOrOverMissingLayersIsFlagged) {
  // A drawing with an empty layer, sealed on that layer alone: sign warns first.
  ASSERT_EQ(shell("cd " + shellQuoted(ws().root().string()) +
                  " && /usr/bin/python3 -c 'import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); "
                  "d.layers.add(\"EMPTY\"); d.saveas(sys.argv[2])' floor_plan.dxf verdict_empty_layer.dxf"),
            0);
  // Sealing the layer left empty by the ezdxf step above succeeds, and sign prints its warning on
  // stderr. The second sign on WALLS checks that no such warning appears when the selection has
  // entities.
  const Outcome signed_ = ws().Sign("verdict_empty_layer.dxf", "verdict_nothing.dxf", kRsaSlot, "EMPTY");
  ASSERT_EQ(signed_.status, 0) << signed_.err;
  EXPECT_NE(signed_.err.find("此签章不保护图纸的任何内容"), std::string::npos) << signed_.err;
  EXPECT_EQ(ws().Sign("floor_plan.dxf", "verdict_walls.dxf", kRsaSlot, "WALLS").err.find("此签章不保护"),
            std::string::npos)
      << "no warning for a selection with entities";

  // The record copied into another drawing with an empty layer of that name still verifies
  // there, and is flagged as covering nothing; copied into a drawing without the layer it
  // is broken, for a missing layer rather than changed content.
  ASSERT_NO_FATAL_FAILURE(Transplant("verdict_nothing.dxf", "verdict_empty_layer.dxf", "verdict_copied.dxf"));
  ASSERT_NO_FATAL_FAILURE(Transplant("verdict_nothing.dxf", "floor_plan.dxf", "verdict_no_layer.dxf"));
  // The genuine WALLS:DOORS seal after DOORS and its entities were deleted.
  ASSERT_EQ(shell("cd " + shellQuoted(ws().root().string()) +
                  " && /usr/bin/python3 -c 'import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); m = d.modelspace(); "
                  "[m.delete_entity(e) for e in list(m) if e.dxf.layer == \"DOORS\"]; d.layers.remove(\"DOORS\"); "
                  "d.saveas(sys.argv[2])' verdict_genuine.dxf verdict_no_doors.dxf"),
            0);
  struct Case {
    const char* drawing;
    int status;
    const char* integrity;
    bool coversNothing;
    const char* missing;  // the missing layer, or ""
  };
  // Each case gives the expected exit status, integrity status, covers-nothing flag and missing
  // layer. A missing layer breaks the seal with status 1 whether or not the seal covered entities,
  // while covering nothing alone keeps status 0.
  const Case cases[] = {
      {"verdict_nothing.dxf", 0, "intact", true, ""},
      {"verdict_copied.dxf", 0, "intact", true, ""},
      {"verdict_no_layer.dxf", 1, "protected-layer-missing", true, "EMPTY"},
      {"verdict_no_doors.dxf", 1, "protected-layer-missing", false, "DOORS"},
      {"verdict_genuine.dxf", 0, "intact", false, ""},
  };
  for (const Case& c : cases) {
    int status = -1;
    const Json::Value seal = Seal(c.drawing, &status);
    EXPECT_EQ(status, c.status) << c.drawing;
    EXPECT_EQ(seal["integrity"]["status"].asString(), c.integrity) << c.drawing;
    const Json::Value& coverage = seal["coverage"];
    EXPECT_EQ(coverage["coversNothing"].asBool(), c.coversNothing) << c.drawing;
    // The covers-nothing warning must be the only warning exactly when coversNothing is expected,
    // and there must be no such warning otherwise.
    EXPECT_EQ(seal["warnings"].size() == 1 && seal["warnings"][0] == "covers-nothing", c.coversNothing)
        << c.drawing << ": " << seal["warnings"];
    // An empty `missing` string means no layer should be reported missing. Otherwise exactly that
    // one layer must be listed, and it must be named in the reason text.
    if (*c.missing != '\0') {
      ASSERT_EQ(coverage["missingLayers"].size(), 1u) << c.drawing;
      EXPECT_EQ(coverage["missingLayers"][0].asString(), c.missing) << c.drawing;
      EXPECT_EQ(seal["reason"].asString(), std::string("protected layer missing: ") + c.missing) << c.drawing;
    } else {
      EXPECT_EQ(coverage["missingLayers"].size(), 0u) << c.drawing;
    }
  }

  // The counts are those of the drawing today, as an independent reader counts them.
  int status = -1;
  const Json::Value walls = Seal("verdict_genuine.dxf", &status)["coverage"]["layers"];
  // The genuine seal covers WALLS and DOORS, so exactly two layer entries are expected.
  ASSERT_EQ(walls.size(), 2u);
  for (const Json::Value& layer : walls) {
    // The independent count compares layer names in upper case and leaves out IMAGE entities. The
    // report's per-layer count must follow the same rules to match.
    const std::string count =
        "cd " + shellQuoted(ws().root().string()) +
        " && /usr/bin/python3 -c 'import ezdxf, sys; m = ezdxf.readfile(sys.argv[1]).modelspace(); "
        "print(sum(1 for e in m if e.dxf.layer.upper() == sys.argv[2] and e.dxftype() != \"IMAGE\"))' "
        "verdict_genuine.dxf " + layer["name"].asString() + " > count.txt";
    ASSERT_EQ(shell(count), 0);
    // Python's print ends its output with a newline, so one is appended to the expected number
    // before comparing.
    EXPECT_EQ(std::to_string(layer["entities"].asUInt64()) + "\n", slurp(ws().path("count.txt"))) << layer;
  }

  // Both drawings go into one text run, so the missing-layer verdict and the covers-nothing note
  // are checked in a single report.
  const Outcome text = ws().Sealcad("verify verdict_no_layer.dxf verdict_copied.dxf");
  EXPECT_NE(text.out.find("INVALID (protected-layer-missing)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("EMPTY (missing from the drawing)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("the seal covers no entity"), std::string::npos) << text.out;

  const std::vector<DialogTexts> shown = Dialog("verdict_no_layer.dxf");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].at("verifyResult"), "受保护的图层不存在");
  EXPECT_EQ(shown[0].at("coverage"), "EMPTY：图层不存在（未保护任何图元）");
}

// A certificate of the workspace's authority that expired before the seal was made: the seal is
// signed here with OpenSSL (CMS, its signing time after the certificate's end) over the content
// of a genuine seal, and stored in its place with the certificate as the record's.
class ExpiredSignerTest : public SealVerdictsTest {
 protected:
  // Turns an OpenSSL free function into a unique_ptr deleter. Objects made below are then freed on
  // every early return that an ASSERT causes.
  template <typename T, void (*F)(T*)>
  struct Free {
    void operator()(T* p) const { F(p); }
  };
  using X509Ptr = std::unique_ptr<X509, Free<X509, X509_free>>;
  using KeyPtr = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY, EVP_PKEY_free>>;
  using BioPtr = std::unique_ptr<BIO, Free<BIO, BIO_free_all>>;
  using CmsPtr = std::unique_ptr<CMS_ContentInfo, Free<CMS_ContentInfo, CMS_ContentInfo_free>>;

  static std::vector<std::uint8_t> Der(X509* cert) {
    // i2d_X509 is called twice: the first call with a null output only measures the encoding and
    // sizes the buffer, and the second writes the bytes and advances `at` past them.
    std::vector<std::uint8_t> der(static_cast<std::size_t>(i2d_X509(cert, nullptr)));
    unsigned char* at = der.data();
    i2d_X509(cert, &at);
    return der;
  }

  // An ECDSA certificate of the authority in ca/, valid from 10 to 5 days ago, and its key.
  void MakeExpiredCertificate(X509Ptr& cert, KeyPtr& key) {
    const std::string caDer = slurp(ws().path("ca/ca-cert.der"));
    const unsigned char* at = reinterpret_cast<const unsigned char*>(caDer.data());
    X509Ptr ca(d2i_X509(nullptr, &at, static_cast<long>(caDer.size())));
    ASSERT_TRUE(ca);
    BioPtr pem(BIO_new_file(ws().path("ca/ca-key.pem").c_str(), "r"));
    ASSERT_TRUE(pem);
    KeyPtr caKey(PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(caKey);
    // A fresh P-256 key is generated for the signer; the authority's key is used only to sign the
    // certificate.
    key.reset(EVP_EC_gen("P-256"));
    ASSERT_TRUE(key);
    cert.reset(X509_new());
    // Version value 2 selects an X.509 v3 certificate, which the extensions below need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 0x5EA1);
    std::time_t now = std::time(nullptr);
    // Both dates are offset from the same `now` in days. The certificate is valid from now minus
    // 10 days until now minus 5 days, so it has already expired.
    X509_time_adj_ex(X509_getm_notBefore(cert.get()), -10, 0, &now);
    X509_time_adj_ex(X509_getm_notAfter(cert.get()), -5, 0, &now);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("赵工"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("测试院"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    X509_set_pubkey(cert.get(), key.get());
    X509V3_CTX ctx;
    // The context names the authority as issuer, which lets `keyid:always` copy the authority's
    // key identifier into the new certificate.
    X509V3_set_ctx(&ctx, ca.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                                     std::pair{NID_key_usage, "critical,digitalSignature,nonRepudiation"},
                                     std::pair{NID_subject_key_identifier, "hash"},
                                     std::pair{NID_authority_key_identifier, "keyid:always"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      ASSERT_NE(ext, nullptr) << nid;
      // X509_add_ext keeps its own copy of the extension, so the one built here is freed right
      // after being added.
      X509_add_ext(cert.get(), ext, -1);
      X509_EXTENSION_free(ext);
    }
    ASSERT_GT(X509_sign(cert.get(), caKey.get(), EVP_sha256()), 0);
  }

  // CMS detached signed data over `content` with the signing time `when`.
  static std::vector<std::uint8_t> SignAt(X509* cert, EVP_PKEY* key, const std::string& content, std::time_t when) {
    // CMS_PARTIAL holds off signing, so the signer and its signing-time attribute can be added
    // before CMS_final computes the signature. CMS_DETACHED leaves the content out of the
    // structure. CMS_BINARY keeps line endings in the content unchanged.
    const int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    // Every failure returns an empty vector, which the test rejects with ASSERT_FALSE.
    if (!cms) return {};
    CMS_SignerInfo* si = CMS_add1_signer(cms.get(), cert, key, EVP_sha256(), flags);
    if (si == nullptr) return {};
    ASN1_TIME* time = ASN1_TIME_set(nullptr, when);
    // The signing time is added before signing. OpenSSL only adds its own current time when the
    // signer has no signing-time attribute, so this keeps `when`.
    CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, time->type, time, -1);
    ASN1_TIME_free(time);
    BioPtr data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    // The data is streamed through here; dropping CMS_PARTIAL from the flags makes this the call
    // that actually signs.
    if (CMS_final(cms.get(), data.get(), nullptr, flags & ~CMS_PARTIAL) != 1) return {};
    std::vector<std::uint8_t> der(static_cast<std::size_t>(i2d_CMS_ContentInfo(cms.get(), nullptr)));
    unsigned char* at = der.data();
    i2d_CMS_ContentInfo(cms.get(), &at);
    return der;
  }
};

TEST_F(ExpiredSignerTest, SealMadeAfterItsCertificateExpiredIsNotValid) {
  X509Ptr cert;
  KeyPtr key;
  ASSERT_NO_FATAL_FAILURE(MakeExpiredCertificate(cert, key));
  OpenDrawing("verdict_genuine.dxf");
  storage::SealRecord original;
  std::vector<std::uint8_t> unused;
  ASSERT_EQ(storage::ReadSealData(u"SIGN_DICT0", original, unused), 0);
  // The new signature covers the genuine seal's own content text, built from its layers and
  // version. Integrity therefore stays intact, and only the certificate's trust can fail.
  const std::string content = ContentText(Layers(original), original.version());
  acDocManagerPtr()->closeAll();
  const std::vector<std::uint8_t> der = Der(cert.get());
  const std::string base64 = base64Encode(der.data(), der.size());
  // The signing time is one day ago. That is after the certificate's end at minus 5 days, and
  // before now.
  const std::vector<std::uint8_t> signature = SignAt(cert.get(), key.get(), content, std::time(nullptr) - 86400);
  ASSERT_FALSE(signature.empty());
  ASSERT_NO_FATAL_FAILURE(Rewrite("verdict_genuine.dxf", "verdict_expired.dxf",
                                  [&](storage::SealRecord& record, std::vector<std::uint8_t>& stored) {
                                    // The record's key text becomes the expired certificate in
                                    // base64, and the stored signature is replaced by the one made
                                    // above.
                                    ASSERT_TRUE(record.setKeyText(platform::Utf8ToUtf16Lossy(base64)));
                                    stored = signature;
                                  }));

  int status = -1;
  const Json::Value seal = Seal("verdict_expired.dxf", &status);
  EXPECT_NE(status, 0) << seal;
  EXPECT_FALSE(seal["valid"].asBool());
  EXPECT_FALSE(seal["signer"]["trusted"].asBool());
  EXPECT_EQ(seal["signer"]["trustReason"].asString(), "expired") << seal["signer"];
  EXPECT_EQ(seal["signer"]["holder"].asString(), "赵工");
  EXPECT_FALSE(seal["reasonCode"].asString().empty());

  const Outcome text = ws().Sealcad("verify verdict_expired.dxf");
  EXPECT_EQ(text.status, status);
  EXPECT_NE(text.out.find("(expired)"), std::string::npos) << text.out;

  const std::vector<DialogTexts> shown = Dialog("verdict_expired.dxf");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].at("textSignMark"), "签章失效");
  // Either dialog wording is accepted: the expired-certificate result, or the signer line naming
  // the holder.
  const bool named = shown[0].at("verifyResult").find("签章时证书已过期") != std::string::npos ||
                     shown[0].at("signer").find("赵工") != std::string::npos;
  EXPECT_TRUE(named) << shown[0].at("verifyResult") << " / " << shown[0].at("signer");
}

TEST_F(SealVerdictsTest, TrustAnchorsComeFromTheProfileOrTheCommandLine) {
  // Without the module profile's anchors, nothing is trusted until --trust names the authority
  // (a certificate file, or a folder holding it).
  const fs::path profile = ws().path("prefix/lib/sealcad/config.ini");
  const std::string kept = slurp(profile);
  // Everything from the `[TRUST]` section onward is cut from the profile, so sealcad runs with no
  // anchors from it. The original text is written back at the end of the test.
  const std::size_t trust = kept.find("[TRUST]");
  ASSERT_NE(trust, std::string::npos) << kept;
  WriteFile(profile, kept.substr(0, trust));
  fs::create_directories(ws().path("anchors"));
  fs::copy_file(ws().path("ca/ca-cert.der"), ws().path("anchors/ca-cert.der"), fs::copy_options::overwrite_existing);
  struct Case {
    const char* args;
    int status;
    const char* trustReason;
  };
  // A second `--trust` adds an anchor rather than replacing the first, so listing the forged
  // certificate first still leaves the genuine seal valid. A folder of certificates works as well
  // as a single file. The forged seal stays self-signed even with the authority trusted.
  const Case cases[] = {
      {"verdict_genuine.dxf", 5, "no-anchors"},
      {"verdict_genuine.dxf --trust ca/ca-cert.der", 0, ""},
      {"verdict_genuine.dxf --trust anchors", 0, ""},
      {"verdict_genuine.dxf --trust forged/slot0/cert.der --trust ca/ca-cert.der", 0, ""},
      {"verdict_forged.dxf --trust ca/ca-cert.der", 5, "self-signed"},
  };
  for (const Case& c : cases) {
    int status = -1;
    const Json::Value seal = Report(c.args, &status)["drawings"][0]["seals"][0];
    EXPECT_EQ(status, c.status) << c.args << ": " << seal["signer"];
    EXPECT_EQ(seal["signer"]["trustReason"].asString(), c.trustReason) << c.args;
  }
  const Outcome missing = ws().Sealcad("verify verdict_genuine.dxf --trust nowhere.der");
  // A `--trust` path that does not exist is a usage error. The run stops with status 64 and the
  // error is reported on stderr.
  EXPECT_EQ(missing.status, 64);
  EXPECT_NE(missing.err.find("--trust: nowhere.der does not exist"), std::string::npos) << missing.err;
  WriteFile(profile, kept);
}

TEST_F(SealVerdictsTest, JsonReportFollowsItsSchema) {
  ASSERT_EQ(ws().Edit("verdict_genuine.dxf", "verdict_schema_moved.dxf", "move", "WALLS"), 0);
  // Signing the already sealed drawing adds a second, SM2 seal on TEXT. That is why the drawing's
  // total is 2 and seals[1] is the SM2 one.
  ASSERT_EQ(ws().Sign("verdict_genuine.dxf", "verdict_two.dxf", kSm2Slot, "TEXT").status, 0);
  // Every drawing status in one report: valid, not trusted, invalid, no seal, unreadable.
  const Outcome o = ws().Sealcad(
      "verify verdict_two.dxf verdict_forged.dxf verdict_schema_moved.dxf floor_plan.dxf missing.dxf --json");
  // With the unreadable missing.dxf among the drawings, the run exits with 3, above the 5, 1 and 2
  // the other drawings give.
  EXPECT_EQ(o.status, 3);
  WriteFile(ws().path("report.json"), o.out);
  const std::string schema = env("SEALCAD_SOURCE_DIR", ".") + "/docs/verify-report.schema.json";
  const std::string check =
      "cd " + shellQuoted(ws().root().string()) +
      " && /usr/bin/python3 -c 'import json, sys, jsonschema; "
      "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))' " +
      shellQuoted(schema) + " report.json > schema.log 2>&1";
  EXPECT_EQ(shell(check), 0) << slurp(ws().path("schema.log")) << "\n" << o.out;

  const Json::Value report = Parse(o.out);
  EXPECT_EQ(report["schemaVersion"].asInt(), 2);
  std::vector<std::string> statuses;
  for (const Json::Value& drawing : report["drawings"]) statuses.push_back(drawing["status"].asString());
  // The drawings appear in the report in command-line order, one for each drawing status.
  EXPECT_EQ(statuses, (std::vector<std::string>{"valid", "not-trusted", "invalid", "no-seal", "unreadable"}));
  const Json::Value& two = report["drawings"][0];
  EXPECT_EQ(two["total"].asInt(), 2);
  EXPECT_EQ(two["seals"][1]["signer"]["algorithmOid"].asString(), "1.2.156.10197.1.501");
  EXPECT_EQ(two["seals"][1]["signer"]["keyAlgorithm"].asString(), "SM2");
  EXPECT_EQ(two["seals"][1]["signer"]["issuer"].asString(), "CN=测试院 SM2 CA,O=测试院");
}

}  // namespace
}  // namespace sealtest
