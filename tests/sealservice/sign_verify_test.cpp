// Signing and verification through the service: the whole key session to a seal text and a
// signature that verifies back, for RSA and SM2 keys with and without a time stamp; the
// time-stamp failure question; the verifiers' reasons; server verification; FindCert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/runtime/frontend.h"
#include "platform/image/vemo_image.h"
#include "platform/os/codepage.h"
#include "sealservice/cert_facts.h"
#include "support/helpers.h"
#include "tests/sealservice/loopback_servers.h"
#include "tests/sealservice/service_fixture.h"

namespace sealservice {
namespace {

using testing::ServiceTest;

// Converts the service's UTF-16 texts to UTF-8, so that assertions can compare them with UTF-8
// literals and failure messages print readably.
std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8Lossy(text); }

// The drawing content that every test signs; a test that needs changed content appends one space,
// so the signature no longer matches the data.
constexpr char kContent[] = "LAYER:0|LINE|0,0|100,100|handles:1A,1B";

// Calls SignData with a 102400-byte buffer, passing its size as the in/out length, and returns the
// signature cut to the length the service wrote.
std::vector<unsigned char> Sign(CSignVEMO& service, const std::string& data, int* result) {
  std::vector<unsigned char> signature(102400, 0);
  uint32_t length = static_cast<uint32_t>(signature.size());
  *result = service.SignData(0, data.c_str(), static_cast<uint32_t>(data.size()), signature.data(), &length, 0);
  // The buffer is kept for result 0 and also for 8888, which is what Cancel gives at the
  // time-stamp question; any other result gives an empty vector.
  signature.resize(*result == 0 || *result == 8888 ? length : 0);
  return signature;
}

// The caller fills algorithmOid and keyType in the record beforehand, because those fields pick
// the verifier path.
int Verify(CSignVEMO& service, VerifyRecord& record, const std::string& data,
           const std::vector<unsigned char>& signature) {
  return service.VerifyData(record, 0, data.c_str(), static_cast<uint32_t>(data.size()), signature.data(),
                            static_cast<uint32_t>(signature.size()), 0);
}

class SignVerifyTest : public ServiceTest {
 protected:
  // Gives "caption | text" of the most recent message box, or an empty string when none was shown,
  // so that failure messages can name the box that interrupted a step.
  std::string LastBox() const {
    return Boxes().empty() ? std::string() : Utf8(Boxes().back().caption) + " | " + Utf8(Boxes().back().text);
  }
  // A session on a fresh slot of `algorithm`, ready to sign.
  std::unique_ptr<CSignVEMO> SessionOn(const std::string& algorithm, int* slot) {
    *slot = AddSlot(testing::QuickSlot(algorithm));
    // The cloud must hold a seal entry for this slot's certificate before the session starts,
    // because StartSession's LoadSealInfo reads it; StartCloud also points the module addresses at
    // this cloud.
    StartCloud({{CloudSeal(*slot)}, {}});
    auto service = OpenService();
    StartSession(*service, *slot);
    return service;
  }
};

TEST_F(SignVerifyTest, WholeSessionSignsAndVerifiesBack) {
  // The TSA server counts the token requests it gets; the count is checked once all cases have
  // run.
  testing::TsaServer tsa(dir_->path());
  struct Case {
    const char* algorithm;
    bool timeStamp;
  };
  // Both algorithms are tried with and without a time stamp, and each case adds a new slot to the
  // same key device.
  const Case cases[] = {{"rsa", false}, {"rsa", true}, {"sm2", false}, {"sm2", true}};
  for (const Case& c : cases) {
    const std::string name = std::string(c.algorithm) + (c.timeStamp ? " with time stamp" : " without time stamp");
    // Time stamping needs both the module URL and the user's Enable switch, so the cases without a
    // time stamp clear both.
    SetModule("TSA", "Url", c.timeStamp ? tsa.Url() : "");
    SetUser("TSA", "Enable", c.timeStamp ? "1" : "0");
    int slot = 0;
    auto service = SessionOn(c.algorithm, &slot);
    int marker = 0;
    service->SetProperty(&marker, u"Main_HWND");

    auto image = CVEMO_Image::CreateInstance();
    ASSERT_EQ(service->LoadSealPicture(*image), 0) << name << ": " << LastBox();
    std::u16string sealRecord;
    ASSERT_EQ(service->GetSealRecord(sealRecord, false), 0);
    // The seal record is split on '@': field 1 is QuickSlot's seal code, field 2 the type code (4
    // for 合同专用章), and field 4 reads 2 once LoadSealPicture has run.
    EXPECT_EQ(Utf8(getField(sealRecord, u'@', 1)), "4401000012345") << name;
    EXPECT_EQ(Utf8(getField(sealRecord, u'@', 2)), "4") << name << ": 合同专用章 in table A";
    EXPECT_EQ(Utf8(getField(sealRecord, u'@', 4)), "2") << name << ": picture read";

    int signed_ = -1;
    const std::vector<unsigned char> signature = Sign(*service, kContent, &signed_);
    ASSERT_EQ(signed_, 0) << name << ": " << LastBox();
    ASSERT_FALSE(signature.empty()) << name;

    VerifyRecord record;
    // The algorithm OID and key type come from the signing service, so verification takes the same
    // path as the signing did.
    record.algorithmOid = service->GetCertAlgorithmOid();
    record.keyType = service->keyType();
    EXPECT_EQ(Verify(*service, record, kContent, signature), 0) << name << ": " << Utf8(record.errorText);
    EXPECT_EQ(record.valid, 1) << name;
    EXPECT_EQ(record.signerCertificate, CertOf(slot)) << name;
    // The key id is expected to be "KID-" followed by the algorithm name, for example "KID-sm2".
    EXPECT_EQ(Utf8(service->GetKeyId()), "KID-" + std::string(c.algorithm)) << name;
    if (c.timeStamp) {
      EXPECT_FALSE(record.timeStampText.empty()) << name;
      const std::string time = Utf8(record.timeText);
      EXPECT_EQ(time.rfind("签章时间：", 0), 0u) << name << ": " << time;
      // The last 6 characters are the quote, "00", the quote, then CR LF.
      EXPECT_EQ(time.substr(time.size() - 6), "'00'\r\n") << name << ": zone suffix in " << time;
    } else {
      EXPECT_TRUE(record.timeStampText.empty()) << name;
      EXPECT_EQ(Utf8(record.timeText), "未使用时间戳！\r\n") << name;
    }
    EXPECT_TRUE(Boxes().empty()) << name << ": " << LastBox();
  }
  // Only two of the four cases enable time stamping, so two requests mean exactly one token per
  // time-stamped signature.
  EXPECT_EQ(tsa.requests(), 2) << "one token per time-stamped signature";
}

TEST_F(SignVerifyTest, VerifierReasons) {
  struct Case {
    const char* name;
    const char* algorithm;
    bool garbage;     // a signature of other bytes
    bool otherData;   // verified over other data
    int result;
    const char* reason;
  };
  // The SM2 verifier gives -1 with a compliance text for malformed data and -3 for a changed hash,
  // while RSA gives 1 and 2 with the same text for both.
  const Case cases[] = {
      {"sm2 malformed", "sm2", true, false, -1, "电子签章数据不合规！"},
      {"sm2 content changed", "sm2", false, true, -3, "原文杂凑不一致！"},
      {"rsa malformed", "rsa", true, false, 1, "验证印章签名失败！"},
      {"rsa content changed", "rsa", false, true, 2, "验证印章签名失败！"},
  };
  for (const Case& c : cases) {
    int slot = 0;
    auto service = SessionOn(c.algorithm, &slot);
    int signed_ = -1;
    std::vector<unsigned char> signature = Sign(*service, kContent, &signed_);
    ASSERT_EQ(signed_, 0) << c.name;
    // The real signature is replaced with 64 bytes of 0x30, so the verifier gets a non-empty
    // buffer that is not a valid signature.
    if (c.garbage) signature.assign(64, 0x30);
    VerifyRecord record;
    record.algorithmOid = service->GetCertAlgorithmOid();
    record.keyType = 1;
    // valid starts at 1 so the check below shows that the verifier itself clears it on failure.
    record.valid = 1;
    EXPECT_EQ(Verify(*service, record, c.otherData ? std::string(kContent) + " " : kContent, signature), c.result)
        << c.name;
    EXPECT_EQ(record.valid, 0) << c.name;
    EXPECT_EQ(Utf8(record.errorText), c.reason) << c.name;
  }
}

TEST_F(SignVerifyTest, TimeStampSwitchedOnWithoutServerIsAWarning) {
  // An enabled time stamp with an empty server URL is expected to warn and still sign without a
  // token.
  SetModule("TSA", "Url", "");
  SetUser("TSA", "Enable", "1");
  for (const char* algorithm : {"rsa", "sm2"}) {
    int slot = 0;
    auto service = SessionOn(algorithm, &slot);
    // Boxes pile up over the fixture's whole life, so only the boxes added by this Sign call are
    // counted.
    const size_t before = Boxes().size();
    int result = -1;
    const std::vector<unsigned char> signature = Sign(*service, kContent, &result);
    EXPECT_EQ(result, 0) << algorithm;
    ASSERT_EQ(Boxes().size(), before + 1) << algorithm;
    EXPECT_NE(Utf8(Boxes().back().text).find("未配置时间戳服务器"), std::string::npos) << algorithm << ": " << LastBox();
    // The low four bits of the box type hold the button set, and HOST_MB_OK there means an OK-only
    // warning.
    EXPECT_EQ(Boxes().back().type & 0xF, static_cast<unsigned>(HOST_MB_OK)) << algorithm;
    VerifyRecord record;
    record.algorithmOid = service->GetCertAlgorithmOid();
    EXPECT_EQ(Verify(*service, record, kContent, signature), 0) << algorithm;
    EXPECT_EQ(Utf8(record.timeText), "未使用时间戳！\r\n") << algorithm;
  }
}

TEST_F(SignVerifyTest, TimeStampServerFailureAsksWhetherToGoOn) {
  // DeadUrl is a loopback address where nothing listens, so the time-stamp request fails on every
  // case.
  SetModule("TSA", "Url", DeadUrl());
  SetUser("TSA", "Enable", "1");
  struct Case {
    const char* name;
    const char* algorithm;
    int answer;  // 0: no question expected
    int result;
  };
  const Case cases[] = {
      {"rsa, go on without time stamp", "rsa", HOST_IDOK, 0},
      {"rsa, cancel", "rsa", HOST_IDCANCEL, 8888},
      {"sm2, go on without time stamp", "sm2", HOST_IDOK, 0},
      {"sm2, cancel", "sm2", HOST_IDCANCEL, 8888},
  };
  for (const Case& c : cases) {
    int slot = 0;
    auto service = SessionOn(c.algorithm, &slot);
    // The answer is queued before signing because the scripted frontend returns it to the next box
    // it shows.
    if (c.answer != 0) AnswerNextBox(c.answer);
    const size_t before = Boxes().size();
    int result = -1;
    const std::vector<unsigned char> signature = Sign(*service, kContent, &result);
    // OK lets signing go on without a time stamp and gives 0; Cancel gives 8888.
    EXPECT_EQ(result, c.result) << c.name;
    if (c.answer == 0) {
      EXPECT_EQ(Boxes().size(), before) << c.name;
    } else {
      ASSERT_EQ(Boxes().size(), before + 1) << c.name;
      EXPECT_EQ(Utf8(Boxes().back().text), "时间戳服务器出现异常，本次签章将不使用时间戳功能，是否继续？") << c.name;
      EXPECT_EQ(Utf8(Boxes().back().caption), "提示") << c.name;
      EXPECT_EQ(Boxes().back().type & HOST_MB_OKCANCEL, static_cast<unsigned>(HOST_MB_OKCANCEL)) << c.name;
    }
    // Only signatures made without cancelling are verified, and they carry no time stamp.
    if (result == 0) {
      VerifyRecord record;
      record.algorithmOid = service->GetCertAlgorithmOid();
      EXPECT_EQ(Verify(*service, record, kContent, signature), 0) << c.name;
      EXPECT_EQ(Utf8(record.timeText), "未使用时间戳！\r\n") << c.name;
    }
  }
}

// keyType 2 sends the 16 bytes of 0x01 to the [SERVER] SignUrl address, so each case's outcome
// depends only on the server's canned reply.
TEST_F(SignVerifyTest, ServerVerificationForGassKeys) {
  int slot = 0;
  auto service = SessionOn("rsa", &slot);
  const std::string cert = Utf8(CertOf(slot));
  struct Case {
    const char* name;
    std::string reply;  // empty: no server
    int valid;
    const char* reason;
  };
  const Case cases[] = {
      {"server accepts", "{\"valid\":true,\"certificate\":\"" + cert + "\",\"message\":\"验证通过\"}", 1, ""},
      {"server refuses", "{\"valid\":false,\"certificate\":\"" + cert + "\",\"message\":\"签名值不正确\"}", 0,
       "签名值不正确"},
      {"server refuses without a message", "{\"valid\":false}", 0, "验证印章签名失败！"},
      {"no server", "", 0, "验证印章签名失败！"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<testing::VerifyServer> server;
    // Each case gets a new server with its own reply; the case with an empty reply points SignUrl
    // at DeadUrl instead.
    if (!c.reply.empty()) server = std::make_unique<testing::VerifyServer>(c.reply);
    SetModule("SERVER", "SignUrl", server ? server->Url() : DeadUrl());
    VerifyRecord record;
    record.keyType = 2;
    const std::vector<unsigned char> signature(16, 0x01);
    const int result = Verify(*service, record, kContent, signature);
    EXPECT_EQ(record.valid, c.valid) << c.name;
    // The result is 0 exactly when the record is marked valid.
    EXPECT_EQ(result == 0, c.valid == 1) << c.name << ": result " << result;
    if (c.valid == 1) {
      EXPECT_EQ(record.detail, 1) << c.name;
      EXPECT_EQ(Utf8(service->GetKeyId()), "gass") << c.name;
      EXPECT_EQ(Utf8(record.timeText), "未使用时间戳！\r\n") << c.name;
    } else {
      // A refusal takes the server's message as its reason; without a message, or without a
      // server, the generic text is used.
      EXPECT_EQ(Utf8(record.errorText), c.reason) << c.name;
    }
  }
  EXPECT_TRUE(Boxes().empty()) << "verification never shows a message: " << LastBox();
}

TEST_F(SignVerifyTest, FindCertBySerialNumber) {
  const int first = AddSlot(testing::QuickSlot("rsa"));
  const int second = AddSlot(testing::QuickSlot("sm2"));
  testing::TempDir otherDevice;
  // A slot is made on a second temporary device, and its certificate text is read by switching the
  // device folder there and back, so the test gets a well-formed certificate that the fixture's
  // device does not hold.
  ASSERT_TRUE(softkey::CreateSlot(otherDevice.path(), testing::QuickSlot("rsa")).ok);
  SetKeyDeviceFolder(otherDevice.path().c_str());
  const std::u16string foreign = CertOf(0);
  SetKeyDeviceFolder(deviceDir_.c_str());

  auto service = OpenService();
  ASSERT_EQ(service->SelectCert(first), 0);
  struct Case {
    const char* name;
    std::u16string certificate;
    int result;
    int index;
  };
  const Case cases[] = {
      {"second certificate", CertOf(second), 0, second},
      {"not a certificate", u"bm90IGEgY2VydA==", 2012, first},
      {"certificate of another key", foreign, 65535, first},
  };
  for (const Case& c : cases) {
    // The first slot is reselected in each case, so the checks below show that a failed lookup
    // leaves the current index where it was.
    ASSERT_EQ(service->SelectCert(first), 0);
    // -7 matches no slot index; index is checked only after a successful lookup.
    int index = -7;
    EXPECT_EQ(service->FindCert(c.certificate, index), c.result) << c.name;
    EXPECT_EQ(service->GetCurrentIndex(), c.index) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(index, c.index) << c.name;
      EXPECT_EQ(Utf8(service->GetCertSerial()), SerialOf(second)) << c.name;
      // After finding the second (SM2) slot, the serial, algorithm OID and key id all follow that
      // slot.
      EXPECT_EQ(Utf8(service->GetCertAlgorithmOid()), "1.2.156.10197.1.501") << c.name;
      EXPECT_EQ(Utf8(service->GetKeyId()), "KID-sm2") << c.name;
    }
  }

  // With the device folder pointing at a path that does not exist, FindCert gives 2014.
  SetKeyDeviceFolder((dir_->path() + "/absent").c_str());
  int index = -7;
  EXPECT_EQ(service->FindCert(foreign, index), 2014) << "no key inserted";
}

TEST(SerialComparison, LetterCaseCarriesNoMeaning) {
  struct Case {
    std::u16string a, b;
    bool same;
  };
  // Letter case is ignored, but an extra digit ("3A5F010") makes the serials differ, and two empty
  // serials count as the same.
  const Case cases[] = {{u"3A5F01", u"3a5f01", true},  {u"3A5F01", u"3A5F01", true}, {u"3A5F01", u"3A5F02", false},
                        {u"3A5F01", u"3A5F010", false}, {u"", u"", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(SameSerialNumber(c.a, c.b), c.same) << Utf8(c.a) << " vs " << Utf8(c.b);
  }
}

TEST_F(SignVerifyTest, SigningLogMembers) {
  int slot = 0;
  auto service = SessionOn("rsa", &slot);
  std::u16string sealRecord;
  ASSERT_EQ(service->GetSealRecord(sealRecord, false), 0);  // works out the seal type code
  SignLogRecord record;
  record.guid = u"20240501093000";
  // The record takes its ids from the session; enterpriseName, esealName, esealType and
  // esealTypeName, which are never set here, are expected to come from the session as well.
  record.oid = service->GetKeyId();
  record.esealCode = service->GetSealCode();
  record.keySn = service->GetCertSerial();
  record.operateType = 1;
  record.signType = 1;
  // signMode is set to 0 here, but the expected JSON has "signMode":1, so BuildSignLog is expected
  // to set that member itself.
  record.signMode = 0;
  record.signetDocument = u"图纸.dxf";
  record.signetDocumentSize = u"12345";
  record.abstractBefore = u"00010203";
  record.abstractAfter = u"00010203";
  record.signTime = u"2024-05-01 09:30:00";
  record.clientAppType = 4;
  record.clientAppVersion = u"1.0";
  record.clientDocEnv = u"CAD";
  std::u16string json;
  ASSERT_EQ(service->BuildSignLog(record, json), 0);
  const std::string text = Utf8(json);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The only newline must be the last character, so the JSON is a single line.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  EXPECT_EQ(text.find("\": "), std::string::npos) << "no blank after a name: " << text;
  EXPECT_EQ(text.find(", \""), std::string::npos) << "no blank between members: " << text;

  // Every member, in ascending name order, with its value.
  const std::vector<std::string> members = {
      "\"abstractAfter\":\"00010203\"", "\"abstractBefore\":\"00010203\"", "\"bizValidEnd\":\"",
      "\"bizValidStart\":\"", "\"clientAppType\":4", "\"clientAppVersion\":\"1.0\"", "\"clientDocEnv\":\"CAD\"",
      "\"clientOsEnv\":\"", "\"enterpriseCode\":\"91440000MA0000001X\"", "\"enterpriseName\":\"平台示例有限公司\"",
      "\"esealCode\":\"4401000012345\"", "\"esealName\":\"平台登记的合同章\"", "\"esealType\":4",
      "\"esealTypeName\":\"合同专用章\"", "\"guid\":\"20240501093000\"", "\"idType\":2", "\"ip\":\"",
      "\"isDelete\":1", "\"isSync\":1", "\"keySn\":\"" + SerialOf(slot) + "\"", "\"mac\":\"", "\"oemType\":1",
      "\"oid\":\"KID-rsa\"", "\"operateRemark\":\"成功\"", "\"operateStatus\":0", "\"operateType\":1",
      "\"signMode\":1", "\"signTime\":\"2024-05-01 09:30:00\"", "\"signType\":1",
      "\"signetDocument\":\"图纸.dxf\"", "\"signetDocumentSize\":\"12345\""};
  // Each member must be found at or after the position where the previous one was found, which
  // checks their ascending name order.
  size_t position = 0;
  for (const std::string& member : members) {
    const size_t found = text.find(member, position);
    EXPECT_NE(found, std::string::npos) << member << " in order in " << text;
    if (found != std::string::npos) position = found;
  }
  size_t colons = 0;
  // Counting every occurrence of a quote followed by a colon gives the member count: 31 here, so
  // any extra member fails the test.
  for (size_t at = text.find("\":"); at != std::string::npos; at = text.find("\":", at + 1)) ++colons;
  EXPECT_EQ(colons, members.size()) << "no other members";

  // On failure, the client's last error text is printed.
  EXPECT_EQ(service->SendSignLog(json), 0) << Utf8(cloud::GetLastErrorText(service->cloudClient()));
  const std::vector<std::string> lines = CloudLogLines();
  // The cloud is expected to have logged exactly this one posted record.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"esealName\":\"平台登记的合同章\""), std::string::npos) << lines[0];
}

TEST_F(SignVerifyTest, SigningLogRemarkFollowsTheAnsiCodePage) {
  int slot = 0;
  auto service = SessionOn("rsa", &slot);
  // The process-wide code page is saved before the loop and restored after it, so later tests see
  // the page they started with.
  const std::string saved = platform::AnsiCodePage();
  for (const char* page : {"GBK", "BIG5", "UTF-8"}) {
    platform::SetAnsiCodePage(page);
    if (platform::AnsiCodePage() != page) continue;  // a code page this iconv lacks
    SignLogRecord record;
    record.signetDocument = u"合同.dxf";  // characters every one of these pages has
    std::u16string json;
    ASSERT_EQ(service->BuildSignLog(record, json), 0) << page;
    const std::string text = Utf8(json);
    // The fixed remark 成功 must come out correctly under each code page the loop sets.
    EXPECT_NE(text.find("\"operateRemark\":\"成功\""), std::string::npos) << page << ": " << text;
    EXPECT_NE(text.find("\"signetDocument\":\"合同.dxf\""), std::string::npos) << page << ": " << text;
  }
  platform::SetAnsiCodePage(saved);
}

}  // namespace
}  // namespace sealservice
