// Signatures over content that was seen before: the digest kept for the last content must
// never vouch for other content, of the same length or not; CMS signatures with other digest
// algorithms or without signed attributes, and SM2 signatures, are checked over the same
// kept content.
#include <gtest/gtest.h>

#include <openssl/cms.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/softkey/device.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/soft_key_operator.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"

namespace softkey {
namespace {

// No result object is asked for, so only the returned code is compared.
int Verify(const std::string& data, const Bytes& sig) {
  return ICryptoX_VerifySignedData(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                   static_cast<uint32_t>(sig.size()), 0, nullptr);
}

// A detached signature made directly with OpenSSL, with the digest and attribute choice given.
Bytes SignDetached(X509* cert, EVP_PKEY* key, const EVP_MD* md, bool withAttributes, const std::string& data) {
  // CMS_PARTIAL keeps the structure open so CMS_add1_signer can choose the digest before
  // CMS_final. CMS_DETACHED leaves the content out, so a verifier must be given it. CMS_BINARY
  // stops line-ending translation, and CMS_NOATTR makes the signature cover the content digest
  // directly.
  const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | (withAttributes ? 0 : CMS_NOATTR);
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!cms || CMS_add1_signer(cms.get(), cert, key, md, flags) == nullptr) return {};
  BioPtr in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  if (CMS_final(cms.get(), in.get(), nullptr, flags) != 1) return {};
  // This is a two-pass DER encoding: the first call, with a null output, only returns the length;
  // the second writes into out and advances p.
  int len = i2d_CMS_ContentInfo(cms.get(), nullptr);
  Bytes out(static_cast<size_t>(len));
  unsigned char* p = out.data();
  i2d_CMS_ContentInfo(cms.get(), &p);
  return out;
}

// The signatures are built directly with OpenSSL, so the digest and the use of signed attributes
// vary independently of the key operator.
TEST(KeptDigestTest, CmsDigestNeverVouchesForOtherContent) {
  testing::TempDir dir;
  const std::string slot = testing::AddSlot(dir.path(), testing::QuickSlot("rsa"));
  PkeyPtr key = DecryptPrivateKey(testing::ReadAll(slot + "/" + kKeyFile), testing::kPin);
  X509Ptr cert = ReadSlotCert(slot);
  ASSERT_TRUE(key && cert);

  // The changed copy keeps all 300000 bytes and differs only in the last one, so content of equal
  // length must not pass on the digest kept for a.
  const std::string a(300000, 'a');  // content text of a drawing
  std::string aChanged = a;
  aChanged[aChanged.size() - 1] = 'b';  // same length, last byte differs
  const std::string b = "another drawing";
  const std::string nothing;
  const Bytes sha256 = SignDetached(cert.get(), key.get(), EVP_sha256(), true, a);
  const Bytes sha256Again = SignDetached(cert.get(), key.get(), EVP_sha256(), true, a);
  const Bytes sha384 = SignDetached(cert.get(), key.get(), EVP_sha384(), true, a);
  const Bytes sha1NoAttributes = SignDetached(cert.get(), key.get(), EVP_sha1(), false, a);
  const Bytes overB = SignDetached(cert.get(), key.get(), EVP_sha256(), true, b);
  ASSERT_FALSE(sha256.empty() || sha256Again.empty() || sha384.empty() || sha1NoAttributes.empty() || overB.empty());

  // These are references to the strings and signatures above, which outlive the loop over the
  // steps.
  struct Step {
    const char* name;
    const std::string& data;
    const Bytes& signature;
    int expected;
  };
  // In this order: each step's content is compared with what the step before left kept.
  const std::vector<Step> steps = {
      {"first signature over a", a, sha256, kCmsValid},
      {"second signature over a", a, sha256Again, kCmsValid},
      {"other digest over a", a, sha384, kCmsValid},
      {"no signed attributes over a", a, sha1NoAttributes, kCmsValid},
      {"a's signature over a changed in its last byte", aChanged, sha256, kCmsSignatureWrong},
      {"no signed attributes over changed a", aChanged, sha1NoAttributes, kCmsSignatureWrong},
      {"a again after the change", a, sha256, kCmsValid},
      {"a's signature over b", b, sha256, kCmsSignatureWrong},
      {"b's own signature", b, overB, kCmsValid},
      {"b's signature over a", a, overB, kCmsSignatureWrong},
      {"a's signature over nothing", nothing, sha256, kCmsSignatureWrong},
      {"a once more", a, sha384, kCmsValid},
  };
  // The steps run in the order listed. For example, the fifth gets aChanged right after four
  // checks over a and must still report a wrong signature.
  for (const Step& s : steps) EXPECT_EQ(Verify(s.data, s.signature), s.expected) << s.name;
}

TEST(KeptDigestTest, Sm2SignatureChecksTheContentItIsGiven) {
  testing::TempDir dir;
  testing::AddSlot(dir.path(), testing::QuickSlot("sm2"));
  std::unique_ptr<IKeyOperator> op = MakeSoftKeyOperator(dir.path());
  int left = 0;
  ASSERT_EQ(op->Login(0, testing::kPin, &left), kOk);
  const std::string a(200000, 'a');
  std::string aChanged = a;
  aChanged[0] = 'b';
  // The size is both input and output: 102400 is the capacity on entry and the signature's length
  // on return, hence the resize before verifying.
  Bytes signature(102400);
  uint32_t size = static_cast<uint32_t>(signature.size());
  char error[2048] = {};
  int errorSize = sizeof error;
  // The empty url is the signing address, which a software key does not need.
  ASSERT_EQ(op->SignSm2(0, a.data(), static_cast<uint32_t>(a.size()), "", signature.data(), &size, error, &errorSize),
            kOk);
  signature.resize(size);
  auto verify = [&](const std::string& data) {
    return GetSMSignVerifyResult(data.data(), static_cast<uint32_t>(data.size()), signature.data(),
                                 static_cast<uint32_t>(signature.size()), nullptr);
  };
  EXPECT_EQ(verify(a), kOk) << "signed content";
  EXPECT_EQ(verify(a), kOk) << "signed content again";
  // Changing the first of 200000 bytes gives a digest mismatch, not a malformed signature, since
  // the signature itself is intact.
  EXPECT_EQ(verify(aChanged), kSm2DigestMismatch) << "first byte changed";
  // After a failed check the signed content still verifies, so the failure leaves nothing behind
  // that spoils later checks.
  EXPECT_EQ(verify(a), kOk) << "signed content after the change";
}

}  // namespace
}  // namespace softkey
