// Seal information: where the seal comes from for each key and deployment, the platform's
// texts and application check, certificate validity against the key's clock, the expiry
// warning, and the seal texts handed to the sign command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/os/testing/fault_server.h"
#include "sealservice/cert_facts.h"
#include "sealservice/seal_types.h"
#include "support/helpers.h"
#include "tests/sealservice/loopback_servers.h"
#include "tests/sealservice/service_fixture.h"

namespace sealservice {
namespace {

using testing::ServiceTest;

// Service texts are UTF-16 while the expectations below are UTF-8 literals; these convert through
// the platform's lossy converters so comparisons and failure messages work in UTF-8.
std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8Lossy(text); }
std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16Lossy(text); }

class SealInfoTest : public ServiceTest {
 protected:
  // Gives the newest message box as "caption | text" for failure messages, or an empty string when
  // none was shown; Boxes() grows over a whole test.
  std::string LastBox() const {
    return Boxes().empty() ? std::string() : Utf8(Boxes().back().caption) + " | " + Utf8(Boxes().back().text);
  }
  // Chooses the certificate, logs in and loads the seal information.
  int Load(CSignVEMO& service, int index) {
    // EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void; a failed selection or login is reported and LoadSealInfo still runs, so its
    // result reaches the caller.
    EXPECT_EQ(service.SelectCert(index), 0);
    EXPECT_EQ(service.VerifyPin(Wide(testing::kPin)), 0);
    return service.LoadSealInfo();
  }
};

// Each row gets its own slot and all slots are registered on one cloud before any case runs; per
// case only ClientType and the platform addresses change and a fresh service is opened, so the row
// alone decides the load result, the seal source and, on failure, the caption.
TEST_F(SealInfoTest, SealSourceByKeyAndDeployment) {
  struct Case {
    const char* name;
    const char* algorithm;
    bool sealOnKey;
    const char* platformCode;
    const char* keyType;
    const char* clientType;
    bool onlyKfxAddresses;  // the other addresses point nowhere
    int result;
    int source;
    const char* caption;  // of the message shown on failure
  };
  // Traced rows: an sm2 key with platform code P0001 expects source 3 in both deployments but
  // loads only under ClientType 2; an skf_kfx key expects source 3 under ClientType 2 while only
  // the KFX addresses are live, and source 2 under ClientType 1 like a standard key.
  const Case cases[] = {
      {"rsa seal on key, SaaS", "rsa", true, "000000", "standard", "1", false, 0, 2, ""},
      {"rsa seal on key, other deployment", "rsa", true, "000000", "standard", "2", false, -1, 2,
       "不支持的UKey类型，请联系客服获取帮助"},
      {"rsa without seal, SaaS", "rsa", false, "", "standard", "1", false, 0, 1, ""},
      {"rsa without seal, other deployment", "rsa", false, "", "standard", "2", false, 0, 1, ""},
      {"sm2 seal with code 000000, SaaS", "sm2", true, "000000", "standard", "1", false, 0, 2, ""},
      {"sm2 seal with empty code, SaaS", "sm2", true, "", "standard", "1", false, 0, 2, ""},
      {"sm2 platform seal, other deployment", "sm2", true, "P0001", "standard", "2", false, 0, 3, ""},
      {"sm2 platform seal, SaaS", "sm2", true, "P0001", "standard", "1", false, -1, 3,
       "不支持的UKey类型，请联系客服获取帮助"},
      {"skf_kfx key, other deployment", "rsa", true, "000000", "skf_kfx", "2", true, 0, 3, ""},
      {"skf_kfx key, SaaS", "rsa", true, "000000", "skf_kfx", "1", false, 0, 2, ""},
  };
  // Slots are made first because CloudSeal reads each slot's certificate serial; AddSlot returns
  // the count minus one, so slots[i] belongs to cases[i].
  std::vector<int> slots;
  for (const Case& c : cases) {
    softkey::SlotOptions options = testing::QuickSlot(c.algorithm);
    if (!c.sealOnKey) options.sealName.clear();
    options.platformCode = c.platformCode;
    options.keyType = c.keyType;
    slots.push_back(AddSlot(options));
  }
  sealcloud::ServiceData data;
  // One platform entry per slot, so every key is known to the cloud whichever row runs.
  for (int slot : slots) data.seals.push_back(CloudSeal(slot));
  StartCloud(data);
  const std::string live = CloudUrl();

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Only these four addresses are rewritten; KFXUrl and KFXLogUrl keep the live URL StartCloud
    // wrote, so in the onlyKfxAddresses row the KFX addresses alone reach the platform.
    SetModule("CONFIG", "ClientType", c.clientType);
    for (const char* key : {"SaasUrl", "SaasNewUrl", "CYUrl", "LogUrl"}) {
      SetModule("SERVER", key, c.onlyKfxAddresses ? DeadUrl() : live);
    }
    auto service = OpenService();
    const size_t boxesBefore = Boxes().size();
    EXPECT_EQ(Load(*service, slots[i]), c.result) << c.name << ": " << LastBox();
    EXPECT_EQ(service->GetSealSource(), c.source) << c.name;
    // A successful load must show no box; a failing one exactly one, with the row's caption.
    if (c.result == 0) {
      EXPECT_EQ(Boxes().size(), boxesBefore) << c.name << ": " << LastBox();
    } else {
      ASSERT_EQ(Boxes().size(), boxesBefore + 1) << c.name;
      EXPECT_EQ(Utf8(Boxes().back().caption), c.caption) << c.name;
    }
  }
}

TEST_F(SealInfoTest, PlatformTextsReplaceThoseOfKeyAndCertificate) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  sealcloud::SealEntry seal = CloudSeal(slot);
  StartCloud({{seal}, {}});
  auto service = OpenService();
  ASSERT_EQ(Load(*service, slot), 0) << LastBox();
  // The platform's seal name, unit name and credit code win over the key's; holder, key id and
  // serial still come from the key and its certificate, the holder being the CN of QuickSlot's
  // subject.
  EXPECT_EQ(Utf8(service->sealName()), "平台登记的合同章");
  EXPECT_EQ(Utf8(service->unitName()), "平台示例有限公司");
  EXPECT_EQ(Utf8(service->creditCode()), "91440000MA0000001X");
  EXPECT_EQ(Utf8(service->GetSealCode()), "4401000012345") << "an empty platform code keeps the key's";
  EXPECT_EQ(Utf8(service->certHolder()), "测试 rsa");
  EXPECT_EQ(Utf8(service->GetKeyId()), "KID-rsa");
  EXPECT_EQ(Utf8(service->GetCertSerial()), SerialOf(slot));

  // Without platform texts the key's seal name and the holder name stay, and the credit code
  // of the earlier session does not.
  seal.signName.clear();
  seal.signCompany.clear();
  seal.creditCode.clear();
  // The same port keeps CloudUrl unchanged, and the same service object loads again, so a value
  // left over from the first load would show in the checks below.
  StartCloud({{seal}, {}}, CloudPort());
  ASSERT_EQ(Load(*service, slot), 0) << LastBox();
  EXPECT_EQ(Utf8(service->sealName()), "示例公司合同专用章");
  EXPECT_EQ(Utf8(service->unitName()), "测试 rsa");
  EXPECT_EQ(Utf8(service->creditCode()), "");
}

TEST_F(SealInfoTest, SealMustBeAllowedForThisApplication) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  struct Case {
    const char* signApp;
    int result;
  };
  // The check passes for "1,4" and "4" and refuses "123" and an empty list, each refusal with one
  // box of fixed caption and text.
  const Case cases[] = {{"1,4", 0}, {"4", 0}, {"123", -1}, {"", -1}};
  for (const Case& c : cases) {
    sealcloud::SealEntry seal = CloudSeal(slot);
    seal.signApp = c.signApp;
    StartCloud({{seal}, {}});
    auto service = OpenService();
    const size_t before = Boxes().size();
    EXPECT_EQ(Load(*service, slot), c.result) << "SignApp \"" << c.signApp << "\"";
    if (c.result != 0) {
      ASSERT_EQ(Boxes().size(), before + 1) << c.signApp;
      EXPECT_EQ(Utf8(Boxes().back().caption), "电子印章状态异常") << c.signApp;
      EXPECT_EQ(Utf8(Boxes().back().text), "尊敬的客户，很抱歉你的电子印章没有CAD签章权限！") << c.signApp;
    }
  }
}

TEST_F(SealInfoTest, NumericPlatformMembersReadAsText) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  StartCloud({{CloudSeal(slot)}, {}});
  struct Case {
    const char* data;  // the reply's "data" object
    int result;
    const char* sealCode;  // after a successful load
  };
  // SignApp 4 and 14 pass and 123 fails; a numeric SignCode 4401000099 comes back as the text
  // "4401000099", and an array SignApp fails the load.
  const Case cases[] = {
      {R"({"SignApp":4,"SignCode":4401000099})", 0, "4401000099"},
      {R"({"SignApp":14,"SignCode":"4401000077"})", 0, "4401000077"},
      {R"({"SignApp":123})", -1, ""},
      {R"({"SignApp":[4]})", -1, ""},
  };
  for (const Case& c : cases) {
    // The server answers every GET with this one reply, so each query the load makes sees the same
    // data object inside a code 0 envelope.
    testing::PlatformServer platform(std::string(R"({"code":0,"msg":"ok","data":)") + c.data + "}");
    const std::string url = platform.BaseUrl() + "/seal";
    SetModule("SERVER", "SaasUrl", url);
    SetModule("SERVER", "SaasNewUrl", url);
    auto service = OpenService();
    EXPECT_EQ(Load(*service, slot), c.result) << c.data << ": " << LastBox();
    if (c.result == 0) {
      EXPECT_EQ(Utf8(service->GetSealCode()), c.sealCode) << c.data;
    }
  }
}

TEST_F(SealInfoTest, ProfileProxyCarriesThePlatformQueriesWhenSwitchedOn) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  StartCloud({{CloudSeal(slot)}, {}});
  platform::testing::FaultServer proxy;
  proxy.SetMode(platform::testing::FaultServer::Mode::kProxy);
  SetUser("NET", "Addr", "127.0.0.1");
  SetUser("NET", "Port", std::to_string(proxy.port()));
  SetUser("NET", "User", "agent");
  SetUser("NET", "Psw", "s3cret");
  struct Case {
    const char* enable;
    size_t forwarded;  // requests the proxy has seen after the load
  };
  // The proxy lives across rows, so Requests() is cumulative: Enable 1 adds one forwarded request,
  // 0 adds none, and 2 adds one more.
  const Case cases[] = {{"1", 1}, {"0", 1}, {"2", 2}};
  for (const Case& c : cases) {
    SetUser("NET", "Enable", c.enable);
    auto service = OpenService();
    EXPECT_EQ(Load(*service, slot), 0) << "Enable=" << c.enable << ": " << LastBox();
    ASSERT_EQ(proxy.Requests().size(), c.forwarded) << "Enable=" << c.enable;
  }
  // The last request comes from the Enable 2 row; it must use the absolute-URL request line of a
  // proxied GET and carry Basic credentials, 12 being the length of "agent:s3cret".
  const std::string request = proxy.LastRequest();
  EXPECT_EQ(request.rfind("GET " + CloudUrl() + "/eseal/getEsealInfoByCodeAndNameNewTag/", 0), 0u) << request;
  EXPECT_NE(request.find("Proxy-Authorization: Basic " + base64Encode("agent:s3cret", 12)), std::string::npos)
      << request;
}

TEST_F(SealInfoTest, PlatformFailuresStopBeforeTheApplicationCheck) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  struct Case {
    const char* name;
    bool startCloud;
    const char* text;  // empty: any text
  };
  const Case cases[] = {{"unreachable platform", false, ""}, {"seal unknown to the platform", true, "未找到印章信息"}};
  for (const Case& c : cases) {
    // In the first row no cloud has been started in this test, so every address still holds
    // SetUp's DeadUrl; the second row starts a cloud with no seals.
    StopCloud();
    if (c.startCloud) StartCloud({});
    auto service = OpenService();
    const size_t before = Boxes().size();
    EXPECT_EQ(Load(*service, slot), -1) << c.name;
    ASSERT_EQ(Boxes().size(), before + 1) << c.name;
    EXPECT_EQ(Utf8(Boxes().back().caption), "电子印章状态异常") << c.name;
    // The text must differ from the application refusal, showing the load stops before that check;
    // an empty expected text accepts any other text.
    EXPECT_NE(Utf8(Boxes().back().text), "尊敬的客户，很抱歉你的电子印章没有CAD签章权限！") << c.name;
    if (*c.text != 0) {
      EXPECT_EQ(Utf8(Boxes().back().text), c.text) << c.name;
    }
  }
}

TEST_F(SealInfoTest, CertificateValidityAgainstTheKeyClock) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  StartCloud({{CloudSeal(slot)}, {}});
  CertParserPtr cert = ParseCert(CertOf(slot));
  ASSERT_TRUE(cert);
  const int64_t from = cert->GetValidFrom();
  const int64_t to = cert->GetValidTo();
  // OpenService hands the service a pointer to now_, so setting now_ before each open sets the
  // computer clock it sees.
  const int64_t computerNow = now_;
  struct Case {
    const char* name;
    int64_t keyClock;  // 0: the key has no clock
    int64_t computerClock;
    bool valid;
  };
  // Both ends are inclusive: from and to are valid, from - 1 and to + 1 are not; the last row
  // shows a key clock inside the period winning over a computer clock 100 seconds past the end.
  const Case cases[] = {
      {"key clock at the last second", to, computerNow, true},
      {"key clock after the end", to + 1, computerNow, false},
      {"key clock at the first second", from, computerNow, true},
      {"key clock before the start (not yet valid)", from - 1, computerNow, false},
      {"no key clock, computer clock inside", 0, computerNow, true},
      {"no key clock, computer clock after the end (expired)", 0, to + 100, false},
      {"key clock decides over the computer clock", from + 10, to + 100, true},
  };
  for (const Case& c : cases) {
    // The key clock is a decimal second count in the device folder's clock file; without the file
    // the rows show the computer clock deciding.
    if (c.keyClock != 0) {
      testing::WriteFile(deviceDir_ + "/clock", std::to_string(c.keyClock) + "\n");
    } else {
      std::remove((deviceDir_ + "/clock").c_str());
    }
    now_ = c.computerClock;
    auto service = OpenService();
    const size_t before = Boxes().size();
    EXPECT_EQ(Load(*service, slot), c.valid ? 0 : -1) << c.name << ": " << LastBox();
    if (!c.valid) {
      ASSERT_EQ(Boxes().size(), before + 1) << c.name;
      EXPECT_EQ(Utf8(Boxes().back().text), "签章人证书无效") << c.name;
      EXPECT_EQ(Utf8(Boxes().back().caption), "印章状态") << c.name;
    }
  }
}

TEST_F(SealInfoTest, UnreadableCertificate) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  // Overwriting cert.der after provisioning leaves the slot present but its certificate
  // unparseable; LoadSealInfo is called without VerifyPin and the test's first box is the parse
  // failure.
  testing::WriteFile(SlotDir(slot) + "/cert.der", "not a certificate");
  auto service = OpenService();
  ASSERT_EQ(service->SelectCert(slot), 0);
  EXPECT_EQ(service->LoadSealInfo(), 2012);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Utf8(Boxes()[0].text), "证书解析失败");
  EXPECT_EQ(Utf8(Boxes()[0].caption), "印章状态");
}

TEST_F(SealInfoTest, ExpiryWarning) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  struct Case {
    int ret;
    const char* message;
    bool shown;  // a refusal is shown; a warning is handed back
  };
  // ret 2 hands its message back through out without a box; ret 4 leaves out unchanged, which the
  // "before" value reveals, and shows one box; GetRenewInfo returns 0 in both.
  const Case cases[] = {{2, "印章将于30天后到期", false}, {4, "印章已注销", true}};
  for (const Case& c : cases) {
    sealcloud::SealEntry seal = CloudSeal(slot);
    seal.expiryRet = c.ret;
    seal.expiryMsg = c.message;
    StartCloud({{seal}, {}});
    auto service = OpenService();
    ASSERT_EQ(Load(*service, slot), 0) << LastBox();
    std::u16string out = u"before";
    const size_t before = Boxes().size();
    EXPECT_EQ(service->GetRenewInfo(out), 0) << "ret " << c.ret;
    if (c.shown) {
      EXPECT_EQ(Utf8(out), "before") << "ret " << c.ret;
      ASSERT_EQ(Boxes().size(), before + 1) << "ret " << c.ret;
      EXPECT_EQ(Utf8(Boxes().back().caption), "查询续期错误");
    } else {
      EXPECT_EQ(Utf8(out), c.message) << "ret " << c.ret;
      EXPECT_EQ(Boxes().size(), before) << "ret " << c.ret;
    }
  }
}

TEST_F(SealInfoTest, SealRecordStringCarriesTheSessionsSeal) {
  const int slot = AddSlot(testing::QuickSlot("rsa"));
  StartCloud({{CloudSeal(slot)}, {}});
  auto service = OpenService();
  ASSERT_EQ(Load(*service, slot), 0) << LastBox();
  std::u16string record;
  EXPECT_EQ(service->GetSealRecord(record, false), 0);
  // Field 1 is the key's seal code because the platform code is empty, field 2 holds 4, what
  // SealTypeCode gives 合同专用章 in both tables, fields 6 to 9 are the platform texts and 10 and 11
  // the certificate dates.
  const std::string expected[] = {"4401000012345", "4", "", "0", "2", "平台登记的合同章", "合同专用章",
                                  "平台示例有限公司", "91440000MA0000001X", Utf8(service->certValidFrom()),
                                  Utf8(service->certValidTo())};
  for (int field = 1; field <= 11; ++field) {
    EXPECT_EQ(Utf8(getField(record, u'@', field)), expected[field - 1]) << "field " << field;
  }
  EXPECT_EQ(getField(record, u'@', 12), u"") << "eleven fields";
  EXPECT_EQ(service->certValidFrom().size(), 19u) << "YYYY/MM/DD HH:MM:SS";

  EXPECT_EQ(service->GetSealRecord(record, true), 0);
  EXPECT_EQ(Utf8(getField(record, u'@', 2)), "-2") << "handwritten";
  EXPECT_EQ(Utf8(getField(record, u'@', 7)), "手写签名") << "handwritten";
}

// Key type 1 uses table A, types 2 and 3 table B; names match only exactly, so a trailing space or
// an empty name gives 0, as does a name absent from the table asked.
TEST(SealTypeTables, CodesByKeyType) {
  struct Case {
    const char* name;
    int tableA;  // key type 1
    int tableB;  // key types 2 and 3
  };
  const Case cases[] = {
      {"单位专用章", 1, 1},     {"法定名称章", 1, 1},  {"财务专用章", 2, 2},    {"税务专用章", 3, 0},
      {"发票专用章", 0, 3},     {"合同专用章", 4, 4},  {"法定代表人名章", 5, 5}, {"法人名章", 0, 5},
      {"私章", 6, 0},           {"报关专用章", 0, 6},  {"内设机构章", 0, 7},    {"业务专用章", 0, 8},
      {"其它类型印章", 0, 15},  {"电子私章", 0, 99},   {"手写签名", -2, 0},     {"测试专用章", -1, 0},
      {"合同专用章 ", 0, 0},    {"", 0, 0},
  };
  for (const Case& c : cases) {
    const std::u16string name = Wide(c.name);
    EXPECT_EQ(SealTypeCode(name, 1), c.tableA) << "table A: \"" << c.name << "\"";
    EXPECT_EQ(SealTypeCode(name, 2), c.tableB) << "table B, key type 2: \"" << c.name << "\"";
    EXPECT_EQ(SealTypeCode(name, 3), c.tableB) << "table B, key type 3: \"" << c.name << "\"";
  }
}

}  // namespace
}  // namespace sealservice
