// The CMS signed-data verifier (ICryptoX_VerifySignedData, declared in seal_verify.h).

#include <openssl/objects.h>

#include "platform/softkey/cms_certificates.h"
#include "platform/softkey/content_digests.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/status.h"
#include "platform/softkey/timestamp.h"
#include "platform/softkey/verify_result.h"

namespace softkey {

namespace {

constexpr uint32_t kMaxSignatureSize = 4 * 1024 * 1024;

// The token in the signer's unsigned attributes, empty when there is none.
Bytes TokenOf(CMS_SignerInfo* si) {
  ASN1_OBJECT* attrOid = OBJ_txt2obj("1.2.840.113549.1.9.16.2.14", 1);
  int pos = attrOid != nullptr ? CMS_unsigned_get_attr_by_OBJ(si, attrOid, -1) : -1;
  ASN1_OBJECT_free(attrOid);
  if (pos < 0) return {};
  X509_ATTRIBUTE* attr = CMS_unsigned_get_attr(si, pos);
  ASN1_TYPE* value = attr != nullptr ? X509_ATTRIBUTE_get0_type(attr, 0) : nullptr;
  if (value == nullptr || value->type != V_ASN1_SEQUENCE || value->value.sequence == nullptr) return {};
  const ASN1_STRING* s = value->value.sequence;
  return Bytes(ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s));
}

// When the signature claims its signing time; 0 when it does not.
std::time_t SigningTimeOf(CMS_SignerInfo* si) {
  int pos = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
  if (pos < 0) return 0;
  ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, pos), 0);
  if (value == nullptr || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) return 0;
  struct tm tm {};
  if (ASN1_TIME_to_tm(reinterpret_cast<const ASN1_TIME*>(value->value.asn1_string), &tm) != 1) return 0;
  return timegm(&tm);
}

bool CertValidAt(X509* cert, std::time_t when) {
  if (when == 0) return false;
  return X509_cmp_time(X509_get0_notBefore(cert), &when) <= 0 && X509_cmp_time(X509_get0_notAfter(cert), &when) >= 0;
}

// The signature checked as CMS_verify checks it with the flags below, but over the content
// digest kept for the content (platform/softkey/content_digests.h), so that a drawing's seals,
// all signed over the same content text, do not each hash it again: the signer's certificate
// found among the signature's certificates, the signature over the signed attributes, and
// the content's digest against the signed one (or, without signed attributes, the signature
// over the digest). False when any step fails or cannot run; the caller then lets CMS_verify
// decide, so this path only ever answers "valid" for what CMS_verify also accepts.
bool VerifiedOverKeptDigest(CMS_ContentInfo* cms, CMS_SignerInfo* si, const char* data, uint32_t length,
                            STACK_OF(X509)* certs = nullptr) {
  if (si == nullptr || CMS_set1_signers_certs(cms, certs, 0) != 1) return false;
  if (CMS_signed_get_attr_count(si) >= 0 && CMS_SignerInfo_verify(si) != 1) return false;
  return VerifyContentDigest(si, data, length) == 1;
}

using X509StackPtr = std::unique_ptr<STACK_OF(X509), OsslDeleter<[](STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); }>>;

// The signature parsed without its certificates, which come from the certificate cache
// (cms_certificates.h), and checked over the kept digest. Null when that cannot be done or
// does not accept: the caller then parses the signature whole.
CmsPtr VerifiedWithoutParsingCertificates(const unsigned char* signature, uint32_t signatureLength, const char* data,
                                          uint32_t length) {
  SignatureWithoutCertificates split;
  if (!SplitOffCertificates(signature, signatureLength, split)) return nullptr;
  X509StackPtr certs(sk_X509_new_null());
  if (!certs) return nullptr;
  for (X509Ptr& cert : split.certificates) {
    if (sk_X509_push(certs.get(), cert.get()) <= 0) return nullptr;
    (void)cert.release();
  }
  const unsigned char* p = split.der.data();
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(split.der.size())));
  if (!cms || p != split.der.data() + split.der.size() || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
    return nullptr;
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) return nullptr;
  if (!VerifiedOverKeptDigest(cms.get(), sk_CMS_SignerInfo_value(signers, 0), data, length, certs.get()))
    return nullptr;
  return cms;
}

// The math of the signature, checked by CMS_verify; trust in the signer's certificate is
// decided by the caller on the certificate reported back (a software key has no common root).
bool VerifiedByOpenssl(CMS_ContentInfo* cms, const char* data, uint32_t length) {
  // The content goes in through a buffering filter rather than as a bare memory BIO: CMS_verify
  // copies content held in a memory BIO and, in OpenSSL 3.0, loses that copy when it cannot set
  // up a digest the signature names (an unknown digest algorithm), so every such signature
  // would leak memory. Content behind a filter is read in place and freed with the chain.
  BioPtr in(BIO_new(BIO_f_buffer()));
  BIO* content = BIO_new_mem_buf(data != nullptr ? data : "", static_cast<int>(length));
  if (!in || content == nullptr) {
    BIO_free(content);
    return false;
  }
  BIO_push(in.get(), content);
  return CMS_verify(cms, nullptr, nullptr, in.get(), nullptr, CMS_DETACHED | CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1;
}

}  // namespace

}  // namespace softkey

extern "C" int ICryptoX_VerifySignedData(const char* data, uint32_t length, const unsigned char* signature,
                                         uint32_t signatureLength, int flag, IResultX** result) {
  using namespace softkey;
  if (result != nullptr) *result = nullptr;
  if (signature == nullptr || signatureLength == 0 || signatureLength > kMaxSignatureSize ||
      (data == nullptr && length > 0) || length > static_cast<uint32_t>(INT32_MAX)) {
    return kCmsMalformed;
  }
  CmsPtr cms = VerifiedWithoutParsingCertificates(signature, signatureLength, data, length);
  STACK_OF(CMS_SignerInfo)* signers = cms ? CMS_get0_SignerInfos(cms.get()) : nullptr;
  if (!cms) {
    ClearOpensslErrors();
    const unsigned char* p = signature;
    cms.reset(d2i_CMS_ContentInfo(nullptr, &p, signatureLength));
    if (!cms || p != signature + signatureLength || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
      ClearOpensslErrors();
      return kCmsMalformed;
    }
    signers = CMS_get0_SignerInfos(cms.get());
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) {
      ClearOpensslErrors();
      return kCmsMalformed;
    }
    if (!VerifiedOverKeptDigest(cms.get(), sk_CMS_SignerInfo_value(signers, 0), data, length)) {
      // The general check decides; it runs on a fresh parse, untouched by the first attempt.
      p = signature;
      cms.reset(d2i_CMS_ContentInfo(nullptr, &p, signatureLength));
      if (!cms || !VerifiedByOpenssl(cms.get(), data, length)) {
        ClearOpensslErrors();
        return kCmsSignatureWrong;
      }
      signers = CMS_get0_SignerInfos(cms.get());
    }
  }
  CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);
  STACK_OF(X509)* certs = CMS_get0_signers(cms.get());
  X509* signer = certs != nullptr && sk_X509_num(certs) > 0 ? sk_X509_value(certs, 0) : nullptr;
  VerifyFacts facts;
  facts.signerCertDer = CertToDer(signer);
  sk_X509_free(certs);
  if (facts.signerCertDer.empty()) return kCmsMalformed;
  X509_ALGOR* sigAlg = nullptr;
  CMS_SignerInfo_get0_algs(si, nullptr, nullptr, nullptr, &sigAlg);
  if (sigAlg != nullptr) {
    const ASN1_OBJECT* obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, sigAlg);
    char buf[128];
    int n = obj != nullptr ? OBJ_obj2txt(buf, sizeof buf, obj, 1) : 0;
    if (n > 0 && n < static_cast<int>(sizeof buf)) facts.algorithmOid.assign(buf, static_cast<size_t>(n));
  }

  std::time_t signingTime = SigningTimeOf(si);
  Bytes token = TokenOf(si);
  if (!token.empty()) {
    ASN1_OCTET_STRING* sigValue = CMS_SignerInfo_get0_signature(si);
    Bytes value(ASN1_STRING_get0_data(sigValue), ASN1_STRING_get0_data(sigValue) + ASN1_STRING_length(sigValue));
    std::time_t genTime = 0;
    if (CheckTimestampToken(token, value, genTime)) {
      facts.timeStampToken = std::move(token);
      facts.timeStampTime = genTime;
      signingTime = genTime;
    } else if (flag != 0) {
      ClearOpensslErrors();
      return kCmsTimestampInvalid;
    }
  }
  X509Ptr signerCert = CertFromDer(facts.signerCertDer.data(), facts.signerCertDer.size());
  facts.certValidAtSigning = signerCert && CertValidAt(signerCert.get(), signingTime);
  ClearOpensslErrors();
  if (result != nullptr) *result = NewVerifyResult(std::move(facts));
  return kCmsValid;
}
