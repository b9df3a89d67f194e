/*
 * Drives the verification dialog through a scripted frontend against fake seal actions, and checks
 * what each control shows after filling, selecting, revoking and closing. The fixture seeds one
 * fake record per seal name. Open repeats the verify command's call order: create, then the three
 * counts and FillSeals, and only when there are names. Revocation tests read the fake's revoked
 * list and records, so each case has to reseed the records. Skin variants built with SkinFolder
 * check that missing or retyped controls are skipped rather than used.
 */
#include "ui/dlg_signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/os/codepage.h"
#include "ui/testing/ui_fixture.h"

namespace ui {
namespace {

using dui::DialogAction;
using testing::FakeSealActions;
using testing::MakeRecord;
using testing::Recorder;
using testing::RecordFields;
using testing::SkinFolder;

// The third name skips 2, so row positions and name suffixes differ: row 2 holds SIGN_DICT3.
const std::vector<std::u16string> kSeals = {u"SIGN_DICT0", u"SIGN_DICT1", u"SIGN_DICT3"};

class SignatureDialogTest : public ::testing::Test {
 protected:
  // Pins the process time zone to UTC so the signing time below formats the same on every machine,
  // then maps each seal name to a fake record; only SIGN_DICT1 is marked not valid.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    RecordFields first;
    first.signName = u"第一枚";
    first.signtime = 1700000000;  // 2023-11-14 22:13:20 UTC
    actions.records[u"SIGN_DICT0"] = MakeRecord(first);
    RecordFields second;
    second.signName = u"第二枚";
    second.valid = false;
    actions.records[u"SIGN_DICT1"] = MakeRecord(second);
    RecordFields third;
    third.signName = u"第三枚";
    actions.records[u"SIGN_DICT3"] = MakeRecord(third);
  }

  // Creates the dialog and fills it as the verify command does for |names| with |valid| valid.
  std::unique_ptr<CDlgSignature> Open(const SkinFolder& folder, const std::vector<std::u16string>& names, int valid) {
    auto dialog = std::make_unique<CDlgSignature>(u"电子签章-签章验证", actions);
    dialog->UseSkinFolder(folder.path());
    dialog->SetFrontend(&frontend);
    dialog->SetAlert(recorder.Alert());
    dialog->SetMessageBox(recorder.Box());
    EXPECT_TRUE(dialog->Create(nullptr, u"签章验证", dui::kDialogStyle));
    // With no names nothing is filled, as when the drawing holds no seal, so the count labels keep
    // their skin text and no row is selected.
    if (!names.empty()) {
      const int total = static_cast<int>(names.size());
      dialog->SetTotal(total);
      dialog->SetValid(valid);
      // The invalid count is derived rather than looked up: three names with two valid give the
      // labels 3, 2, 1.
      dialog->SetInvalid(total - valid);
      dialog->FillSeals(names);
    }
    return dialog;
  }

  // FindControl is dereferenced directly, so this helper is only for controls the skin is known to
  // contain.
  static std::u16string Text(CDlgSignature& d, std::u16string_view name) { return d.FindControl(name)->GetText(); }
  static std::vector<std::u16string> Counts(CDlgSignature& d) {
    return {Text(d, u"signtotal"), Text(d, u"validsign"), Text(d, u"Unvalidsign")};
  }

  SkinFolder skins;
  FakeSealActions actions;
  dui::ScriptedFrontend frontend;
  Recorder recorder;
};

TEST_F(SignatureDialogTest, ShowsCountsAndTheFirstSealAtOnce) {
  auto d = Open(skins, kSeals, 2);
  EXPECT_EQ(d->GetWindowClassName(), "Signature");
  // The counts are the numbers the test passed, shown as decimal text; the list has one row per
  // name, and the first row is shown without any user action.
  EXPECT_EQ(Counts(*d), (std::vector<std::u16string>{u"3", u"2", u"1"}));
  EXPECT_EQ(d->FindControl(u"signlist")->GetCount(), 3u);
  EXPECT_EQ(d->FindControl(u"signlist")->GetItemAt(2)->GetName(), u"SIGN_DICT3");
  EXPECT_EQ(d->selectedIndex(), 0);
  EXPECT_EQ(d->selectedName(), u"SIGN_DICT0");
  struct Expect {
    const char16_t* control;
    std::u16string text;
  };
  const Expect expected[] = {
      {u"signName", u"第一枚"},
      {u"signType", u"单位印章"},
      {u"signCode", u"1101000000001"},
      {u"company", u"测试单位"},
      {u"creditCode", u"91110000000000000X"},
      {u"effectiveDuration", u"2024/01/01 00:00:00~2026/01/01 00:00:00"},
      {u"signtime", u"2023-11-14 22:13:20"},
      {u"textSignMark", kValidMarkText},
  };
  // The streamed number is the first character of the control name, which is enough to tell which
  // row failed.
  for (const Expect& e : expected) EXPECT_EQ(Text(*d, e.control), e.text) << static_cast<int>(e.control[0]);
  EXPECT_EQ(d->FindControl(u"picSignMark")->GetBkImage(), u"Image/valid.png");
  EXPECT_EQ(*d->FindControl(u"textSignMark")->GetAttribute("textcolor"), u"#FF4A90E2");
}

TEST_F(SignatureDialogTest, SelectingAnInvalidSealShowsTheInvalidMark) {
  auto d = Open(skins, kSeals, 2);
  ASSERT_EQ(dui::ApplyAction(*d, DialogAction::SelectItem(u"signlist", 1)), "");
  EXPECT_EQ(d->selectedName(), u"SIGN_DICT1");
  EXPECT_EQ(Text(*d, u"signName"), u"第二枚");
  EXPECT_EQ(Text(*d, u"textSignMark"), kInvalidMarkText);
  EXPECT_EQ(d->FindControl(u"picSignMark")->GetBkImage(), u"Image/unvalid.png");
  EXPECT_EQ(*d->FindControl(u"textSignMark")->GetAttribute("textcolor"), u"#FFE04949");
}

TEST_F(SignatureDialogTest, SealMissingFromTheVerifiedSealsChangesNothingOnScreen) {
  // SIGN_DICT3 then has no record in the fake, so selecting it updates the selection but leaves
  // the first seal's details and mark on screen.
  actions.records.erase(u"SIGN_DICT3");
  auto d = Open(skins, kSeals, 2);
  ASSERT_EQ(dui::ApplyAction(*d, DialogAction::SelectItem(u"signlist", 2)), "");
  EXPECT_EQ(d->selectedName(), u"SIGN_DICT3");
  EXPECT_EQ(Text(*d, u"signName"), u"第一枚");
  EXPECT_EQ(Text(*d, u"textSignMark"), kValidMarkText);
}

TEST_F(SignatureDialogTest, RevokingUpdatesRowsAndCounts) {
  struct Case {
    const char* name;
    std::vector<std::u16string> seals;
    int valid;
    int row;
    std::vector<std::u16string> counts;
    std::u16string selectedAfter;
    std::u16string signNameAfter;
  };
  // In every case the third count equals the new total minus the new valid count. Revoking the
  // valid SIGN_DICT0 of three with two valid gives 2, 1, 1. When the valid count is already 0, the
  // valid label stays 0 and the invalid one drops from 2 to 1.
  const Case cases[] = {
      {"a valid one of three", kSeals, 2, 0, {u"2", u"1", u"1"}, u"SIGN_DICT1", u"第二枚"},
      {"an invalid one of three", kSeals, 2, 1, {u"2", u"2", u"0"}, u"SIGN_DICT3", u"第三枚"},
      {"the last row selects the one before", kSeals, 2, 2, {u"2", u"1", u"1"}, u"SIGN_DICT1", u"第二枚"},
      {"the last remaining seal", {u"SIGN_DICT0"}, 1, 0, {u"0", u"0", u"0"}, u"", u""},
      {"valid count already zero", {u"SIGN_DICT0", u"SIGN_DICT1"}, 0, 0, {u"1", u"0", u"1"}, u"SIGN_DICT1", u"第二枚"},
  };
  for (const Case& c : cases) {
    // Revocation erases records from the fake, so each case reseeds them; SetUp does not reset the
    // revoked list, so it is cleared by hand.
    SetUp();
    actions.revoked.clear();
    auto d = Open(skins, c.seals, c.valid);
    ASSERT_EQ(dui::ApplyAction(*d, DialogAction::SelectItem(u"signlist", c.row)), "") << c.name;
    const std::u16string target = c.seals[static_cast<size_t>(c.row)];
    ASSERT_EQ(dui::ApplyAction(*d, DialogAction::Click(u"signrevoke")), "") << c.name;
    EXPECT_EQ(actions.revoked, std::vector<std::u16string>{target}) << c.name;
    EXPECT_EQ(actions.records.count(target), 0u) << c.name;
    EXPECT_EQ(Counts(*d), c.counts) << c.name;
    EXPECT_EQ(d->FindControl(u"signlist")->GetCount(), c.seals.size() - 1) << c.name;
    EXPECT_EQ(d->selectedName(), c.selectedAfter) << c.name;
    EXPECT_EQ(Text(*d, u"signName"), c.signNameAfter) << c.name;
    // Removing the only seal leaves no selection: index -1 and an empty mark, picture and time. A
    // second revoke click then reaches no action.
    if (c.selectedAfter.empty()) {
      EXPECT_EQ(d->selectedIndex(), -1) << c.name;
      EXPECT_EQ(Text(*d, u"textSignMark"), u"") << c.name;
      EXPECT_EQ(d->FindControl(u"picSignMark")->GetBkImage(), u"") << c.name;
      EXPECT_EQ(Text(*d, u"signtime"), u"") << c.name;
      ASSERT_EQ(dui::ApplyAction(*d, DialogAction::Click(u"signrevoke")), "") << c.name;
      EXPECT_EQ(actions.revoked.size(), 1u) << c.name << ": nothing selected, nothing revoked";
    }
  }
}

TEST_F(SignatureDialogTest, FailedRevocationLeavesListAndCounts) {
  // A non-zero status is the failure case here. The revoke call is still made for the first,
  // selected seal, but the records, rows and counts stay as they were.
  actions.revokeStatus = 11;
  auto d = Open(skins, kSeals, 2);
  ASSERT_EQ(dui::ApplyAction(*d, DialogAction::Click(u"signrevoke")), "");
  EXPECT_EQ(actions.revoked, std::vector<std::u16string>{u"SIGN_DICT0"});
  EXPECT_EQ(actions.records.size(), 3u);
  EXPECT_EQ(d->FindControl(u"signlist")->GetCount(), 3u);
  EXPECT_EQ(Counts(*d), (std::vector<std::u16string>{u"3", u"2", u"1"}));
}

// With no seals filled, each button shows the no-seal alert exactly once and calls no action. The
// total label stays empty because SetTotal was never called.
TEST_F(SignatureDialogTest, CertificateAndRevokeWithoutSealsAlert) {
  actions.records.clear();
  auto d = Open(skins, {}, 0);
  for (const char16_t* button : {u"signzs", u"signrevoke"}) {
    recorder.shown.clear();
    ASSERT_EQ(dui::ApplyAction(*d, DialogAction::Click(button)), "");
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].text, u"您未签章!");
  }
  EXPECT_TRUE(actions.revoked.empty());
  EXPECT_TRUE(actions.certificatesShown.empty());
  EXPECT_EQ(Text(*d, u"signtotal"), u"") << "no seals: no counts";
}

// The certificate request goes to the selected seal in row 2, not to the first one, and no alert
// appears.
TEST_F(SignatureDialogTest, CertificateButtonShowsTheSelectedSeal) {
  auto d = Open(skins, kSeals, 2);
  dui::ApplyAction(*d, DialogAction::SelectItem(u"signlist", 2));
  dui::ApplyAction(*d, DialogAction::Click(u"signzs"));
  EXPECT_EQ(actions.certificatesShown, std::vector<std::u16string>{u"SIGN_DICT3"});
  EXPECT_TRUE(recorder.shown.empty());
}

TEST_F(SignatureDialogTest, SkinWithoutTheMarkStillShowsDetails) {
  // Only the picture control is removed, yet the text mark stays empty too, while the seal details
  // are still filled.
  SkinFolder noMark([](auto& files) { testing::RemoveControl(files["Signature.xml"], "picSignMark"); });
  auto d = Open(noMark, kSeals, 2);
  EXPECT_EQ(Text(*d, u"signName"), u"第一枚");
  EXPECT_EQ(Text(*d, u"textSignMark"), u"") << "the mark needs both controls";
}

// The list tag is swapped for a label, so "signlist" exists but is not a list. The counts are
// still stored in the dialog, no row is selected, and revoke then does nothing.
TEST_F(SignatureDialogTest, SkinWithoutCountLabelsOrListSkipsTheirUpdates) {
  SkinFolder bare([](auto& files) {
    for (const char* name : {"signtotal", "validsign", "Unvalidsign", "signlist"}) {
      if (std::string(name) == "signlist") {
        auto& xml = files["Signature.xml"];
        xml.replace(xml.find("<List name=\"signlist\""), 5, "<Label");
      } else {
        testing::RemoveControl(files["Signature.xml"], name);
      }
    }
  });
  auto d = Open(bare, kSeals, 2);
  EXPECT_EQ(d->total(), 3);
  EXPECT_EQ(d->valid(), 2);
  EXPECT_EQ(d->selectedName(), u"");
  dui::ApplyAction(*d, DialogAction::Click(u"signrevoke"));
  EXPECT_TRUE(actions.revoked.empty());
}

// A record with an empty version is read in the earliest layout. Its validity texts are written
// into the record at fixed positions and shown joined by a tilde.
TEST_F(SignatureDialogTest, EarliestLayoutRecordsShowTheirOwnValidityTexts) {
  RecordFields early;
  early.version = u"";
  std::vector<uint8_t> record = MakeRecord(early);
  testing::PutText(record, 17256, u"2019/05/01");
  testing::PutText(record, 17384, u"2021/05/01");
  actions.records[u"SIGN_DICT0"] = record;
  auto d = Open(skins, kSeals, 2);
  EXPECT_EQ(Text(*d, u"effectiveDuration"), u"2019/05/01~2021/05/01");
}

TEST_F(SignatureDialogTest, VerdictsShowWhyASealIsNotValid) {
  // SIGN_DICT0: intact and trusted; SIGN_DICT1: intact, but its signer signed its own
  // certificate, so the seal is not valid; SIGN_DICT3: its content changed.
  SealVerdictView good;
  good.signerKnown = good.signerProven = good.trusted = true;
  good.holder = u"李工";
  good.subject = u"CN=李工,O=测试院";
  good.issuer = u"CN=测试院 CA,O=测试院";
  good.serial = u"1A2B";
  good.fingerprint = "AB:CD";
  good.timeSource = "signer";
  good.signedTime = 1700000000;
  good.layers = {{u"WALLS", true, 12}, {u"DOORS", true, 3}};
  SealVerdictView forged = good;
  forged.trusted = false;
  forged.trustReason = "self-signed";
  forged.issuer = forged.subject;
  forged.selfSigned = true;
  forged.timeClaimDiffers = true;
  SealVerdictView changed = good;
  changed.integrity = "content-changed";
  changed.signerProven = false;
  changed.layers = {{u"WALLS", false, 0}, {u"EMPTY", true, 0}};
  changed.claimDifferences = {"signName"};
  // The verdict texts come from the fake's verdicts for each seal name, while the mark follows the
  // record's valid flag; SIGN_DICT1's record is replaced so that its flag is false.
  actions.verdicts = {{u"SIGN_DICT0", good}, {u"SIGN_DICT1", forged}, {u"SIGN_DICT3", changed}};
  RecordFields notValid;
  notValid.valid = false;
  actions.records[u"SIGN_DICT1"] = MakeRecord(notValid);

  struct Case {
    int row;
    const char16_t* mark;
    std::vector<std::pair<const char16_t*, std::u16string>> shown;
  };
  const Case cases[] = {
      {0,
       kValidMarkText,
       {{u"verifyResult", u"内容完整，签章人证书受信任"},
        {u"signer", u"李工（CN=李工,O=测试院，序列号 1A2B）"},
        {u"signerIssuer", u"CN=测试院 CA,O=测试院"},
        {u"signerFingerprint", u"AB:CD"},
        {u"signedTime", u"2023-11-14 22:13:20（签章人签名时的时间）"},
        {u"coverage", u"WALLS：12个图元；DOORS：3个图元"},
        {u"claimNote", u"印章名称至签章时间为签章记录的声明，不受签名保护"}}},
      {1,
       kInvalidMarkText,
       {{u"verifyResult", u"内容完整，但签章人证书不受信任：自签名证书（self-signed）"},
        {u"signer", u"李工（CN=李工,O=测试院，序列号 1A2B），不受信任"},
        {u"signerIssuer", u"CN=李工,O=测试院（自签名证书）"},
        {u"signedTime", u"2023-11-14 22:13:20（签章人签名时的时间）；签章记录中的签章时间与此不符"}}},
      {2,
       kValidMarkText,  // the fake's record says valid; the mark follows the record's flag
       {{u"verifyResult", u"受保护的内容已被修改"},
        {u"signer", u"李工（CN=李工,O=测试院，序列号 1A2B），签章已失效，签章人未经证实"},
        {u"signedTime", u"2023-11-14 22:13:20（签章人签名时的时间），签章已失效，未经证实"},
        {u"coverage", u"WALLS：图层不存在；EMPTY：0个图元（未保护任何图元）"},
        {u"claimNote", u"印章名称至签章时间为签章记录的声明，不受签名保护；与电子印章不符：印章名称"}}},
  };
  // One dialog serves all three rows in turn, so each selection must overwrite the texts of the
  // one before.
  auto d = Open(skins, kSeals, 2);
  for (const Case& c : cases) {
    ASSERT_EQ(dui::ApplyAction(*d, DialogAction::SelectItem(u"signlist", c.row)), "") << c.row;
    EXPECT_EQ(Text(*d, u"textSignMark"), c.mark) << c.row;
    for (const auto& [control, text] : c.shown) EXPECT_EQ(Text(*d, control), text) << c.row << " " << platform::Utf16ToUtf8Lossy(control);
  }

  // A seal whose verdicts are not known shows none, rather than those of the seal before.
  actions.verdicts.erase(u"SIGN_DICT0");
  // With SIGN_DICT0's verdict removed, reselecting it clears the verdict labels instead of keeping
  // those of SIGN_DICT3.
  ASSERT_EQ(dui::ApplyAction(*d, DialogAction::SelectItem(u"signlist", 0)), "");
  EXPECT_EQ(Text(*d, u"verifyResult"), u"");
  EXPECT_EQ(Text(*d, u"signer"), u"");
}

// The three buttons, Enter and Escape each close the dialog with result 1; a space key leaves it
// open.
TEST_F(SignatureDialogTest, ButtonsAndKeysClose) {
  struct Case {
    const char* name;
    DialogAction action;
    bool closes;
  };
  const Case cases[] = {
      {"btnClose", DialogAction::Click(u"btnClose"), true},
      {"btnSignOk", DialogAction::Click(u"btnSignOk"), true},
      {"btnCancle", DialogAction::Click(u"btnCancle"), true},
      {"enter", DialogAction::PressKey(dui::kVkReturn), true},
      {"escape", DialogAction::PressKey(dui::kVkEscape), true},
      {"another key", DialogAction::PressKey(' '), false},
  };
  for (const Case& c : cases) {
    auto d = Open(skins, kSeals, 2);
    ASSERT_EQ(dui::ApplyAction(*d, c.action), "") << c.name;
    EXPECT_EQ(d->IsClosed(), c.closes) << c.name;
    if (c.closes) {
      EXPECT_EQ(d->result(), 1) << c.name;
    }
  }
}

}  // namespace
}  // namespace ui
