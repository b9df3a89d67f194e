// Signatures checked without parsing their certificates (taken from the certificate cache
// instead) get the verdict the whole parse gives, for every shape of the certificates field:
// the signer's certificate among others, missing, replaced, empty, twice, unparsable, and
// bytes after the signature.
#include <gtest/gtest.h>

#include <openssl/cms.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/softkey/cms_certificates.h"
#include "platform/softkey/der.h"
#include "platform/softkey/device.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"
#include "platform/softkey/text.h"

namespace softkey {
namespace {

// The first i2d call only measures. A non-positive length yields an empty result, which the test
// treats as a failed signature.
Bytes ToDer(CMS_ContentInfo* cms) {
  const int len = i2d_CMS_ContentInfo(cms, nullptr);
  Bytes out(static_cast<size_t>(len > 0 ? len : 0));
  unsigned char* p = out.data();
  if (len > 0) i2d_CMS_ContentInfo(cms, &p);
  return out;
}

// A detached signature over `data`, carrying `extra` certificates after the signer's (or no
// certificates at all with `noCerts`).
Bytes Sign(X509* cert, EVP_PKEY* key, const std::string& data, const std::vector<X509*>& extra, bool noCerts = false) {
  // CMS_PARTIAL lets the signer and extra certificates be added before CMS_final. CMS_DETACHED
  // leaves the content out of the signature, and CMS_NOCERTS keeps the signer's certificate out as
  // well.
  const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | (noCerts ? CMS_NOCERTS : 0);
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  if (!cms || CMS_add1_signer(cms.get(), cert, key, EVP_sha256(), flags) == nullptr) return {};
  // Certificates added here follow the signer's, which CMS_add1_signer adds first unless noCerts
  // is set.
  for (X509* other : extra)
    if (CMS_add1_cert(cms.get(), other) != 1) return {};
  BioPtr in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  if (CMS_final(cms.get(), in.get(), nullptr, flags) != 1) return {};
  return ToDer(cms.get());
}

// The signature rebuilt with its signed-data fields passed through `edit`.
Bytes EditFields(const Bytes& signature, const std::function<void(std::vector<Bytes>&)>& edit) {
  // Walks the same ContentInfo shape as SplitOffCertificates without its end-of-input checks, and
  // returns empty on any mismatch. The content type is kept whole, and every enclosing length is
  // recomputed by Tlv after the edit.
  der::Reader top(signature.data(), signature.size());
  der::Element info, type, explicitContent, signedData, field;
  if (!top.Expect(der::kSequence, info)) return {};
  der::Reader inInfo(info);
  if (!inInfo.Expect(der::kOid, type) || !inInfo.Expect(der::kContext0, explicitContent)) return {};
  der::Reader inContent(explicitContent);
  if (!inContent.Expect(der::kSequence, signedData)) return {};
  std::vector<Bytes> fields;
  for (der::Reader r(signedData); !r.AtEnd();) {
    if (!r.Next(field)) return {};
    fields.push_back(field.WholeBytes());
  }
  edit(fields);
  Bytes joined;
  for (const Bytes& f : fields) joined.insert(joined.end(), f.begin(), f.end());
  return der::Tlv(der::kSequence,
                  der::Concat({type.WholeBytes(), der::Tlv(der::kContext0, der::Tlv(der::kSequence, joined))}));
}

// The constructed context tag [0] that marks the certificates field inside signed data.
constexpr unsigned char kCertificates = 0xA0;

// The verdict, and the signer's certificate (Base64 DER) reported with a valid one.
int Verify(const std::string& data, const Bytes& sig, std::u16string* signer = nullptr) {
  IResultX* result = nullptr;
  // The status is returned whether or not a result object came back. When one does, it is prepared
  // and then released after the signer has been read.
  const int status = ICryptoX_VerifySignedData(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                               static_cast<uint32_t>(sig.size()), 0, &result);
  if (result != nullptr) {
    result->Prepare(0);
    if (signer) *signer = result->GetSignerCertificate();
    result->Release(1);
  }
  return status;
}

TEST(CmsCertificatesTest, VerdictIsTheWholeParsesForEveryShapeOfTheCertificates) {
  testing::TempDir dir;
  const std::string slotA = testing::AddSlot(dir.path(), testing::QuickSlot("rsa"));
  const std::string slotB = testing::AddSlot(dir.path(), testing::QuickSlot("rsa"));
  PkeyPtr key = DecryptPrivateKey(testing::ReadAll(slotA + "/" + kKeyFile), testing::kPin);
  X509Ptr cert = ReadSlotCert(slotA);
  X509Ptr other = ReadSlotCert(slotB);
  ASSERT_TRUE(key && cert && other);
  const Bytes signerDer = CertToDer(cert.get());
  const Bytes otherDer = CertToDer(other.get());
  const std::string narrow = Base64Encode(signerDer);
  const std::u16string signerBase64(narrow.begin(), narrow.end());
  const std::string data = "content text of a drawing";

  const Bytes plain = Sign(cert.get(), key.get(), data, {});
  const Bytes withOther = Sign(cert.get(), key.get(), data, {other.get()});
  ASSERT_FALSE(plain.empty() || withOther.empty());
  // Gives the index of the first field tagged [0]; the edits below use it only on signatures that
  // carry a certificates field.
  auto certificatesField = [](const std::vector<Bytes>& fields) {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i][0] == kCertificates) return i;
    return fields.size();
  };
  const Bytes otherFirst = EditFields(withOther, [&](std::vector<Bytes>& f) {
    f[certificatesField(f)] = der::Tlv(kCertificates, der::Concat({otherDer, signerDer}));
  });
  // With only the other certificate left, the signer's certificate cannot be found, so the
  // signature fails rather than being malformed.
  const Bytes replaced = EditFields(plain, [&](std::vector<Bytes>& f) { f[certificatesField(f)] = der::Tlv(kCertificates, otherDer); });
  // An empty set encodes as A0 00. SplitOffCertificates refuses it because it carries no
  // certificate.
  const Bytes emptySet = EditFields(plain, [&](std::vector<Bytes>& f) { f[certificatesField(f)] = der::Tlv(kCertificates, {}); });
  const Bytes twice = EditFields(plain, [&](std::vector<Bytes>& f) {
    const size_t at = certificatesField(f);
    // Inserting a copy of the field just before it leaves two adjacent certificates fields.
    f.insert(f.begin() + static_cast<long>(at), f[at]);
  });
  Bytes broken = signerDer;
  // For a certificate whose outer header is four bytes (30 82 followed by a two-byte length),
  // index 4 is the tag of its first inner field.
  broken[4] = 0x31;  // the certificate's first field is no longer a SEQUENCE
  const Bytes unparsable = EditFields(plain, [&](std::vector<Bytes>& f) { f[certificatesField(f)] = der::Tlv(kCertificates, broken); });
  Bytes trailing = plain;
  // A single byte after the ContentInfo must fail both the split (which requires end of input) and
  // the whole parse.
  trailing.push_back(0);

  const struct {
    const char* name;
    const Bytes& signature;
    int expected;
    // splits is whether SplitOffCertificates should accept the shape; the verdict is expected to
    // match the whole parse either way.
    bool splits;
  } cases[] = {
      {"signer's certificate only", plain, kCmsValid, true},
      {"signer's certificate then another", withOther, kCmsValid, true},
      {"another certificate before the signer's", otherFirst, kCmsValid, true},
      {"no certificates", Sign(cert.get(), key.get(), data, {}, true), kCmsSignatureWrong, false},
      {"another certificate instead of the signer's", replaced, kCmsSignatureWrong, true},
      {"empty certificate set", emptySet, kCmsSignatureWrong, false},
      {"certificates field twice", twice, kCmsMalformed, false},
      {"certificate that does not parse", unparsable, kCmsMalformed, false},
      {"a byte after the signature", trailing, kCmsMalformed, false},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.signature.empty()) << c.name;
    SignatureWithoutCertificates split;
    EXPECT_EQ(SplitOffCertificates(c.signature.data(), c.signature.size(), split), c.splits) << c.name;
    if (c.splits) {
      // What is left parses, carries no certificate, and the certificates come out in order.
      const unsigned char* p = split.der.data();
      // The stripped signature must still be a parsable ContentInfo, and CMS_get1_certs returning
      // null shows it carries no certificate.
      CmsPtr rest(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(split.der.size())));
      ASSERT_TRUE(rest) << c.name;
      STACK_OF(X509)* carried = CMS_get1_certs(rest.get());
      EXPECT_EQ(carried, nullptr) << c.name;
      sk_X509_pop_free(carried, X509_free);
      const unsigned char* q = c.signature.data();
      CmsPtr whole(d2i_CMS_ContentInfo(nullptr, &q, static_cast<long>(c.signature.size())));
      ASSERT_TRUE(whole) << c.name;
      STACK_OF(X509)* all = CMS_get1_certs(whole.get());
      // The split must return exactly the certificates the whole parse finds, with the same count
      // and in the same order.
      ASSERT_EQ(sk_X509_num(all), static_cast<int>(split.certificates.size())) << c.name;
      for (int i = 0; i < sk_X509_num(all); ++i)
        EXPECT_EQ(CertToDer(sk_X509_value(all, i)), CertToDer(split.certificates[static_cast<size_t>(i)].get()))
            << c.name << " certificate " << i;
      sk_X509_pop_free(all, X509_free);
    }
    std::u16string signer;
    EXPECT_EQ(Verify(data, c.signature, &signer), c.expected) << c.name;
    if (c.expected == kCmsValid) {
      // A valid verdict reports the signer as the Base64 DER of the signer's certificate, even
      // when another certificate comes first.
      EXPECT_EQ(signer, signerBase64) << c.name;
    }
    // Changing the content turns a valid verdict into a wrong signature, while every other case
    // keeps its status.
    EXPECT_EQ(Verify(data + ".", c.signature), c.expected == kCmsValid ? kCmsSignatureWrong : c.expected)
        << c.name << " over other content";
  }
}

}  // namespace
}  // namespace softkey
