// The CMS verifier's quick check held to OpenSSL's CMS_verify on signed data built by hand:
// well-formed signatures and ones with the digest list, the signed attributes, the
// certificates or the algorithms altered (re-signed, so that only the altered part can be
// what fails). For every case both routes of the quick check, CMS_verify and the verifier
// give the same answer, and that answer is the expected one.

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/softkey/cms_checks.h"
#include "platform/softkey/der.h"
#include "platform/softkey/device.h"
#include "platform/softkey/private_key.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/status.h"
#include "platform/softkey/testing/key_fixture.h"

namespace softkey {
namespace {

// The object identifiers the hand-built signatures use. kUnknown serves wherever a case needs an
// identifier naming no known algorithm or attribute: a digest in the list, a signed or unsigned
// attribute, or the encapsulated content type.
constexpr char kIdData[] = "1.2.840.113549.1.7.1";
constexpr char kIdSignedData[] = "1.2.840.113549.1.7.2";
constexpr char kContentType[] = "1.2.840.113549.1.9.3";
constexpr char kMessageDigest[] = "1.2.840.113549.1.9.4";
constexpr char kSigningTime[] = "1.2.840.113549.1.9.5";
constexpr char kSha256[] = "2.16.840.1.101.3.4.2.1";
constexpr char kSha384[] = "2.16.840.1.101.3.4.2.2";
constexpr char kSha256WithRsa[] = "1.2.840.113549.1.1.11";
constexpr char kRsaEncryption[] = "1.2.840.113549.1.1.1";
constexpr char kEcdsaWithSha256[] = "1.2.840.10045.4.3.2";
constexpr char kUnknown[] = "1.2.3.4.5";

// One slot's certificate and decrypted key. der keeps the certificate's encoding, which Build
// copies into the certificates field unchanged.
struct Key {
  X509Ptr cert;
  PkeyPtr key;
  Bytes der;
};

// Reads the slot's certificate and key files and decrypts the key with the test PIN. When any step
// fails, cert or key is null, and SetUp's ASSERT_TRUE stops the test.
Key SlotKey(const std::string& slot) {
  Key k;
  k.der = testing::ReadAll(slot + "/" + kCertFile);
  k.cert = CertFromDer(k.der.data(), k.der.size());
  k.key = DecryptPrivateKey(testing::ReadAll(slot + "/" + kKeyFile), testing::kPin);
  return k;
}

// An AlgorithmIdentifier whose parameters are either absent or an explicit NULL (05 00). The case
// "digest parameters NULL" expects both forms to verify.
Bytes AlgorithmId(const std::string& oid, bool nullParameters = false) {
  return nullParameters ? der::Sequence({der::Oid(oid), Bytes{0x05, 0x00}}) : der::Sequence({der::Oid(oid)});
}

// Wraps the members in a SET OF (tag 0x31). Build passes sorted = false for the digest list, so
// that a list such as {kSha384, kSha256} keeps the order the case gives it.
Bytes Set(std::vector<Bytes> members, bool sorted = true) {
  if (sorted) std::sort(members.begin(), members.end());  // DER orders a SET OF by encoding
  Bytes content;
  for (const Bytes& m : members) content.insert(content.end(), m.begin(), m.end());
  return der::Tlv(0x31, content);
}

// Attribute ::= SEQUENCE { type, SET { value } }, always with exactly one value.
Bytes Attribute(const std::string& oid, const Bytes& value) { return der::Sequence({der::Oid(oid), Set({value})}); }

// UTCTime in UTC with a two-digit year, YYMMDDHHMMSSZ. That is 13 characters; the buffer of 16
// also holds strftime's terminator, which is not copied.
Bytes UtcTime(std::time_t when) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%y%m%d%H%M%SZ", &tm);
  return der::Tlv(0x17, Bytes(text, text + 13));
}

// The buffer starts at the largest digest size and is cut to what EVP_Digest wrote, e.g. 32 bytes
// for SHA-256 or 48 for SHA-384.
Bytes Digest(const std::string& data, const EVP_MD* md) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr);
  out.resize(len);
  return out;
}

// The first EVP_DigestSign with a null output only reports the largest length. The second writes
// and may shorten it, since ECDSA signatures vary in length, hence the resize. Returns empty when
// signing fails.
Bytes SignBytes(EVP_PKEY* key, const EVP_MD* md, const Bytes& message) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  size_t len = 0;
  if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, message.data(), message.size()) != 1) {
    return {};
  }
  Bytes sig(len);
  if (EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1) return {};
  sig.resize(len);
  return sig;
}

// The issuerAndSerialNumber form of the signer identifier, used with SignerInfo version 1. Both
// i2d calls allocate their output because p starts null, and it is freed after copying.
Bytes IssuerAndSerial(X509* cert) {
  unsigned char* p = nullptr;
  int n = i2d_X509_NAME(X509_get_issuer_name(cert), &p);
  Bytes issuer(p, p + n);
  OPENSSL_free(p);
  p = nullptr;
  n = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), &p);
  Bytes serial(p, p + n);
  OPENSSL_free(p);
  return der::Sequence({issuer, serial});
}

// The subjectKeyIdentifier form of the signer identifier, which Build pairs with version 3.
Bytes SubjectKeyId(X509* cert) {
  const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(cert);
  Bytes id(ASN1_STRING_get0_data(ski), ASN1_STRING_get0_data(ski) + ASN1_STRING_length(ski));
  return der::Tlv(0x80, id);  // [0] IMPLICIT SubjectKeyIdentifier
}

// How one SignedData is put together; the defaults make a good signature.
struct Recipe {
  // The SignedData's digestAlgorithms, in this order.
  std::vector<std::string> digestList = {kSha256};
  // The SignerInfo's digestAlgorithm. Only kSha384 makes Build hash with SHA-384; any other value,
  // kSha256WithRsa included, hashes with SHA-256.
  std::string signerDigest = kSha256;
  // Applies to the signer's digest algorithm and to every entry of the digest list alike.
  bool digestNullParameters = false;
  std::string signatureAlgorithm;  // empty: the key's usual one
  // When false, the signature is taken over the data itself and the SignerInfo carries no [0]
  // field.
  bool signedAttributes = true;
  bool contentType = true;
  // Adds a second content-type attribute, this one naming id-signedData.
  bool contentTypeTwice = false;
  std::string contentTypeValue = kIdData;
  bool messageDigest = true;
  std::string digestedContent;  // the content the message digest is taken over; empty: the data
  bool signingTime = true;
  bool unknownSignedAttribute = false;
  // Appends an [1] unsigned attribute after the signature value, which no signature covers.
  bool unsignedJunk = false;
  // Names the signer by subject key identifier and sets both SignerInfo and SignedData to version
  // 3.
  bool bySubjectKeyId = false;
  std::string eContentType = kIdData;
  // Which certificates go into the certificates field. kForged is the certificate SetUp makes,
  // carrying the signer's issuer and serial but the other key.
  enum class Certs { kSigner, kNone, kOther, kSignerAndOther, kForged } certs = Certs::kSigner;
  // Runs on the encoded attributes after they are signed, so the signature no longer matches them.
  std::function<void(Bytes&)> alterAttributesAfterSigning;
  bool alterSignatureValue = false;
};

// Runs once with RSA keys and once with EC keys. Each run creates two slots of that algorithm: the
// signer and an unrelated other.
class CmsChecks : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    algorithm_ = GetParam();
    signer_ = SlotKey(testing::AddSlot(dir_.path(), testing::QuickSlot(algorithm_)));
    other_ = SlotKey(testing::AddSlot(dir_.path(), testing::QuickSlot(algorithm_)));
    ASSERT_TRUE(signer_.cert && signer_.key && other_.cert && other_.key);
    // A certificate with the signer's issuer and serial number but another key.
    X509Ptr forged(X509_dup(signer_.cert.get()));
    // The copy is re-signed with the other key, so it is a well-formed certificate whose public
    // key cannot verify the signer's signatures. X509_sign returns the signature's size, which is
    // positive on success.
    ASSERT_TRUE(forged && X509_set_pubkey(forged.get(), other_.key.get()) == 1);
    ASSERT_GT(X509_sign(forged.get(), other_.key.get(), EVP_sha256()), 0);
    forgedDer_ = CertToDer(forged.get());
  }

  // Builds in a fixed order: attributes, signature, alterations, retagging, SignerInfo,
  // SignedData, ContentInfo.
  Bytes Build(const Recipe& r, const std::string& data) const {
    const EVP_MD* md = r.signerDigest == kSha384 ? EVP_sha384() : EVP_sha256();
    std::vector<Bytes> attributes;
    if (r.contentType) attributes.push_back(Attribute(kContentType, der::Oid(r.contentTypeValue)));
    if (r.contentTypeTwice) attributes.push_back(Attribute(kContentType, der::Oid(kIdSignedData)));
    if (r.messageDigest) {
      attributes.push_back(Attribute(kMessageDigest, der::Octets(Digest(r.digestedContent.empty() ? data : r.digestedContent, md))));
    }
    if (r.signingTime) attributes.push_back(Attribute(kSigningTime, UtcTime(std::time(nullptr))));
    if (r.unknownSignedAttribute) attributes.push_back(Attribute(kUnknown, der::Utf8("note")));
    // Encoded under the SET OF tag, because that is the form CMS signs.
    Bytes signedAttrs = Set(attributes);
    Bytes signature = r.signedAttributes ? SignBytes(signer_.key.get(), md, signedAttrs)
                                         : SignBytes(signer_.key.get(), md, Bytes(data.begin(), data.end()));
    // Altered after SignBytes, so the signature still covers the original bytes.
    if (r.alterAttributesAfterSigning) r.alterAttributesAfterSigning(signedAttrs);
    if (r.alterSignatureValue) signature[signature.size() / 2] ^= 0x01;
    // Retagging must follow signing: the signature is over the 0x31 form, and retagging first
    // would make every case fail.
    signedAttrs[0] = 0xA0;  // [0] IMPLICIT in the SignerInfo

    // The default is rsaEncryption for RSA and ecdsa-with-SHA256 for EC. An rsaEncryption
    // identifier is written with NULL parameters.
    const std::string sigAlg =
        !r.signatureAlgorithm.empty() ? r.signatureAlgorithm : (algorithm_ == "rsa" ? kRsaEncryption : kEcdsaWithSha256);
    Bytes signerInfo = der::Concat({der::Integer(r.bySubjectKeyId ? 3 : 1),
                                    r.bySubjectKeyId ? SubjectKeyId(signer_.cert.get()) : IssuerAndSerial(signer_.cert.get()),
                                    AlgorithmId(r.signerDigest, r.digestNullParameters),
                                    r.signedAttributes ? signedAttrs : Bytes{},
                                    AlgorithmId(sigAlg, sigAlg == kRsaEncryption), der::Octets(signature)});
    if (r.unsignedJunk) {
      Bytes junk = Set({Attribute(kUnknown, der::Integer(7))});
      // The SET's tag is replaced to give the [1] unsignedAttrs field.
      junk[0] = 0xA1;  // [1] IMPLICIT unsignedAttrs
      signerInfo.insert(signerInfo.end(), junk.begin(), junk.end());
    }
    std::vector<Bytes> digestList;
    for (const std::string& oid : r.digestList) digestList.push_back(AlgorithmId(oid, r.digestNullParameters));
    Bytes certs;
    // kNone leaves certs empty, so the field is left out. kSignerAndOther puts the other
    // certificate first, so the signer's must be found by matching rather than by position.
    switch (r.certs) {
      case Recipe::Certs::kSigner: certs = der::Tlv(0xA0, signer_.der); break;
      case Recipe::Certs::kNone: break;
      case Recipe::Certs::kOther: certs = der::Tlv(0xA0, other_.der); break;
      case Recipe::Certs::kSignerAndOther: certs = der::Tlv(0xA0, der::Concat({other_.der, signer_.der})); break;
      case Recipe::Certs::kForged: certs = der::Tlv(0xA0, forgedDer_); break;
    }
    // The SignedData: version, the digest list left unsorted, encapContentInfo with only
    // eContentType (no eContent, since the content is detached), certificates, and one SignerInfo.
    Bytes signedData = der::Sequence({der::Integer(r.bySubjectKeyId ? 3 : 1), Set(digestList, false),
                                      der::Sequence({der::Oid(r.eContentType)}), certs,
                                      Set({der::Tlv(der::kSequence, signerInfo)})});
    // ContentInfo: id-signedData with the SignedData in [0] EXPLICIT.
    return der::Sequence({der::Oid(kIdSignedData), der::Tlv(0xA0, signedData)});
  }

  testing::TempDir dir_;
  std::string algorithm_;
  Key signer_, other_;
  Bytes forgedDer_;
};

TEST_P(CmsChecks, QuickCheckAndCmsVerifyAgree) {
  // Every case signs the same content.
  const std::string data = "1:0:LINE:0,0,100,100:2A3F drawing content";
  using Certs = Recipe::Certs;
  struct Case {
    const char* name;
    std::function<void(Recipe&)> change;
    // What CMS_verify is expected to answer. Both quick routes and the verifier must then match
    // CMS_verify.
    bool valid;
  };
  const std::vector<Case> cases = {
      {"as made", [](Recipe&) {}, true},
      {"digest parameters NULL", [](Recipe& r) { r.digestNullParameters = true; }, true},
      {"no signed attributes", [](Recipe& r) { r.signedAttributes = false; }, true},
      {"digest list empty", [](Recipe& r) { r.digestList.clear(); }, false},
      {"signer's digest missing from the list", [](Recipe& r) { r.digestList = {kSha384}; }, false},
      {"signer's digest missing, no signed attributes", [](Recipe& r) {
         r.digestList = {kSha384};
         r.signedAttributes = false;
       }, false},
      {"unknown digest beside the signer's", [](Recipe& r) { r.digestList = {kSha256, kUnknown}; }, false},
      {"two known digests in the list", [](Recipe& r) { r.digestList = {kSha384, kSha256}; }, true},
      {"signer digest SHA-384", [](Recipe& r) {
         r.signerDigest = kSha384;
         r.digestList = {kSha384};
       }, true},
      {"signer names a signature algorithm as digest", [](Recipe& r) { r.signerDigest = kSha256WithRsa; }, false},
      {"content-type attribute missing", [](Recipe& r) { r.contentType = false; }, false},
      {"content-type attribute twice", [](Recipe& r) { r.contentTypeTwice = true; }, false},
      {"content-type attribute names other content", [](Recipe& r) { r.contentTypeValue = kIdSignedData; }, true},
      {"message-digest attribute missing", [](Recipe& r) { r.messageDigest = false; }, false},
      {"message digest of other content", [](Recipe& r) { r.digestedContent = "other content"; }, false},
      {"signing time missing", [](Recipe& r) { r.signingTime = false; }, true},
      {"unknown signed attribute", [](Recipe& r) { r.unknownSignedAttribute = true; }, true},
      {"unknown unsigned attribute", [](Recipe& r) { r.unsignedJunk = true; }, true},
      {"signed attributes altered after signing", [](Recipe& r) {
         // Flips one bit three bytes before the end of the encoded attributes. Only the signature
         // over them can then fail.
         r.alterAttributesAfterSigning = [](Bytes& attrs) { attrs[attrs.size() - 3] ^= 0x01; };
       }, false},
      {"signature value altered", [](Recipe& r) { r.alterSignatureValue = true; }, false},
      {"no certificates", [](Recipe& r) { r.certs = Certs::kNone; }, false},
      {"another certificate instead of the signer's", [](Recipe& r) { r.certs = Certs::kOther; }, false},
      {"the signer's certificate after another one", [](Recipe& r) { r.certs = Certs::kSignerAndOther; }, true},
      {"forged certificate with the signer's issuer and serial", [](Recipe& r) { r.certs = Certs::kForged; }, false},
      {"signer named by subject key identifier", [](Recipe& r) { r.bySubjectKeyId = true; }, true},
      {"other encapsulated content type", [](Recipe& r) {
         // Both content types change together, so they still agree.
         r.eContentType = kUnknown;
         r.contentTypeValue = kUnknown;
       }, true},
      // OpenSSL takes an ECDSA signature whatever signature algorithm labels it.
      {"signature algorithm of the other family", [this](Recipe& r) {
         // Expected valid only when the key is EC, i.e. when an ECDSA signature is labelled
         // rsaEncryption.
         r.signatureAlgorithm = algorithm_ == "rsa" ? kEcdsaWithSha256 : kRsaEncryption;
       }, algorithm_ == "ec"},
  };
  for (const Case& c : cases) {
    Recipe r;
    // Each case starts from a default Recipe, which on its own yields a good signature, and
    // changes only what it tests.
    c.change(r);
    const Bytes sig = Build(r, data);
    const bool openssl = OpensslCmsCheck(sig.data(), sig.size(), data.data(), static_cast<uint32_t>(data.size()));
    const bool quickSplit = QuickCmsCheck(sig.data(), sig.size(), data.data(), static_cast<uint32_t>(data.size()),
                                          QuickRoute::kWithoutCertificates);
    const bool quickWhole =
        QuickCmsCheck(sig.data(), sig.size(), data.data(), static_cast<uint32_t>(data.size()), QuickRoute::kWhole);
    // The verifier may hand back a result object even for a failed signature; it is released
    // either way.
    IResultX* result = nullptr;
    const int code = ICryptoX_VerifySignedData(data.data(), static_cast<uint32_t>(data.size()), sig.data(),
                                               static_cast<uint32_t>(sig.size()), 1, &result);
    if (result != nullptr) result->Release(1);
    EXPECT_EQ(openssl, c.valid) << c.name << ": CMS_verify";
    // A quick check that differs from CMS_verify fails the test either way, although the verifier
    // itself only needs the quick check never to accept more.
    EXPECT_EQ(quickSplit, openssl) << c.name << ": quick check without certificates";
    EXPECT_EQ(quickWhole, openssl) << c.name << ": quick check of the whole signature";
    EXPECT_EQ(code == kCmsValid, openssl) << c.name << ": verifier code " << code;
  }
}

// Each test runs once per key algorithm, named by the QuickSlot argument.
INSTANTIATE_TEST_SUITE_P(Algorithms, CmsChecks, ::testing::Values("rsa", "ec"));

}  // namespace
}  // namespace softkey
