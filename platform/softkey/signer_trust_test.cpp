// The signer's trust as both verifiers judge it: real signatures (CMS with RSA and ECDSA, SM2
// electronic signatures) by certificates that a test authority issued or that sign
// themselves, checked against the anchors of SetTrustAnchors and $SEALCAD_TRUST, with the
// reason code of every way a signer can fail, at the time the signature states or that a
// trusted time stamp gives.

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/softkey/device.h"
#include "platform/softkey/key_operator.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/ses_signature.h"
#include "platform/softkey/sm2.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"
#include "platform/softkey/testing/tsa_server.h"
#include "platform/softkey/text.h"

namespace softkey {
namespace {

constexpr long kDay = 86400;

// Anchors set for one test and cleared after it, whatever the test did.
class ScopedAnchors {
 public:
  ScopedAnchors() { ::unsetenv("SEALCAD_TRUST"); }
  ~ScopedAnchors() {
    SetTrustAnchors(nullptr);
    ::unsetenv("SEALCAD_TRUST");
  }
  void Set(const std::string& paths) { SetTrustAnchors(paths.c_str()); }
};

// A certificate with its private key.
struct Holder {
  X509Ptr cert;
  PkeyPtr key;
  Bytes der;
};

Holder LoadSlot(const std::string& slot, const char* certFile = kCertFile, const char* keyFile = kKeyFile) {
  Holder h;
  h.der = testing::ReadAll(slot + "/" + certFile);
  h.cert = CertFromDer(h.der.data(), h.der.size());
  h.key = DecryptPrivateKey(testing::ReadAll(slot + "/" + keyFile), testing::kPin);
  EXPECT_TRUE(h.cert && h.key) << slot;
  return h;
}

Holder LoadAuthority(const std::string& caDir) {
  Holder h;
  h.der = testing::ReadAll(caDir + "/" + kAuthorityCertFile);
  h.cert = CertFromDer(h.der.data(), h.der.size());
  Bytes pem = testing::ReadAll(caDir + "/" + kAuthorityKeyFile);
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  h.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  EXPECT_TRUE(h.cert && h.key) << caDir;
  return h;
}

// Turns a slot into an issuing authority folder (a certificate authority that should not be
// one: its certificate is an end entity's).
std::string AuthorityFromSlot(const testing::TempDir& dir, const std::string& slot, const std::string& name) {
  const std::string caDir = dir.file(name);
  std::filesystem::create_directories(caDir);
  Holder h = LoadSlot(slot);
  testing::WriteAll(caDir + "/" + kAuthorityCertFile, h.der);
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PKCS8PrivateKey(bio.get(), h.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* pem = nullptr;
  long len = BIO_get_mem_data(bio.get(), &pem);
  testing::WriteAll(caDir + "/" + kAuthorityKeyFile, Bytes(pem, pem + len));
  return caDir;
}

// A detached CMS signature over data with the signing time `when` (0: no signed attributes at
// all), as the key library makes them but with the time chosen, carrying `issuer` (when set)
// beside the signer's certificate.
Bytes SignCmsAt(const Holder& signer, const std::string& data, std::time_t when, X509* issuer = nullptr) {
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | (when == 0 ? CMS_NOATTR : 0);
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  CMS_SignerInfo* si = cms ? CMS_add1_signer(cms.get(), signer.cert.get(), signer.key.get(), EVP_sha256(), flags) : nullptr;
  if (si == nullptr) return {};
  if (when != 0) {
    ASN1_TIME* t = ASN1_TIME_set(nullptr, when);
    CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, t->type, t, -1);
    ASN1_TIME_free(t);
  }
  if (issuer != nullptr) CMS_add1_cert(cms.get(), issuer);
  BioPtr in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  if (CMS_final(cms.get(), in.get(), nullptr, flags) != 1) return {};
  Bytes out(static_cast<size_t>(i2d_CMS_ContentInfo(cms.get(), nullptr)));
  unsigned char* p = out.data();
  i2d_CMS_ContentInfo(cms.get(), &p);
  return out;
}

// An electronic seal for `listed`, made by `maker`, valid from validFrom to validTo.
Bytes MakeSeal(const Holder& maker, const Bytes& listed, std::time_t validFrom, std::time_t validTo) {
  SealInfo info;
  info.code = "4401000012345";
  info.name = "示例公司合同专用章";
  info.typeName = "合同专用章";
  info.certs.push_back(listed);
  info.createDate = validFrom;
  info.validStart = validFrom;
  info.validEnd = validTo;
  info.pictureType = "RLE";
  info.picture = testing::SampleRunLengthPicture();
  return BuildSeal(info, maker.cert.get(), maker.key.get());
}

// An SM2 electronic signature over data made at `when` with the given seal.
Bytes SignSesAt(const Holder& signer, const Bytes& seal, const std::string& data, std::time_t when) {
  Bytes hash = Sm3(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  Bytes tbs = EncodeTbsSign(seal, when, hash, "test");
  return EncodeSesSignature(tbs, signer.der, Sm2Sign(signer.key.get(), tbs), {});
}

struct Verdict {
  int code = -99;
  bool result = false;
  bool trusted = false;
  std::string reason;
  std::u16string text;
  size_t chainLength = 0;
  int64_t signedTime = 0;
  int timeSource = -1;
  std::u16string authority;
  bool seal = false;
  std::u16string sealName;
};

Verdict Verify(bool sm2, const std::string& data, const Bytes& signature) {
  IResultX* raw = nullptr;
  Verdict v;
  v.code = sm2 ? GetSMSignVerifyResult(data.data(), static_cast<uint32_t>(data.size()), signature.data(),
                                       static_cast<uint32_t>(signature.size()), &raw)
               : ICryptoX_VerifySignedData(data.data(), static_cast<uint32_t>(data.size()), signature.data(),
                                           static_cast<uint32_t>(signature.size()), 1, &raw);
  if (raw == nullptr) return v;
  v.result = true;
  v.trusted = raw->IsSignerTrusted() == 1;
  v.reason = raw->GetTrustReason();
  v.text = raw->GetTrustText();
  v.chainLength = raw->GetSignerChain().size();
  v.signedTime = raw->GetSignedTime();
  v.timeSource = raw->GetTimeSource();
  v.authority = raw->GetTimeStampAuthority();
  v.seal = raw->HasSeal() == 1;
  v.sealName = raw->GetSealName();
  raw->Release(1);
  return v;
}

enum class SignerKind {
  kIssued,
  kSelfSigned,
  kOtherAuthority,
  kShortLivedAuthority,  // issued by an authority valid for one day only
  kEncryptionCert,
  kIssuedByEndEntity,
  kUntrustedMaker,
};
enum class Anchors { kNone, kAuthorityFile, kAuthorityFolder, kOtherAuthority, kShortLivedAuthority, kMissingFile };

class SignerTrust : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    algorithm_ = GetParam();
    sm2_ = algorithm_ == std::string("sm2");
    for (const char* name : {"ca", "other-ca", "short-ca"}) {
      AuthorityOptions o;
      o.algorithm = algorithm_;
      o.subject = std::string("/CN=") + name + "/O=示例认证中心";
      if (name == std::string("short-ca")) o.days = 1;
      ASSERT_TRUE(CreateAuthority(dir_.file(name), o).ok) << name;
    }
    SlotOptions issued = testing::QuickSlot(algorithm_);
    issued.issuerDir = dir_.file("ca");
    slots_[SignerKind::kIssued] = testing::AddSlot(dir_.file("ukey"), issued);
    slots_[SignerKind::kSelfSigned] = testing::AddSlot(dir_.file("ukey"), testing::QuickSlot(algorithm_));
    SlotOptions other = issued;
    other.issuerDir = dir_.file("other-ca");
    slots_[SignerKind::kOtherAuthority] = testing::AddSlot(dir_.file("ukey"), other);
    SlotOptions shortLived = issued;
    shortLived.issuerDir = dir_.file("short-ca");
    slots_[SignerKind::kShortLivedAuthority] = testing::AddSlot(dir_.file("ukey"), shortLived);
    SlotOptions byLeaf = issued;
    byLeaf.issuerDir = AuthorityFromSlot(dir_, slots_[SignerKind::kIssued], "leaf-as-ca");
    slots_[SignerKind::kIssuedByEndEntity] = testing::AddSlot(dir_.file("ukey"), byLeaf);

    // The anchors in their forms: the authority's DER file, a folder with it as PEM.
    std::filesystem::create_directories(dir_.file("anchors"));
    Holder ca = LoadAuthority(dir_.file("ca"));
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), ca.cert.get());
    char* pem = nullptr;
    long len = BIO_get_mem_data(bio.get(), &pem);
    testing::WriteAll(dir_.file("anchors/ca.pem"), Bytes(pem, pem + len));
    testing::WriteText(dir_.file("anchors/readme.txt"), "not a certificate, not read");
  }

  std::string AnchorPath(Anchors a) const {
    switch (a) {
      case Anchors::kNone: return "";
      case Anchors::kAuthorityFile: return dir_.file("ca") + "/" + kAuthorityCertFile;
      case Anchors::kAuthorityFolder: return dir_.file("anchors");
      case Anchors::kOtherAuthority: return dir_.file("other-ca") + "/" + kAuthorityCertFile;
      case Anchors::kShortLivedAuthority: return dir_.file("short-ca") + "/" + kAuthorityCertFile;
      case Anchors::kMissingFile: return dir_.file("no-such-anchor.pem");
    }
    return "";
  }

  // A signature by the kind of signer over data, made at `when`.
  Bytes Sign(SignerKind kind, const std::string& data, std::time_t when) {
    const bool enc = kind == SignerKind::kEncryptionCert;
    const SignerKind slotKind = enc || kind == SignerKind::kUntrustedMaker ? SignerKind::kIssued : kind;
    Holder signer = enc ? LoadSlot(slots_[slotKind], kEncCertFile, kEncKeyFile) : LoadSlot(slots_[slotKind]);
    // The seal is made by the authority that issued the signer (the signer itself when none),
    // or by a maker nobody trusts; it is valid for longer than the signer's certificate, so
    // that a signer's expiry is not hidden behind the seal's. A CMS signature carries the
    // same certificate, as the seal does, so that both offer the same intermediate.
    Holder maker;
    if (kind == SignerKind::kUntrustedMaker) {
      maker = LoadSlot(slots_[SignerKind::kSelfSigned]);
    } else if (kind == SignerKind::kSelfSigned) {
      maker = LoadSlot(slots_[kind]);
    } else if (kind == SignerKind::kIssuedByEndEntity) {
      maker = LoadSlot(slots_[SignerKind::kIssued]);
    } else {
      maker = LoadAuthority(dir_.file(kind == SignerKind::kOtherAuthority        ? "other-ca"
                                      : kind == SignerKind::kShortLivedAuthority ? "short-ca"
                                                                                 : "ca"));
    }
    if (!sm2_) return SignCmsAt(signer, data, when, kind == SignerKind::kSelfSigned ? nullptr : maker.cert.get());
    Bytes seal = MakeSeal(maker, signer.der, now_ - 30 * kDay, now_ + 3000 * kDay);
    return SignSesAt(signer, seal, data, when);
  }

  testing::TempDir dir_;
  std::string algorithm_;
  bool sm2_ = false;
  std::map<SignerKind, std::string> slots_;
  const std::time_t now_ = std::time(nullptr);
};

TEST_P(SignerTrust, EachReasonByTable) {
  ScopedAnchors anchors;
  const std::string data = "1:0:LINE:0,0,100,100:2A3F";
  const int valid = 0;
  const int signerInvalid = sm2_ ? static_cast<int>(kSm2SignerCertInvalid) : static_cast<int>(kCmsSignerCertInvalid);
  struct Case {
    const char* name;
    SignerKind signer;
    Anchors anchors;
    long signedDaysFromNow;
    int code;
    const char* reason;
    size_t chainLength;
  };
  const std::vector<Case> cases = {
      {"issued, anchor file", SignerKind::kIssued, Anchors::kAuthorityFile, 0, valid, "", 2},
      {"issued, anchor folder of PEM files", SignerKind::kIssued, Anchors::kAuthorityFolder, 0, valid, "", 2},
      {"issued, no anchors", SignerKind::kIssued, Anchors::kNone, 0, valid, "no-anchors", 1},
      {"issued, the only anchor path missing", SignerKind::kIssued, Anchors::kMissingFile, 0, valid, "no-anchors", 1},
      {"self-signed", SignerKind::kSelfSigned, Anchors::kAuthorityFile, 0, valid, "self-signed", 1},
      {"self-signed, no anchors", SignerKind::kSelfSigned, Anchors::kNone, 0, valid, "no-anchors", 1},
      {"issued by another authority", SignerKind::kOtherAuthority, Anchors::kAuthorityFile, 0, valid,
       "unknown-issuer", 2},
      {"issued, only another authority trusted", SignerKind::kIssued, Anchors::kOtherAuthority, 0, valid,
       "unknown-issuer", 2},
      {"issued by an end entity", SignerKind::kIssuedByEndEntity, Anchors::kAuthorityFile, 0, valid, "chain-invalid",
       3},
      {"authority expired before the signing time", SignerKind::kShortLivedAuthority, Anchors::kShortLivedAuthority, 10,
       valid, "chain-invalid", 2},
      {"authority valid at the signing time", SignerKind::kShortLivedAuthority, Anchors::kShortLivedAuthority, 0, valid,
       "", 2},
      {"signed after the certificate expired", SignerKind::kIssued, Anchors::kAuthorityFile, 800, signerInvalid,
       "expired", 2},
      {"signed before the certificate existed", SignerKind::kIssued, Anchors::kAuthorityFile, -10, signerInvalid,
       "not-yet-valid", 2},
      {"expired and no anchors", SignerKind::kIssued, Anchors::kNone, 800, signerInvalid, "expired", 1},
      {"issued again after the expired case", SignerKind::kIssued, Anchors::kAuthorityFile, 1, valid, "", 2},
  };
  for (const Case& c : cases) {
    anchors.Set(AnchorPath(c.anchors));
    const std::time_t when = now_ + c.signedDaysFromNow * kDay;
    Verdict v = Verify(sm2_, data, Sign(c.signer, data, when));
    EXPECT_EQ(v.code, c.code) << c.name;
    ASSERT_TRUE(v.result) << c.name;
    EXPECT_EQ(v.reason, c.reason) << c.name << ": " << platform::Utf16ToUtf8Lossy(v.text);
    EXPECT_EQ(v.trusted, std::string(c.reason).empty()) << c.name;
    EXPECT_EQ(v.text.empty(), std::string(c.reason).empty()) << c.name;
    EXPECT_EQ(v.chainLength, c.chainLength) << c.name;
    EXPECT_EQ(v.signedTime, when) << c.name;
    EXPECT_EQ(v.timeSource, 1) << c.name << ": signed by the signer";
    EXPECT_EQ(v.seal, sm2_) << c.name;
  }
}

// Kinds of signer only one family has: a CMS signature without a signing time, an encryption
// certificate signing, an SM2 seal by a maker nobody trusts.
TEST_P(SignerTrust, FamilyCases) {
  ScopedAnchors anchors;
  anchors.Set(AnchorPath(Anchors::kAuthorityFile));
  const std::string data = "content";
  if (sm2_) {
    Verdict v = Verify(true, data, Sign(SignerKind::kUntrustedMaker, data, now_));
    EXPECT_EQ(v.code, kSm2Valid);
    EXPECT_EQ(v.reason, "seal-invalid") << platform::Utf16ToUtf8Lossy(v.text);
    EXPECT_EQ(v.sealName, u"示例公司合同专用章");
    return;
  }
  Verdict noTime = Verify(false, data, Sign(SignerKind::kIssued, data, 0));
  EXPECT_EQ(noTime.code, kCmsValid) << "a signature without signing time is not refused";
  EXPECT_EQ(noTime.reason, "no-signing-time");
  EXPECT_EQ(noTime.timeSource, 0);
  EXPECT_EQ(noTime.signedTime, 0);
  EXPECT_EQ(noTime.chainLength, 2u) << "the chain is still found";

  Verdict encryption = Verify(false, data, Sign(SignerKind::kEncryptionCert, data, now_));
  EXPECT_EQ(encryption.code, kCmsValid);
  EXPECT_EQ(encryption.reason, "wrong-key-usage") << platform::Utf16ToUtf8Lossy(encryption.text);
}

// The slot's own signatures (the key operator's) of a CA-issued slot are trusted, and an
// anchor given through the environment counts like one set by the seal service.
TEST_P(SignerTrust, KeyOperatorSignaturesAndTheEnvironment) {
  ScopedAnchors anchors;
  testing::TempDir device;
  SlotOptions o = testing::QuickSlot(algorithm_);
  o.issuerDir = dir_.file("ca");
  testing::AddSlot(device.path(), o);
  auto op = MakeSoftKeyOperator(device.path());
  int left = 0;
  ASSERT_EQ(op->Login(0, testing::kPin, &left), kOk);
  const std::string data = "drawing content text";
  Bytes signature(102400);
  uint32_t size = static_cast<uint32_t>(signature.size());
  int status = sm2_ ? op->SignSm2(0, data.data(), static_cast<uint32_t>(data.size()), "", signature.data(), &size,
                                  nullptr, nullptr)
                    : op->Sign(0, data.data(), static_cast<uint32_t>(data.size()), 1, signature.data(), &size);
  ASSERT_EQ(status, kOk);
  signature.resize(size);

  Verdict before = Verify(sm2_, data, signature);
  EXPECT_EQ(before.reason, "no-anchors");
  ::setenv("SEALCAD_TRUST", (dir_.file("nothing-here") + "\n" + AnchorPath(Anchors::kAuthorityFolder)).c_str(), 1);
  Verdict after = Verify(sm2_, data, signature);
  EXPECT_EQ(after.code, 0);
  EXPECT_TRUE(after.trusted) << after.reason << ": " << platform::Utf16ToUtf8Lossy(after.text);
  EXPECT_EQ(after.chainLength, 2u);
  EXPECT_LE(std::llabs(after.signedTime - static_cast<int64_t>(now_)), 120);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, SignerTrust, ::testing::Values("rsa", "ec", "sm2"));

// Where the signing time comes from: a time stamp counts only when its authority is trusted
// (an anchor); otherwise the signer's own signed time is used.
TEST(SigningTime, TimeStampOfATrustedAuthorityElseTheSignedTime) {
  ScopedAnchors anchors;
  for (const char* algorithm : {"rsa", "sm2"}) {
    testing::TempDir dir, tsaDir, device;
    AuthorityOptions ca;
    ca.algorithm = algorithm;
    ca.subject = "/CN=ca";
    ASSERT_TRUE(CreateAuthority(dir.file("ca"), ca).ok);
    SlotOptions o = testing::QuickSlot(algorithm);
    o.issuerDir = dir.file("ca");
    testing::AddSlot(device.path(), o);
    auto op = MakeSoftKeyOperator(device.path());
    int left = 0;
    ASSERT_EQ(op->Login(0, testing::kPin, &left), kOk);
    testing::TsaServer tsa(tsaDir);
    op->SetTimestampServer(tsa.Url().c_str(), u"tsa-user", u"tsa-pass");
    op->SetTimestampEnabled(1);
    const bool sm2 = std::string(algorithm) == "sm2";
    const std::string data = "stamped content";
    Bytes signature(102400);
    uint32_t size = static_cast<uint32_t>(signature.size());
    int status = sm2 ? op->SignSm2(0, data.data(), static_cast<uint32_t>(data.size()), "", signature.data(), &size,
                                   nullptr, nullptr)
                     : op->Sign(0, data.data(), static_cast<uint32_t>(data.size()), 1, signature.data(), &size);
    ASSERT_EQ(status, kOk) << algorithm;
    signature.resize(size);

    anchors.Set(dir.file("ca") + "/" + kAuthorityCertFile);
    Verdict untrustedStamp = Verify(sm2, data, signature);
    EXPECT_TRUE(untrustedStamp.trusted) << algorithm;
    EXPECT_EQ(untrustedStamp.timeSource, 1) << algorithm << ": the authority is no anchor";
    EXPECT_TRUE(untrustedStamp.authority.empty()) << algorithm;

    anchors.Set(dir.file("ca") + "/" + kAuthorityCertFile + "\n" + tsa.CertificatePath());
    Verdict trustedStamp = Verify(sm2, data, signature);
    EXPECT_TRUE(trustedStamp.trusted) << algorithm;
    EXPECT_EQ(trustedStamp.timeSource, 2) << algorithm;
    EXPECT_EQ(trustedStamp.authority, u"Test-TSA") << algorithm;
    EXPECT_LE(std::llabs(trustedStamp.signedTime - static_cast<int64_t>(std::time(nullptr))), 120) << algorithm;
  }
}

}  // namespace
}  // namespace softkey
