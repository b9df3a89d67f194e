// What VerifyData reports beyond the signature's math: the signer's trust against the module
// profile's anchors ([TRUST] AnchorPath), the signed time and its source, the seal an SM2
// signature binds, and all of it also for a refused signature, so that a report can name the
// signer it claims.
#include <gtest/gtest.h>
#include <openssl/cms.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/softkey/device.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/provision.h"
#include "tests/sealservice/service_fixture.h"

namespace sealservice {
namespace {

using testing::ServiceTest;

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8Lossy(text); }

constexpr char kContent[] = "LAYER:0|LINE|0,0|100,100|handles:1A,1B";

class VerifyTrustTest : public ServiceTest {
 protected:
  // Builds one authority per algorithm in the temporary folder and copies each authority
  // certificate into the anchors folder as "<algorithm>-ca.der"; each test then chooses its
  // anchors with [TRUST] AnchorPath.
  void SetUp() override {
    ServiceTest::SetUp();
    anchors_ = dir_->path() + "/anchors";
    std::filesystem::create_directories(anchors_);
    for (const char* algorithm : {"rsa", "sm2"}) {
      softkey::AuthorityOptions o;
      o.algorithm = algorithm;
      o.subject = std::string("/CN=") + algorithm + " CA/O=示例认证中心";
      const std::string ca = dir_->path() + "/" + algorithm + "-ca";
      ASSERT_TRUE(softkey::CreateAuthority(ca, o).ok);
      std::filesystem::copy_file(ca + "/" + softkey::kAuthorityCertFile, anchors_ + "/" + algorithm + "-ca.der");
    }
  }

  // A slot issued by the authority of its algorithm (self-signed when `issued` is false).
  int IssuedSlot(const std::string& algorithm, bool issued = true) {
    softkey::SlotOptions o = testing::QuickSlot(algorithm);
    // issuerDir names the authority folder SetUp created for this algorithm; without it the slot's
    // certificate is self-signed.
    if (issued) o.issuerDir = dir_->path() + "/" + algorithm + "-ca";
    return AddSlot(o);
  }

  std::vector<unsigned char> SignOn(int slot, const std::string& data) {
    // Each SignOn starts the cloud with only this slot's seal entry and stops it before returning,
    // so every verification runs with no cloud service.
    StartCloud({{CloudSeal(slot)}, {}});
    auto service = OpenService();
    StartSession(*service, slot);
    std::vector<unsigned char> signature(102400, 0);
    uint32_t length = static_cast<uint32_t>(signature.size());
    EXPECT_EQ(service->SignData(0, data.c_str(), static_cast<uint32_t>(data.size()), signature.data(), &length, 0), 0);
    signature.resize(length);
    StopCloud();
    return signature;
  }

  int Verify(VerifyRecord& record, const std::string& algorithm, const std::string& data,
             const std::vector<unsigned char>& signature) {
    // Each verification opens a new service, so the [TRUST] value set just before it takes effect.
    auto service = OpenService();
    // SM2 gets kSm2Oid, and every other algorithm gets the RSA signature OID; keyType keeps its
    // default.
    record.algorithmOid = algorithm == "sm2" ? kSm2Oid : u"1.2.840.113549.1.1.11";
    return service->VerifyData(record, 0, data.c_str(), static_cast<uint32_t>(data.size()), signature.data(),
                               static_cast<uint32_t>(signature.size()), 0);
  }

  std::string anchors_;
};

TEST_F(VerifyTrustTest, TrustTimeAndSealOfRealSignatures) {
  SetModule("TRUST", "AnchorPath", anchors_);
  for (const char* algorithm : {"rsa", "sm2"}) {
    const bool sm2 = algorithm == std::string("sm2");
    const int slot = IssuedSlot(algorithm);
    const std::vector<unsigned char> signature = SignOn(slot, kContent);
    // now is read after signing, and signedTime must lie within 120 seconds of it.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));

    VerifyRecord record;
    ASSERT_EQ(Verify(record, algorithm, kContent, signature), 0) << algorithm << ": " << Utf8(record.errorText);
    EXPECT_EQ(record.signerTrusted, 1) << algorithm << ": " << record.trustReason << " " << Utf8(record.trustText);
    EXPECT_EQ(record.trustReason, "") << algorithm;
    // The chain has two entries: the slot's certificate first, then the authority that issued it.
    ASSERT_EQ(record.signerChain.size(), 2u) << algorithm;
    EXPECT_EQ(record.signerChain[0], CertOf(slot)) << algorithm;
    EXPECT_EQ(record.timeSource, 1) << algorithm;
    EXPECT_LE(std::llabs(record.signedTime - now), 120) << algorithm;
    EXPECT_TRUE(record.timeStampAuthority.empty()) << algorithm;
    // Only the SM2 signature binds a seal, with its name, type and a validity window around now.
    EXPECT_EQ(record.sealPresent, sm2 ? 1 : 0) << algorithm;
    if (sm2) {
      EXPECT_EQ(record.sealName, u"示例公司合同专用章");
      EXPECT_EQ(record.sealType, u"合同专用章");
      EXPECT_LT(record.sealValidFrom, now);
      EXPECT_GT(record.sealValidTo, now);
    }

    // Over changed content the signature is refused, and still names its signer.
    VerifyRecord changed;
    // The changed content still yields the signer's certificate, its chain and the time source, so
    // a report can name who the refused signature claims.
    EXPECT_NE(Verify(changed, algorithm, std::string(kContent) + " ", signature), 0) << algorithm;
    EXPECT_EQ(changed.valid, 0) << algorithm;
    EXPECT_EQ(changed.signerCertificate, CertOf(slot)) << algorithm;
    EXPECT_FALSE(changed.signerChain.empty()) << algorithm;
    EXPECT_EQ(changed.timeSource, 1) << algorithm;
  }
}

TEST_F(VerifyTrustTest, ReasonsThroughTheService) {
  const int issued = IssuedSlot("rsa");
  const int selfSigned = IssuedSlot("rsa", false);
  // Both signatures are made before the loop; each case only changes AnchorPath and verifies
  // again.
  const std::vector<unsigned char> issuedSignature = SignOn(issued, kContent);
  const std::vector<unsigned char> selfSignature = SignOn(selfSigned, kContent);
  struct Case {
    const char* name;
    std::string anchorPath;  // the module profile's [TRUST] AnchorPath
    bool self;
    const char* reason;
    const char* textPart;  // a part of trustText
  };
  // An empty reason means trusted; an empty AnchorPath, or a relative one that resolves under
  // ModuleFolder's /nonexistent/module/, gives no-anchors; an anchor of the other algorithm gives
  // unknown-issuer.
  const Case cases[] = {
      {"issued, anchors folder", anchors_, false, "", ""},
      {"issued, one anchor file", anchors_ + "/rsa-ca.der", false, "", ""},
      {"self-signed", anchors_, true, "self-signed", "自签名"},
      {"no anchors configured", "", false, "no-anchors", "未配置信任锚"},
      // A relative path is taken from the module's folder, which has no such file here.
      {"relative path", "anchors", false, "no-anchors", "/nonexistent/module/anchors"},
      {"only the SM2 authority", anchors_ + "/sm2-ca.der", false, "unknown-issuer", "签发者"},
  };
  for (const Case& c : cases) {
    SetModule("TRUST", "AnchorPath", c.anchorPath);
    VerifyRecord record;
    EXPECT_EQ(Verify(record, "rsa", kContent, c.self ? selfSignature : issuedSignature), 0) << c.name;
    EXPECT_EQ(record.valid, 1) << c.name << ": trust does not change the signature's validity";
    EXPECT_EQ(record.trustReason, c.reason) << c.name << ": " << Utf8(record.trustText);
    // signerTrusted is 1 exactly when the reason is empty.
    EXPECT_EQ(record.signerTrusted, std::string(c.reason).empty() ? 1 : 0) << c.name;
    // For the trusted cases textPart is "", which find matches at position 0, so this check passes
    // trivially there.
    EXPECT_NE(Utf8(record.trustText).find(c.textPart), std::string::npos) << c.name << ": " << Utf8(record.trustText);
  }
}

// A CMS signature made after the signer's certificate expired is refused with a reason that
// says so, and still names its signer.
TEST_F(VerifyTrustTest, SignerExpiredAtSigningIsRefused) {
  SetModule("TRUST", "AnchorPath", anchors_);
  const int slot = IssuedSlot("rsa");
  const std::string slotDir = SlotDir(slot);
  // The key is decrypted with kPin and the signature is built here with OpenSSL rather than
  // through the service, so the signed signingTime can be set to any date.
  const std::string p8 = testing::ReadFile(slotDir + "/" + softkey::kKeyFile);
  softkey::PkeyPtr key = softkey::DecryptPrivateKey(softkey::Bytes(p8.begin(), p8.end()), testing::kPin);
  softkey::X509Ptr cert = softkey::ReadSlotCert(slotDir);
  ASSERT_TRUE(key && cert);
  struct Case {
    const char* name;
    long days;
    const char* reason;
    const char* text;
  };
  // 800 days ahead is expected to fall after the slot certificate's end; -10 days falls before its
  // start.
  const Case cases[] = {
      {"after expiry", 800, "expired", "签章人证书在签章时已过期！"},
      {"before the certificate existed", -10, "not-yet-valid", "签章人证书在签章时尚未生效！"},
  };
  for (const Case& c : cases) {
    // DETACHED leaves the content out of the CMS, BINARY signs the bytes unchanged, and PARTIAL
    // lets a signer and attributes be added before CMS_final.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    softkey::CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    CMS_SignerInfo* si = CMS_add1_signer(cms.get(), cert.get(), key.get(), EVP_sha256(), flags);
    ASSERT_NE(si, nullptr);
    // For example, 800 days times 86400 seconds puts the signing time 69,120,000 seconds after
    // now.
    ASN1_TIME* when = ASN1_TIME_set(nullptr, std::time(nullptr) + c.days * 86400L);
    CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, when->type, when, -1);
    ASN1_TIME_free(when);
    softkey::BioPtr in(BIO_new_mem_buf(kContent, static_cast<int>(sizeof kContent - 1)));
    ASSERT_EQ(CMS_final(cms.get(), in.get(), nullptr, flags), 1);
    // The first i2d call, with a null pointer, only measures the size; the second writes into the
    // vector and moves p past the output.
    std::vector<unsigned char> signature(static_cast<size_t>(i2d_CMS_ContentInfo(cms.get(), nullptr)));
    unsigned char* p = signature.data();
    i2d_CMS_ContentInfo(cms.get(), &p);

    VerifyRecord record;
    // Both out-of-window cases give result 4, with a reason and text that say whether the
    // certificate had expired or was not yet valid.
    EXPECT_EQ(Verify(record, "rsa", kContent, signature), 4) << c.name;
    EXPECT_EQ(record.valid, 0) << c.name;
    EXPECT_EQ(Utf8(record.errorText), c.text) << c.name;
    EXPECT_EQ(record.trustReason, c.reason) << c.name;
    EXPECT_EQ(record.signerCertificate, CertOf(slot)) << c.name;
    EXPECT_EQ(record.timeSource, 1) << c.name;
  }
}

// Even with anchors configured, a server-verified (kKeyGass) signature gets trustReason
// "not-checked" and is not marked trusted; the VerifyData result is not checked because nothing
// listens at SignUrl.
TEST_F(VerifyTrustTest, ServerVerificationIsNotChecked) {
  SetModule("TRUST", "AnchorPath", anchors_);
  SetModule("SERVER", "SignUrl", DeadUrl());
  VerifyRecord record;
  record.keyType = kKeyGass;
  const std::vector<unsigned char> signature(16, 0x01);
  auto service = OpenService();
  service->VerifyData(record, 0, kContent, sizeof kContent - 1, signature.data(),
                      static_cast<uint32_t>(signature.size()), 0);
  EXPECT_EQ(record.trustReason, "not-checked");
  EXPECT_EQ(record.signerTrusted, 0);
}

}  // namespace
}  // namespace sealservice
