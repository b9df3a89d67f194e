// The key session: owner window, client addresses by deployment, certificate list and choice,
// the PIN login messages, and the key type read from the key information.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/codepage.h"
#include "sealservice/sign_manager.h"
#include "tests/sealservice/service_fixture.h"

namespace sealservice {
namespace {

using testing::ServiceTest;

// Lossy UTF-8 conversion, so UTF-16 texts can be compared and printed in gtest messages.
std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8Lossy(text); }

class KeySessionTest : public ServiceTest {};

// The owner-window property name must match exactly, case and spacing included. Each case opens a
// fresh service, so an earlier match cannot carry over.
TEST_F(KeySessionTest, OnlyTheExactNameSetsTheOwnerWindow) {
  struct Case {
    std::u16string name;
    bool sets;
  };
  const Case cases[] = {{u"Main_HWND", true}, {u"main_hwnd", false}, {u"Main_HWND ", false}, {u"", false}};
  // Its address serves only as a distinct pointer to compare with ownerWindow().
  int marker = 0;
  for (const Case& c : cases) {
    auto service = OpenService();
    service->SetProperty(&marker, c.name);
    EXPECT_EQ(service->ownerWindow() == &marker, c.sets) << "name \"" << Utf8(c.name) << "\"";
  }
}

// ClientType "1" selects the SaasUrl/SaasNewUrl pair. "2", an empty value and "01" all select
// CYUrl/LogUrl, so "01" is not read as 1.
TEST_F(KeySessionTest, DeploymentChoosesTheClientAddresses) {
  StartCloud({});
  const std::string live = CloudUrl();
  struct Case {
    const char* clientType;
    const char* liveBase;
    const char* liveLog;
  };
  // Only the pair the deployment should use points at the service; the signing log reaches it
  // only when the client got the right log address.
  const Case cases[] = {{"1", "SaasUrl", "SaasNewUrl"}, {"2", "CYUrl", "LogUrl"}, {"", "CYUrl", "LogUrl"},
                        {"01", "CYUrl", "LogUrl"}};
  for (const Case& c : cases) {
    // All four addresses are reset to a dead one on every case, since the previous case made
    // another pair live.
    for (const char* key : {"SaasUrl", "SaasNewUrl", "CYUrl", "LogUrl"}) SetModule("SERVER", key, DeadUrl());
    SetModule("SERVER", c.liveBase, live);
    SetModule("SERVER", c.liveLog, live);
    SetModule("CONFIG", "ClientType", c.clientType);
    auto service = OpenService();
    // A return of 0 shows the log reached the live service through the chosen log address.
    EXPECT_EQ(service->SendSignLog(u"{\"guid\":\"x\"}\n"), 0) << "client type \"" << c.clientType << "\"";
  }
}

TEST_F(KeySessionTest, CertificateListAndChoice) {
  AddSlot(testing::QuickSlot("rsa"));
  AddSlot(testing::QuickSlot("sm2"));
  auto service = OpenService();
  // Certificates are indexed from 0 in the order the slots were added.
  ASSERT_EQ(service->GetCertCount(), 2);

  std::u16string name = u"unchanged";
  EXPECT_EQ(service->GetCertDisplayName(1, name), 0);
  EXPECT_EQ(Utf8(name), "测试 sm2");
  name = u"unchanged";
  // Index 2 is past the two certificates, so the read fails with -1.
  EXPECT_EQ(service->GetCertDisplayName(2, name), -1);
  EXPECT_EQ(Utf8(name), "unchanged") << "a failed read leaves the name alone";

  struct Case {
    int index;
    int result;
    int currentAfter;
  };
  // A failed selection (-1 or 2) leaves the current index at the last one chosen, here 1.
  const Case cases[] = {{1, 0, 1}, {-1, -1, 1}, {2, -1, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(service->SelectCert(c.index), c.result) << "index " << c.index;
    EXPECT_EQ(service->GetCurrentIndex(), c.currentAfter) << "index " << c.index;
  }
}

TEST_F(KeySessionTest, NoKeyDeviceMeansNoCertificates) {
  // A missing folder means no device: no certificates, no selection and a current index of -1.
  SetKeyDeviceFolder((dir_->path() + "/absent").c_str());
  auto service = OpenService();
  EXPECT_EQ(service->GetCertCount(), 0);
  EXPECT_EQ(service->SelectCert(0), -1);
  EXPECT_EQ(service->GetCurrentIndex(), -1);
}

TEST_F(KeySessionTest, PinMessagesFollowTheKeysRetryCount) {
  softkey::SlotOptions options = testing::QuickSlot("rsa");
  // Four tries, so the messages count down 3, 2 and 1 before the key locks.
  options.retries = 4;
  options.adminPin.clear();
  AddSlot(options);
  auto service = OpenService();
  ASSERT_EQ(service->SelectCert(0), 0);
  // The right PIN is tried first, to show that it works and shows no message before any wrong try.
  ASSERT_EQ(service->VerifyPin(u"12345678"), 0);
  EXPECT_TRUE(Boxes().empty());

  struct Case {
    std::u16string pin;
    std::u16string message;
  };
  // From the second wrong try, the message adds one '*' per UTF-16 unit typed: "wrong-2" gives 7
  // and the four-character Chinese PIN gives 4. Once the key is locked, even the right PIN fails
  // with the lock message.
  const Case cases[] = {
      {u"wrong-1", u"密码错误.剩余(锁UKey)次数:3"},
      {u"wrong-2", u"密码错误.剩余(锁UKey)次数:2\n请仔细核对当前输入:*******"},
      {u"错误密码", u"密码错误.剩余(锁UKey)次数:1\n请仔细核对当前输入:****"},
      {u"wrong-4", u"此UKey已锁,请联系售后:400-555-0199"},
      {u"12345678", u"此UKey已锁,请联系售后:400-555-0199"},
  };
  size_t shown = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(service->VerifyPin(c.pin), -1) << Utf8(c.pin);
    // Each failed try shows exactly one new box.
    ASSERT_EQ(Boxes().size(), ++shown) << Utf8(c.pin);
    EXPECT_EQ(Utf8(Boxes().back().text), Utf8(c.message)) << Utf8(c.pin);
    EXPECT_EQ(Utf8(Boxes().back().caption), "密码错误") << Utf8(c.pin);
    EXPECT_EQ(Boxes().back().text.find(c.pin), std::u16string::npos) << "the PIN is never shown: " << Utf8(c.pin);
  }
}

TEST_F(KeySessionTest, PinThatCannotBeCheckedSaysThePinIsWrong) {
  AddSlot(testing::QuickSlot("rsa"));
  auto service = OpenService();  // no certificate chosen: the key cannot check anything
  // Without a selected certificate the check fails with the generic wrong-PIN message rather than
  // a retry count.
  EXPECT_EQ(service->VerifyPin(u"12345678"), -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Utf8(Boxes()[0].text), "输入密码有误！");
}

TEST_F(KeySessionTest, ChinesePinSetInUtf8OpensTheKeyThroughTheAnsiCodePage) {
  softkey::SlotOptions options = testing::QuickSlot("sm2");
  options.pin = "印章密码12";  // as ukeytool reads it from a UTF-8 PIN file
  AddSlot(options);
  auto service = OpenService();
  ASSERT_EQ(service->SelectCert(0), 0);
  // The UTF-16 PIN must reach the key as the same bytes the UTF-8 PIN file gave.
  EXPECT_EQ(service->VerifyPin(u"印章密码12"), 0) << (Boxes().empty() ? "" : Utf8(Boxes().back().text));
  EXPECT_EQ(service->VerifyPin(u"印章密码13"), -1);
  // The slot starts with three tries, and the wrong PIN leaves two.
  EXPECT_EQ(testing::ReadFile(SlotDir(0) + "/retries"), "2/3\n") << "a wrong PIN still spends a try";
  // The right PIN still opens the key after a wrong one.
  EXPECT_EQ(service->VerifyPin(u"印章密码12"), 0);
}

// Damage to the seal data, the seal texts or the key is reported as damaged in one error box, and
// the retry counter stays at 3/3.
TEST_F(KeySessionTest, DamagedSlotIsReportedWithoutSpendingATry) {
  struct Case {
    const char* name;
    const char* algorithm;
    const char* file;  // replaced in the slot
    bool fromOtherSlot;  // the same file of another slot (same PIN), else garbage
    bool failsAtPin;  // else at the seal information
  };
  const Case cases[] = {
      {"SM2 seal data damaged", "sm2", "seal.der", false, false},
      {"seal texts damaged", "rsa", "seal.json", false, false},
      {"key of another certificate", "rsa", "key.p8", true, true},
  };
  for (const Case& c : cases) {
    // Slots accumulate across cases, so each case uses the indices that AddSlot returns.
    const int slot = AddSlot(testing::QuickSlot(c.algorithm));
    const int other = AddSlot(testing::QuickSlot(c.algorithm));
    const std::string target = SlotDir(slot) + "/" + c.file;
    // A key.p8 copied from a slot with the same PIN fails at the PIN check, while garbage seal
    // files fail only at LoadSealInfo.
    testing::WriteFile(target, c.fromOtherSlot ? testing::ReadFile(SlotDir(other) + "/" + c.file)
                                               : std::string("\x30\x82\xff\xff" "damaged"));
    StartCloud({{CloudSeal(slot)}, {}});
    auto service = OpenService();
    ASSERT_EQ(service->SelectCert(slot), 0) << c.name;
    const size_t before = Boxes().size();
    const int pin = service->VerifyPin(u"12345678");
    // When VerifyPin fails, LoadSealInfo is skipped and its result is taken as the PIN's.
    const int info = pin == 0 ? service->LoadSealInfo() : pin;
    EXPECT_EQ(pin, c.failsAtPin ? -1 : 0) << c.name;
    EXPECT_EQ(info, -1) << c.name;
    ASSERT_EQ(Boxes().size(), before + 1) << c.name;
    EXPECT_NE(Utf8(Boxes().back().text).find("已损坏"), std::string::npos) << c.name << ": " << Utf8(Boxes().back().text);
    EXPECT_EQ(Utf8(Boxes().back().caption), "错误提示") << c.name;
    EXPECT_EQ(testing::ReadFile(SlotDir(slot) + "/retries"), "3/3\n") << c.name << ": no try spent";
  }
}

TEST_F(KeySessionTest, KeyTypeComesFromTheKeyInformation) {
  struct Case {
    const char* name;
    std::string keyInfo;  // written over the slot's key information; empty keeps it
    const char* slotKeyType;
    int keyType;
    int gass;
  };
  const std::string padding(3000, 'p');
  // keytype maps standard to 1, gass to 2 and skf_kfx to 3, and IsGassKey gives 2 only for gass.
  // Key information without a keytype member, or that is not JSON, falls back to 1. With 3000
  // padding characters ahead of it, keytype is still found.
  const Case cases[] = {
      {"standard", "", "standard", 1, 1},
      {"gass", "", "gass", 2, 2},
      {"skf_kfx", "", "skf_kfx", 3, 1},
      {"no keytype member", "{\"keyid\":\"K\"}", "standard", 1, 1},
      {"not JSON", "keytype=gass", "standard", 1, 1},
      {"larger than the first buffer", "{\"pad\":\"" + padding + "\",\"keytype\":\"gass\"}", "standard", 2, 2},
  };
  for (const Case& c : cases) {
    softkey::SlotOptions options = testing::QuickSlot("rsa");
    options.keyType = c.slotKeyType;
    const int index = AddSlot(options);
    // Only a non-empty keyInfo replaces the slot's keyinfo.json.
    if (!c.keyInfo.empty()) testing::WriteFile(SlotDir(index) + "/keyinfo.json", c.keyInfo);
    auto service = OpenService();
    ASSERT_EQ(service->SelectCert(index), 0) << c.name;
    EXPECT_EQ(service->GetKeyType(), c.keyType) << c.name;
    EXPECT_EQ(service->IsGassKey(), c.gass) << c.name;
  }
}

TEST_F(KeySessionTest, ManagerGivesTheOneServiceForTypeOne) {
  // SignManager is one process-wide instance, so Reset runs before and after the test to leave no
  // service behind for other tests.
  SignManager& manager = SignManager::Instance();
  manager.Reset();
  EXPECT_EQ(manager.Get(1), nullptr);
  ISign* created = manager.Create(std::make_unique<testing::TestEnvironment>(
      platform::Utf8ToUtf16Lossy(dir_->path() + "/module/config.ini"),
      platform::Utf8ToUtf16Lossy(dir_->path() + "/user/config.ini"), &now_));
  ASSERT_NE(created, nullptr);
  // The key operator exists as soon as Create returns, before any certificate is chosen.
  EXPECT_NE(static_cast<CSignVEMO*>(created)->keyOperator(), nullptr) << "opened right after construction";
  // A later Create without an environment returns the same service.
  EXPECT_EQ(manager.Create(), created) << "never replaced";
  EXPECT_EQ(manager.Get(1), created);
  // Only type 1 is served.
  EXPECT_EQ(manager.Get(0), nullptr);
  EXPECT_EQ(manager.Get(2), nullptr);
  manager.Reset();
}

}  // namespace
}  // namespace sealservice
