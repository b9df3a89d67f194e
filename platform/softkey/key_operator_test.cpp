// The key operator's buffer protocols and its behaviour on damaged key devices.

#include "platform/softkey/key_operator.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/os/codepage.h"
#include "platform/softkey/cert_parser.h"
#include "platform/softkey/device.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"

namespace softkey {
namespace {

// A folder that does not exist reads as no key device: there are no certificates, and a login
// reports kNoSuchSlot with retries set to -1 rather than left at 5.
TEST(KeyDevice, MissingFolderMeansNoKey) {
  testing::TempDir dir;
  auto op = MakeSoftKeyOperator(dir.file("absent"));
  EXPECT_EQ(op->GetCertCount(0), 0);
  EXPECT_TRUE(op->GetCert(0).empty());
  int left = 5;
  EXPECT_EQ(op->Login(0, "1", &left), kNoSuchSlot);
  EXPECT_EQ(left, -1);
}

TEST(KeyDevice, FolderIsFoundExplicitlyThenByProcessSettingThenByEnvironment) {
  testing::TempDir a, b, c;
  testing::AddSlot(a.path(), testing::QuickSlot("ec"));
  testing::AddSlot(b.path(), testing::QuickSlot("ec"));
  testing::AddSlot(b.path(), testing::QuickSlot("ec"));
  ::setenv("SEALCAD_UKEY", b.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", c.path().c_str(), 1);
  // Folder a holds one slot and b holds two, so the count tells which folder the operator is
  // reading; c has none.
  IKeyOperator* op = nullptr;
  ASSERT_EQ(CreateKeyOpertor(&op, u"/module/folder/"), 0);
  EXPECT_EQ(op->GetCertCount(0), 2) << "environment";
  SetKeyDeviceFolder(a.path().c_str());
  // The same operator now counts 1, so the folder is looked up on each call and not fixed at
  // creation.
  EXPECT_EQ(op->GetCertCount(0), 1) << "process setting wins over the environment";
  EXPECT_EQ(MakeSoftKeyOperator(b.path())->GetCertCount(0), 2) << "an explicit folder wins";
  SetKeyDeviceFolder(nullptr);
  ::unsetenv("SEALCAD_UKEY");
  // With both settings cleared, the folder falls back to VEMOData/UKey under $XDG_DATA_HOME, which
  // here is c.
  EXPECT_EQ(ResolveDeviceFolder(), c.path() + "/VEMOData/UKey") << "local app data";
  EXPECT_EQ(op->GetCertCount(0), 0);
  ReleaseKeyOpertor(op);
  ::unsetenv("XDG_DATA_HOME");
}

// Slots are folders named slot plus a number without leading zeros, so slot01, slotx and the plain
// file slot7 are skipped.
TEST(KeyDevice, SlotsAreOrderedByNumberAndStrayEntriesIgnored) {
  testing::TempDir dir;
  SlotOptions o = testing::QuickSlot("ec");
  for (const char* name : {"/CN=first", "/CN=second", "/CN=third"}) {
    o.subject = name;
    testing::AddSlot(dir.path(), o);
  }
  // slot0 slot1 slot2 -> rename slot1 to slot10, so the order by number is 0, 2, 10.
  ASSERT_EQ(::rename(dir.file("slot1").c_str(), dir.file("slot10").c_str()), 0);
  ::mkdir(dir.file("slot01").c_str(), 0700);  // leading zero: not a slot
  ::mkdir(dir.file("slotx").c_str(), 0700);
  testing::WriteText(dir.file("slot7"), "a file, not a folder");
  auto op = MakeSoftKeyOperator(dir.path());
  ASSERT_EQ(op->GetCertCount(0), 3);
  // Numeric order 0, 2, 10 gives first, third, second; ordering the names as text would put slot10
  // before slot2.
  const char16_t* expected[] = {u"first", u"third", u"second"};
  for (int i = 0; i < 3; ++i) {
    CVEMO_CertParser* p = DecodeCert(op->GetCert(i).c_str());
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->GetHolderName(), expected[i]) << i;
    ReleaseCertParser(p);
  }
}

TEST(KeyDevice, KeyInformationUsesTheTooSmallProtocol) {
  testing::TempDir dir;
  SlotOptions o = testing::QuickSlot("ec");
  o.keyType = "skf_kfx";
  testing::AddSlot(dir.path(), o);
  auto op = MakeSoftKeyOperator(dir.path());
  // A 4-byte buffer is too small, so the call returns kBufferTooSmall and sets size to the length
  // needed. A second call with exactly that many bytes succeeds and reports the text's length,
  // with no terminating zero.
  char small[4] = {};
  uint32_t size = sizeof small;
  ASSERT_EQ(op->GetKeyInfo(0, small, &size), kBufferTooSmall);
  ASSERT_GT(size, sizeof small);
  std::string text(size, '\0');
  ASSERT_EQ(op->GetKeyInfo(0, text.data(), &size), kOk);
  EXPECT_EQ(size, text.size());
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(text, root));
  EXPECT_EQ(root["keytype"].asString(), "skf_kfx");
}

TEST(KeyDevice, KeyClock) {
  testing::TempDir dir;
  SlotOptions o = testing::QuickSlot("ec");
  o.keyTime = 1700000000;
  testing::AddSlot(dir.path(), o);
  auto op = MakeSoftKeyOperator(dir.path());
  EXPECT_EQ(op->GetKeyTime(), 1700000000);
  struct Case {
    const char* name;
    const char* text;
    int64_t expected;
  };
  // Only a whole decimal number, optionally followed by a newline, counts. Any other text reads as
  // 0, as does the 20-digit value that exceeds the int64_t range.
  const Case cases[] = {{"with newline", "42\n", 42}, {"not a number", "soon", 0}, {"trailing text", "42abc", 0},
                        {"empty", "", 0},              {"too large", "99999999999999999999", 0}};
  for (const Case& c : cases) {
    testing::WriteText(dir.file(kClockFile), c.text);
    EXPECT_EQ(op->GetKeyTime(), c.expected) << c.name;
  }
}

TEST(KeyDevice, SealPictureRecordProtocol) {
  testing::TempDir dir;
  testing::AddSlot(dir.path(), testing::QuickSlot("rsa"));
  SlotOptions noSeal = testing::QuickSlot("ec");
  noSeal.sealName.clear();
  testing::AddSlot(dir.path(), noSeal);
  auto op = MakeSoftKeyOperator(dir.path());
  const Bytes picture = testing::SampleRunLengthPicture();

  SealPictureRecord record{};
  // With capacity 0 the call still fills in the texts and the width, and puts the picture's size
  // in pictureCapacity.
  EXPECT_EQ(op->GetSealPicture(0, &record), kBufferTooSmall) << "capacity 0 asks for the texts and the size";
  EXPECT_EQ(platform::AnsiToWide(record.sealName), u"示例公司合同专用章");
  EXPECT_EQ(platform::AnsiToWide(record.sealTypeName), u"合同专用章");
  EXPECT_STREQ(record.sealCode, "4401000012345");
  EXPECT_EQ(record.pictureCapacity, static_cast<int32_t>(picture.size()));
  EXPECT_EQ(record.widthMm, 42u);

  Bytes buffer(204800);
  record.picture = buffer.data();
  record.pictureCapacity = static_cast<int32_t>(buffer.size());
  ASSERT_EQ(op->GetSealPicture(0, &record), kOk);
  // On success pictureCapacity holds the picture's length, so only that prefix of the 204800-byte
  // buffer is compared.
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + record.pictureCapacity), picture);

  SealPictureRecord empty{};
  EXPECT_EQ(op->GetSealPicture(1, &empty), kOk) << "no seal: empty texts, not an error";
  EXPECT_STREQ(empty.sealName, "");

  // A name that is not a string and a negative width are both rejected with a negative code.
  testing::WriteText(dir.file("slot0/seal.json"), "{\"name\": 5}");
  EXPECT_LT(op->GetSealPicture(0, &record), 0) << "damaged seal texts";
  testing::WriteText(dir.file("slot0/seal.json"), "{\"name\": \"a\", \"widthMm\": -3}");
  EXPECT_LT(op->GetSealPicture(0, &record), 0) << "negative size";
}

// Damaged slot files give clear codes and never crash.
TEST(KeyDevice, DamagedSlotFiles) {
  testing::TempDir dir;
  std::string slot = testing::AddSlot(dir.path(), testing::QuickSlot("sm2"));
  auto op = MakeSoftKeyOperator(dir.path());
  const Bytes cert = testing::ReadAll(slot + "/" + kCertFile);

  // A certificate that is not DER leaves GetCert's output undecodable, and a login on the slot
  // then reports kSlotCorrupt.
  testing::WriteText(slot + "/" + kCertFile, "this is not DER");
  EXPECT_EQ(DecodeCert(op->GetCert(0).c_str()), nullptr) << "a certificate that is not DER";
  int left = 0;
  EXPECT_EQ(op->Login(0, testing::kPin, &left), kSlotCorrupt);
  testing::WriteAll(slot + "/" + kCertFile, Bytes(cert.begin(), cert.begin() + 100));
  EXPECT_EQ(DecodeCert(op->GetCert(0).c_str()), nullptr) << "a truncated certificate";
  Bytes extra = cert;
  // A single trailing zero byte is enough for the certificate to be refused.
  extra.push_back(0);
  testing::WriteAll(slot + "/" + kCertFile, extra);
  EXPECT_EQ(DecodeCert(op->GetCert(0).c_str()), nullptr) << "a certificate with trailing bytes";
  // The intact certificate is restored before the login that the signing steps below need.
  testing::WriteAll(slot + "/" + kCertFile, cert);

  ASSERT_EQ(op->Login(0, testing::kPin, &left), kOk);
  const Bytes seal = testing::ReadAll(slot + "/" + kSealDerFile);
  testing::WriteAll(slot + "/" + kSealDerFile, Bytes(seal.begin(), seal.begin() + 50));
  unsigned char out[4096];
  uint32_t size = sizeof out;
  // A seal cut to 50 bytes ends signing with kNoSealData; a null error buffer and a null errorSize
  // are accepted.
  EXPECT_EQ(op->SignSm2(0, "x", 1, "", out, &size, nullptr, nullptr), kNoSealData) << "truncated seal";
  ::unlink((slot + "/" + kSealDerFile).c_str());
  // Once the seal file is removed, a size query with a null buffer answers kNoSealData and sets
  // the size to 0 from its start value of 7.
  uint32_t sealSize = 7;
  EXPECT_EQ(op->GetSealData(0, nullptr, &sealSize), kNoSealData);
  EXPECT_EQ(sealSize, 0u);

  const Bytes key = testing::ReadAll(slot + "/" + kKeyFile);
  // A key file missing its last 10 bytes cannot be checked at all, so the retries read -1.
  testing::WriteAll(slot + "/" + kKeyFile, Bytes(key.begin(), key.end() - 10));
  EXPECT_EQ(op->Login(0, testing::kPin, &left), kSlotCorrupt) << "truncated key";
  EXPECT_EQ(left, -1);
  // A key file of 200000 bytes of 0x30 is likewise refused as corrupt.
  testing::WriteAll(slot + "/" + kKeyFile, Bytes(200000, 0x30));
  EXPECT_EQ(op->Login(0, testing::kPin, &left), kSlotCorrupt) << "oversized key file";
}

TEST(CmsVerifier, GarbageAndEmptySignatures) {
  Bytes garbage(1 << 20);
  // The filler is deterministic: byte i is (i*131+7) mod 256, so the first bytes are 7, 138 and
  // 13.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 131 + 7);
  // This is well-formed DER, a SEQUENCE holding the INTEGER 1, but not a CMS ContentInfo.
  Bytes sequence = {0x30, 0x03, 0x02, 0x01, 0x01};
  struct Case {
    const char* name;
    Bytes signature;
  };
  const Case cases[] = {{"empty", {}}, {"1 MB of garbage", garbage}, {"a sequence that is no CMS", sequence}};
  for (const Case& c : cases) {
    IResultX* result = nullptr;
    EXPECT_EQ(ICryptoX_VerifySignedData("data", 4, c.signature.data(), static_cast<uint32_t>(c.signature.size()), 1,
                                        &result),
              kCmsMalformed)
        << c.name;
    // On failure no result object is handed out, so there is nothing to release.
    EXPECT_EQ(result, nullptr) << c.name;
  }
}

TEST(CmsVerifier, SignatureOfAnotherAlgorithmIsRefusedByEachVerifier) {
  testing::TempDir dir;
  // Slot 0 is made from QuickSlot("ec") and slot 1 from QuickSlot("sm2"). Each verifier rejects
  // the other's output as malformed, and each signing call refuses the slot of the other algorithm
  // with kWrongAlgorithm.
  testing::AddSlot(dir.path(), testing::QuickSlot("ec"));
  testing::AddSlot(dir.path(), testing::QuickSlot("sm2"));
  auto op = MakeSoftKeyOperator(dir.path());
  int left = 0;
  ASSERT_EQ(op->Login(0, testing::kPin, &left), kOk);
  ASSERT_EQ(op->Login(1, testing::kPin, &left), kOk);
  unsigned char cms[8192], ses[8192];
  uint32_t cmsSize = sizeof cms, sesSize = sizeof ses;
  ASSERT_EQ(op->Sign(0, "d", 1, 1, cms, &cmsSize), kOk);
  ASSERT_EQ(op->SignSm2(1, "d", 1, "", ses, &sesSize, nullptr, nullptr), kOk);
  EXPECT_EQ(GetSMSignVerifyResult("d", 1, cms, cmsSize, nullptr), kSm2Malformed);
  EXPECT_EQ(ICryptoX_VerifySignedData("d", 1, ses, sesSize, 1, nullptr), kCmsMalformed);
  EXPECT_EQ(op->Sign(1, "d", 1, 1, cms, &cmsSize), kWrongAlgorithm) << "CMS signing on an SM2 slot";
  EXPECT_EQ(op->SignSm2(0, "d", 1, "", ses, &sesSize, nullptr, nullptr), kWrongAlgorithm);
}

}  // namespace
}  // namespace softkey
