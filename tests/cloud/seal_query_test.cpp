// The signed seal requests against the sealcloud service and against replies a good service
// never sends.
#include <gtest/gtest.h>

#include <vector>

#include "cloud/stamp_client_impl.h"
#include "platform/os/codepage.h"
#include "support/aes.h"
#include "support/helpers.h"
#include "tests/cloud/client_fixture.h"
#include "tools/sealcloud/service_data.h"

namespace cloud::testing {
namespace {

// Turns a null last-error pointer into "(none)", so comparisons and the lossy UTF-8 text streamed
// into failure messages always have a string to work with.
std::u16string ErrorText(CStampClient* client) {
  const char16_t* text = GetLastErrorText(client);
  return text == nullptr ? u"(none)" : text;
}

using SealQueryTest = ClientTest;

// One good reply must reach the callback exactly once with every record field filled, and its
// picture must base64-decode and decrypt with kPictureKey to the picture the sealcloud service
// data serves for this seal.
TEST_F(SealQueryTest, SealArrivesWithItsDecryptablePicture) {
  SealSeen seen;
  ASSERT_EQ(QuerySeal(client_, 1, u"", u"KEY-1", u"01A1", 5, &RememberSeal, &seen), kStampOk) << platform::Utf16ToUtf8Lossy(ErrorText(client_));
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.record.SignName, u"测试单位公章");
  EXPECT_EQ(seen.record.SignCompany, u"测试单位 & 子公司");
  EXPECT_EQ(seen.record.OrgCode, u"91110000MA0000001X");
  EXPECT_EQ(seen.record.ValidityAfter, u"2034-01-01 00:00:00");
  EXPECT_EQ(seen.record.Width, 42);
  EXPECT_EQ(seen.record.Height, 40);
  EXPECT_EQ(seen.record.PackType, 2);
  EXPECT_EQ(seen.record.BindType, 3);
  // The digest is taken over the picture exactly as delivered, still base64 text, not over the
  // decrypted bytes; each hex char is widened to char16_t so it can be compared with the record's
  // ImageDigest.
  const std::string digest = toHex16(md5(seen.picture.data(), seen.picture.size()));
  EXPECT_EQ(seen.record.ImageDigest, std::u16string(digest.begin(), digest.end()));
  EXPECT_EQ(ErrorText(client_), u"成功") << "the service's message stays as last error";

  std::vector<uint8_t> bytes;
  ASSERT_GT(base64Decode(seen.picture, bytes), 0);
  // The key bytes are read straight from kPictureKey, and decryption works in place over the whole
  // decoded buffer.
  AES aes(reinterpret_cast<const uint8_t*>(kPictureKey));
  aes.decrypt(bytes.data(), bytes.size());
  const std::vector<uint8_t> expected = sealcloud::DefaultSealPicture(120);
  // The decrypted buffer may be longer than the picture; the expected bytes must come first and
  // every byte after them must be zero.
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin())) << "decrypted picture";
  EXPECT_TRUE(std::all_of(bytes.begin() + expected.size(), bytes.end(), [](uint8_t b) { return b == 0; }));
}

// A null encCert selects QuerySeal, anything else selects QuerySealWithEncCert; a refusal must
// return the service's code and leave the callback uncalled, while success calls it once.
TEST_F(SealQueryTest, ServiceRefusalsAndTheEncryptionCertificateRetry) {
  struct Case {
    const char* name;
    const char16_t* cert;
    const char16_t* encCert;  // null: QuerySeal
    int32_t result;
  };
  // Refusal codes put the service's Ret under 0x80030000: 0x7D1, 0x7D8 and 0xBBB are 2001, 2008
  // and 3003, the same mapping the faulty-reply cases check. The second case passes a null OID to
  // QuerySealWithEncCert and still expects success.
  const Case cases[] = {
      {"bound seal asked without certificate", u"02B2", nullptr, static_cast<int32_t>(0x800307D1u)},
      {"bound seal with its certificate, empty id", u"02B2", u"ENC-B2", kStampOk},
      {"bound seal with a wrong certificate", u"02B2", u"ENC-XX", static_cast<int32_t>(0x800307D8u)},
      {"unknown certificate", u"0FFF", nullptr, static_cast<int32_t>(0x80030BBBu)},
  };
  for (const Case& c : cases) {
    SealSeen seen;
    const int32_t result = c.encCert == nullptr
                               ? QuerySeal(client_, 1, u"", u"KEY-1", c.cert, 5, &RememberSeal, &seen)
                               : QuerySealWithEncCert(client_, 1, u"", nullptr, c.cert, c.encCert, 5, &RememberSeal, &seen);
    EXPECT_EQ(result, c.result) << c.name << ": " << platform::Utf16ToUtf8Lossy(ErrorText(client_));
    EXPECT_EQ(seen.calls, c.result == kStampOk ? 1 : 0) << c.name;
  }
}

TEST_F(SealQueryTest, EachRequestReadsTheClockOnceForTimestampAndSignature) {
  // A clock that moves on at every reading: a request that read it twice would carry one
  // time in "Timestamp" and sign with another, and the service would refuse it.
  environment_->tick = 1;
  // One SealSeen serves both seal queries, so its count ends at 2; the expiry query takes no
  // callback.
  SealSeen seen;
  int readings = environment_->clockReadings;
  EXPECT_EQ(QuerySeal(client_, 1, u"", u"KEY-1", u"01A1", 5, &RememberSeal, &seen), kStampOk)
      << platform::Utf16ToUtf8Lossy(ErrorText(client_));
  // Each request must raise the reading count by exactly one, so the time in the body and the time
  // behind the signature come from the same reading.
  EXPECT_EQ(environment_->clockReadings - readings, 1);
  readings = environment_->clockReadings;
  EXPECT_EQ(QuerySealWithEncCert(client_, 1, u"", nullptr, u"02B2", u"ENC-B2", 5, &RememberSeal, &seen), kStampOk)
      << platform::Utf16ToUtf8Lossy(ErrorText(client_));
  EXPECT_EQ(environment_->clockReadings - readings, 1);
  readings = environment_->clockReadings;
  char16_t* warning = nullptr;
  EXPECT_EQ(QueryExpiryWarning(client_, 1, u"1101000000001", u"KEY-1", u"01A1", &warning), kStampOk)
      << platform::Utf16ToUtf8Lossy(ErrorText(client_));
  EXPECT_EQ(environment_->clockReadings - readings, 1);
  // The slot is freed whether or not the service filled it.
  FreeClientText(&warning);
  EXPECT_EQ(seen.calls, 2);
}

TEST_F(SealQueryTest, CertificateWithoutKeyIdentifierOrSerialNamesWhatIsMissing) {
  struct Case {
    const char16_t* oid;
    const char16_t* certSn;
    const char* textPart;
  };
  const Case cases[] = {{u"", u"01A1", "密钥标识"}, {nullptr, u"01A1", "密钥标识"}, {u"KEY-1", u"", "序列号"}};
  for (const Case& c : cases) {
    // The last error is cleared first, so the text part found afterwards must come from this call.
    // An empty and a null OID both name the key identifier; an empty serial names the serial
    // number.
    client_->SetError(u"");
    SealSeen seen;
    EXPECT_EQ(QuerySeal(client_, 1, u"", c.oid, c.certSn, 5, &RememberSeal, &seen), kStampBadArgument);
    const std::string text = platform::Utf16ToUtf8Lossy(ErrorText(client_));
    EXPECT_NE(text.find(c.textPart), std::string::npos) << text;
    EXPECT_EQ(seen.calls, 0);
  }
}

TEST_F(SealQueryTest, WrongRequestKeyIsRefusedByTheService) {
  // With a request key the service does not share, the service answers Ret 4001, which comes back
  // as 0x80030000 | 4001.
  environment_->settings.requestKey = u"not the service's key";
  SealSeen seen;
  EXPECT_EQ(QuerySeal(client_, 1, u"", u"KEY-1", u"01A1", 5, &RememberSeal, &seen),
            static_cast<int32_t>(0x80030000u | 4001));
  EXPECT_EQ(ErrorText(client_), u"请求签名错误");
  EXPECT_EQ(seen.calls, 0);
}

TEST_F(SealQueryTest, ArgumentsNetworkAndKeyTypeAreCheckedBeforeSending) {
  // A reply is ready on the fault server, so any request that did get sent would be recorded; the
  // empty request list checked at the end proves none of these calls sent anything.
  ServeFault("<Sign><Ret>1</Ret><Msg>x</Msg></Sign>");
  SealSeen seen;
  struct Case {
    const char* name;
    int32_t result;
    int32_t expected;
  };
  // The calls run while the array is built, left to right, as braced initializers are evaluated in
  // order; the error text checked after the loop is what they leave behind.
  const Case cases[] = {
      {"no client", QuerySeal(nullptr, 1, u"", u"K", u"S", 5, &RememberSeal, &seen), kStampBadArgument},
      {"empty OID", QuerySeal(client_, 1, u"", u"", u"S", 5, &RememberSeal, &seen), kStampBadArgument},
      {"no serial", QuerySeal(client_, 1, u"", u"K", nullptr, 5, &RememberSeal, &seen), kStampBadArgument},
      {"identity type 3", QuerySeal(client_, 3, u"", u"K", u"S", 5, &RememberSeal, &seen), kStampBadArgument},
      {"enc: no callback", QuerySealWithEncCert(client_, 1, u"", u"K", u"S", u"E", 5, nullptr, &seen),
       kStampBadArgument},
      {"enc: empty certificate", QuerySealWithEncCert(client_, 1, u"", u"K", u"S", u"", 5, &RememberSeal, &seen),
       kStampBadArgument},
      {"expiry: no slot", QueryExpiryWarning(client_, 1, u"", u"K", u"S", nullptr), kStampBadArgument},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(ErrorText(client_), u"KEY类型参数错误");

  // With the network down, identity type 3, refused above as a bad argument, now gives
  // kStampNoConnection, so the network is checked before the key type.
  environment_->networkAlive = false;
  EXPECT_EQ(QuerySeal(client_, 3, u"", u"K", u"S", 5, &RememberSeal, &seen), kStampNoConnection);
  EXPECT_EQ(ErrorText(client_), u"服务器连接失败！（1）");
  EXPECT_TRUE(fault_.Requests().empty());
  EXPECT_EQ(seen.calls, 0);
}

// The reply refuses with Ret 2001 and the result is ignored; only the recorded request is checked:
// a null Id goes out as the literal null, the OID is XML-escaped, the timestamp is the fixture
// clock's time, and the signature travels in the query string.
TEST_F(SealQueryTest, RequestCarriesNullIdentifierAndSignature) {
  ServeFault("<Sign><Ret>2001</Ret><Msg>x</Msg></Sign>");
  SealSeen seen;
  QuerySeal(client_, 1, nullptr, u"K&1", u"S", 5, &RememberSeal, &seen);
  const std::string request = fault_.LastRequest();
  EXPECT_NE(request.find("POST /eseal/get?sign="), std::string::npos) << request;
  EXPECT_NE(request.find("<Id>null</Id>"), std::string::npos) << request;
  EXPECT_NE(request.find("<Oid>K&amp;1</Oid>"), std::string::npos) << request;
  EXPECT_NE(request.find("<Timestamp>1700000000</Timestamp>"), std::string::npos) << request;
}

// A complete seal reply with one element left out (or none, for "").
std::string SealReplyWithout(const std::string& missing) {
  // Every element holds "1", so numeric fields such as Width and BindType parse; the root is R and
  // Ret comes before Msg, unlike the Sign replies in the other cases.
  const char* names[] = {"SignName", "SignCompany", "SignCode",  "SignType", "SignStatus",
                         "ValidityBefore", "ValidityAfter", "CreateTime", "SignImage", "SecretKey",
                         "Width",    "Height",      "PackType", "OrgCode",  "BindType"};
  std::string data;
  for (const char* name : names) {
    if (missing != name) data += std::string("<") + name + ">1</" + name + ">";
  }
  return "<R><Ret>1</Ret><Msg>ok</Msg><Data>" + data + "</Data></R>";
}

// Each reply is served to both queries in turn. The error text checked is the one QuerySeal
// leaves, before the second query runs, and a success shows as two callback calls on the shared
// SealSeen.
TEST_F(SealQueryTest, FaultyRepliesGiveTheirCodesAndNoRecord) {
  struct Case {
    const char* name;
    std::string reply;
    int32_t seal;      // QuerySeal
    int32_t withCert;  // QuerySealWithEncCert
    std::u16string error;
  };
  // A missing Msg or a reply that is not XML gives 0x80030003 from QuerySeal but
  // kStampNoConnection from QuerySealWithEncCert. Each invalid byte in Msg becomes one U+FFFD,
  // declared entities are left as literal text, and 10 << 20 is 10485760 bytes.
  const Case cases[] = {
      {"Ret before Msg, other root", SealReplyWithout(""), kStampOk, kStampOk, u"ok"},
      {"no Msg", "<Sign><Ret>1</Ret></Sign>", static_cast<int32_t>(0x80030003u), kStampNoConnection,
       u"服务器连接失败！（3）"},
      {"no Ret", "<Sign><Msg>m</Msg></Sign>", kStampMissingElement, kStampMissingElement, u"查找XML节点(Ret)失败!"},
      {"Ret 2001", "<Sign><Msg>m</Msg><Ret>2001</Ret></Sign>", static_cast<int32_t>(0x800307D1u),
       static_cast<int32_t>(0x800307D1u), u"m"},
      {"Ret 2008", "<Sign><Msg>m</Msg><Ret>2008</Ret></Sign>", static_cast<int32_t>(0x800307D8u),
       static_cast<int32_t>(0x800307D8u), u"m"},
      {"Ret 3003", "<Sign><Msg>m</Msg><Ret>3003</Ret></Sign>", static_cast<int32_t>(0x80030BBBu),
       static_cast<int32_t>(0x80030BBBu), u"m"},
      {"no Data", "<Sign><Msg>m</Msg><Ret>1</Ret></Sign>", kStampMissingElement, kStampMissingElement,
       u"查找XML节点(Data)失败!"},
      {"no OrgCode", SealReplyWithout("OrgCode"), kStampMissingElement, kStampMissingElement,
       u"查找XML节点(OrgCode)失败!"},
      {"no BindType", SealReplyWithout("BindType"), kStampMissingElement, kStampMissingElement,
       u"查找XML节点(BindType)失败!"},
      {"not XML", "{\"Ret\":1}", static_cast<int32_t>(0x80030003u), kStampNoConnection, u"服务器连接失败！（3）"},
      {"invalid UTF-8", "<Sign><Msg>\xff\xfe</Msg><Ret>\xc0\x80</Ret></Sign>", kStampRefused, kStampRefused,
       u"\uFFFD\uFFFD"},
      {"entity declarations are not expanded",
       "<!DOCTYPE Sign [<!ENTITY big \"xxxxxxxxxx\">]><Sign><Msg>&big;&big;</Msg><Ret>7</Ret></Sign>",
       static_cast<int32_t>(0x80030007u), static_cast<int32_t>(0x80030007u), u"&big;&big;"},
      {"reply larger than the buffer", std::string(102401, ' '), kHttpTooLarge, kHttpTooLarge,
       u"服务器连接失败！（2）"},
      {"element of 10 MB", "<Sign><Msg>" + std::string(10 << 20, 'x') + "</Msg></Sign>", kHttpTooLarge,
       kHttpTooLarge, u"服务器连接失败！（2）"},
  };
  for (const Case& c : cases) {
    ServeFault(c.reply);
    SealSeen seen;
    EXPECT_EQ(QuerySeal(client_, 1, u"", u"K", u"S", 5, &RememberSeal, &seen), c.seal) << c.name;
    EXPECT_EQ(ErrorText(client_), c.error) << c.name;
    EXPECT_EQ(QuerySealWithEncCert(client_, 1, u"", u"K", u"S", u"E", 5, &RememberSeal, &seen), c.withCert)
        << c.name;
    EXPECT_EQ(seen.calls, c.seal == kStampOk ? 2 : 0) << c.name;
  }
}

// Only the Ret 2 reply fills the slot, and its warning also becomes the last error text; every
// other case leaves the slot null. After the loop, the last error is the unknown-seal case's
// message.
TEST_F(SealQueryTest, ExpiryWarningFillsTheSlotOnlyForAWarning) {
  struct Case {
    const char* name;
    const char16_t* cert;
    int32_t result;
    const char16_t* slot;  // null: stays empty
  };
  const Case cases[] = {
      {"Ret 1: no warning", u"02B2", kStampOk, nullptr},
      {"Ret 2: the warning", u"01A1", kStampOk, u"印章将于30天后到期"},
      {"Ret 4: refused", u"03C3", static_cast<int32_t>(0x80030004u), nullptr},
      {"unknown seal", u"0FFF", static_cast<int32_t>(0x80030BBBu), nullptr},
  };
  for (const Case& c : cases) {
    char16_t* slot = nullptr;
    EXPECT_EQ(QueryExpiryWarning(client_, 1, u"1101000000001", u"KEY-1", c.cert, &slot), c.result) << c.name;
    if (c.slot == nullptr) {
      EXPECT_EQ(slot, nullptr) << c.name;
    } else {
      ASSERT_NE(slot, nullptr) << c.name;
      EXPECT_EQ(std::u16string(slot), c.slot) << c.name;
      EXPECT_EQ(ErrorText(client_), c.slot) << c.name;
    }
    // FreeClientText must also accept a null slot and leave the pointer null afterwards.
    FreeClientText(&slot);
    EXPECT_EQ(slot, nullptr);
  }
  EXPECT_EQ(ErrorText(client_), u"未找到印章信息");
}

TEST_F(SealQueryTest, SilentServiceTimesOutAsTransportFailure) {
  // The shortest time-out the transport takes: the outcome is the same as after the default.
  environment_->settings.transport.timeoutSeconds = 1;
  // The silent server accepts the connection but never answers, so the query can end only through
  // the one-second time-out; it then reports kHttpFailed with the same (2) text as the other
  // transport failures.
  fault_.SetMode(FaultServer::Mode::kSilent);
  SetServerUrls(client_, FaultUrl().c_str(), nullptr);
  char16_t* slot = nullptr;
  EXPECT_EQ(QueryExpiryWarning(client_, 1, u"", u"K", u"S", &slot), kHttpFailed);
  EXPECT_EQ(ErrorText(client_), u"服务器连接失败！（2）");
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace cloud::testing
