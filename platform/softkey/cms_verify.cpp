// The CMS signed-data verifier (ICryptoX_VerifySignedData, declared in seal_verify.h) and its
// two checks (cms_checks.h).

#include <openssl/objects.h>

#include "platform/softkey/cms_certificates.h"
#include "platform/softkey/cms_checks.h"
#include "platform/softkey/content_digests.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/seal_verify.h"
#include "platform/softkey/signer_facts.h"
#include "platform/softkey/status.h"
#include "platform/softkey/verify_result.h"

namespace softkey {

namespace {

constexpr uint32_t kMaxSignatureSize = 4 * 1024 * 1024;

using X509StackPtr = std::unique_ptr<STACK_OF(X509), OsslDeleter<[](STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); }>>;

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

// When the signature says it was made (its signed signingTime attribute); 0 when it does not.
std::time_t SigningTimeOf(CMS_SignerInfo* si) {
  int pos = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
  if (pos < 0) return 0;
  ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, pos), 0);
  if (value == nullptr || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) return 0;
  struct tm tm {};
  if (ASN1_TIME_to_tm(reinterpret_cast<const ASN1_TIME*>(value->value.asn1_string), &tm) != 1) return 0;
  return timegm(&tm);
}

Bytes SignatureValueOf(CMS_SignerInfo* si) {
  ASN1_OCTET_STRING* v = CMS_SignerInfo_get0_signature(si);
  if (v == nullptr) return {};
  return Bytes(ASN1_STRING_get0_data(v), ASN1_STRING_get0_data(v) + ASN1_STRING_length(v));
}

// CMS_verify digests the content once for every algorithm of the signed data's digest list and
// fails when one of them is unknown; it then checks each signer with the list's digest that
// matches the signer's digest algorithm (or, for signers that name a signature algorithm there,
// whose key type it is), and fails when none does. True when the same holds for `si`.
bool DigestListCovers(CMS_ContentInfo* cms, CMS_SignerInfo* si) {
  X509_ALGOR* digestAlgorithm = nullptr;
  CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &digestAlgorithm, nullptr);
  const ASN1_OBJECT* oid = nullptr;
  if (digestAlgorithm != nullptr) X509_ALGOR_get0(&oid, nullptr, nullptr, digestAlgorithm);
  const int nid = oid != nullptr ? OBJ_obj2nid(oid) : NID_undef;
  // Detached content: the chain ends in a sink, and nothing is read through it here.
  BioPtr chain(CMS_dataInit(cms, nullptr));
  if (!chain) return false;
  for (BIO* b = BIO_find_type(chain.get(), BIO_TYPE_MD); b != nullptr; b = BIO_find_type(BIO_next(b), BIO_TYPE_MD)) {
    EVP_MD_CTX* ctx = nullptr;
    if (BIO_get_md_ctx(b, &ctx) != 1 || ctx == nullptr) continue;
    const EVP_MD* md = EVP_MD_CTX_get0_md(ctx);
    if (EVP_MD_CTX_get_type(ctx) == nid || (md != nullptr && EVP_MD_get_pkey_type(md) == nid)) return true;
    if (BIO_next(b) == nullptr) break;
  }
  return false;
}

// The signature checked as CMS_verify checks it with the flags of VerifiedByOpenssl, but over
// the content digest kept for the content (platform/softkey/content_digests.h), so that a
// drawing's seals, all signed over the same content text, do not each hash it again: the
// digest list, the signer's certificate found among the signature's certificates, the
// signature over the signed attributes, and the content's digest against the signed one (or,
// without signed attributes, the signature over the digest). False when any step fails or
// cannot run; the caller then lets CMS_verify decide, so this path only ever answers "valid"
// for what CMS_verify also accepts (cms_checks.h).
bool VerifiedOverKeptDigest(CMS_ContentInfo* cms, CMS_SignerInfo* si, const char* data, uint32_t length,
                            STACK_OF(X509)* certs = nullptr) {
  if (si == nullptr || !DigestListCovers(cms, si) || CMS_set1_signers_certs(cms, certs, 0) != 1) return false;
  if (CMS_signed_get_attr_count(si) >= 0 && CMS_SignerInfo_verify(si) != 1) return false;
  return VerifyContentDigest(si, data, length) == 1;
}

// A signature parsed for checking, with the certificates it carries.
struct ParsedSignature {
  CmsPtr cms;
  std::vector<X509Ptr> certificates;
  X509StackPtr certStack;  // the same certificates, for the route without them; null otherwise

  CMS_SignerInfo* signer() const {
    STACK_OF(CMS_SignerInfo)* signers = cms ? CMS_get0_SignerInfos(cms.get()) : nullptr;
    return signers != nullptr && sk_CMS_SignerInfo_num(signers) == 1 ? sk_CMS_SignerInfo_value(signers, 0) : nullptr;
  }
};

bool IsSignedData(CMS_ContentInfo* cms) { return OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed; }

// Parses the signature without its certificates, which come from the certificate cache.
// False when that cannot be done; the caller then parses the signature whole.
bool ParseWithoutCertificates(const unsigned char* signature, size_t size, ParsedSignature& out) {
  out = {};
  SignatureWithoutCertificates split;
  if (!SplitOffCertificates(signature, size, split)) return false;
  out.certStack.reset(sk_X509_new_null());
  if (!out.certStack) return false;
  for (X509Ptr& cert : split.certificates) {
    if (sk_X509_push(out.certStack.get(), cert.get()) <= 0) return false;
    X509_up_ref(cert.get());
    out.certificates.push_back(std::move(cert));
  }
  const unsigned char* p = split.der.data();
  out.cms.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(split.der.size())));
  return out.cms && p == split.der.data() + split.der.size() && IsSignedData(out.cms.get()) && out.signer() != nullptr;
}

// Parses the whole signature (exactly these bytes, nothing after them).
bool ParseWhole(const unsigned char* signature, size_t size, ParsedSignature& out) {
  out = {};
  const unsigned char* p = signature;
  out.cms.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(size)));
  if (!out.cms || p != signature + size || !IsSignedData(out.cms.get())) return false;
  // Through the DER form and the certificate cache, which sets what SM2 certificates need.
  X509StackPtr certs(CMS_get1_certs(out.cms.get()));
  for (int i = 0; i < sk_X509_num(certs.get()); ++i) {
    Bytes der = CertToDer(sk_X509_value(certs.get(), i));
    if (X509Ptr cert = CertFromDer(der.data(), der.size())) out.certificates.push_back(std::move(cert));
  }
  return true;
}

// The math of the signature, checked by CMS_verify; trust in the signer's certificate is
// judged apart (signer_facts.h).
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

// The certificate among the signature's that the signer names, or null.
X509* SignerCertificate(const ParsedSignature& parsed, CMS_SignerInfo* si) {
  for (const X509Ptr& cert : parsed.certificates) {
    if (CMS_SignerInfo_cert_cmp(si, cert.get()) == 0) return cert.get();
  }
  return nullptr;
}

std::string SignatureAlgorithmOf(CMS_SignerInfo* si) {
  X509_ALGOR* sigAlg = nullptr;
  CMS_SignerInfo_get0_algs(si, nullptr, nullptr, nullptr, &sigAlg);
  if (sigAlg == nullptr) return {};
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, sigAlg);
  char buf[128];
  int n = obj != nullptr ? OBJ_obj2txt(buf, sizeof buf, obj, 1) : 0;
  return n > 0 && n < static_cast<int>(sizeof buf) ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

bool QuickCmsCheck(const unsigned char* signature, size_t size, const char* data, uint32_t length, QuickRoute route) {
  ParsedSignature parsed;
  bool ok = route == QuickRoute::kWithoutCertificates
                ? ParseWithoutCertificates(signature, size, parsed) &&
                      VerifiedOverKeptDigest(parsed.cms.get(), parsed.signer(), data, length, parsed.certStack.get())
                : ParseWhole(signature, size, parsed) &&
                      VerifiedOverKeptDigest(parsed.cms.get(), parsed.signer(), data, length);
  ClearOpensslErrors();
  return ok;
}

bool OpensslCmsCheck(const unsigned char* signature, size_t size, const char* data, uint32_t length) {
  ParsedSignature parsed;
  bool ok = ParseWhole(signature, size, parsed) && VerifiedByOpenssl(parsed.cms.get(), data, length);
  ClearOpensslErrors();
  return ok;
}

}  // namespace softkey

extern "C" int ICryptoX_VerifySignedData(const char* data, uint32_t length, const unsigned char* signature,
                                         uint32_t signatureLength, int flag, IResultX** result) {
  using namespace softkey;
  if (result != nullptr) *result = nullptr;
  if (signature == nullptr || signatureLength == 0 || signatureLength > kMaxSignatureSize ||
      (data == nullptr && length > 0) || length > static_cast<uint32_t>(INT32_MAX)) {
    return kCmsMalformed;
  }
  // The quick check first; when it does not accept, the signature is parsed whole and checked
  // over the kept digest again, and then CMS_verify decides on a fresh parse.
  ParsedSignature parsed;
  bool ok = ParseWithoutCertificates(signature, signatureLength, parsed) &&
            VerifiedOverKeptDigest(parsed.cms.get(), parsed.signer(), data, length, parsed.certStack.get());
  if (!ok) {
    ClearOpensslErrors();
    if (!ParseWhole(signature, signatureLength, parsed) || parsed.signer() == nullptr) {
      ClearOpensslErrors();
      return kCmsMalformed;
    }
    ok = VerifiedOverKeptDigest(parsed.cms.get(), parsed.signer(), data, length);
    if (!ok) {
      ClearOpensslErrors();
      ParsedSignature fresh;
      if (ParseWhole(signature, signatureLength, fresh) && fresh.signer() != nullptr) {
        ok = VerifiedByOpenssl(fresh.cms.get(), data, length);
        parsed = std::move(fresh);
      }
    }
  }
  ClearOpensslErrors();
  CMS_SignerInfo* si = parsed.signer();
  X509* signer = si != nullptr ? SignerCertificate(parsed, si) : nullptr;
  if (signer == nullptr) return ok ? kCmsMalformed : kCmsSignatureWrong;

  VerifyFacts facts;
  facts.signerCertDer = CertToDer(signer);
  facts.algorithmOid = SignatureAlgorithmOf(si);
  if (facts.signerCertDer.empty()) return kCmsMalformed;
  // The signing time is a trusted time stamp's when there is one, else the signed signingTime.
  const StampCheck stamp = CheckStamp(TokenOf(si), SignatureValueOf(si));
  if (stamp.valid) {
    facts.timeStampToken = TokenOf(si);
    facts.timeStampTime = stamp.time;
  }
  SetSigningTime(facts, stamp, SigningTimeOf(si));
  std::vector<X509*> carried;
  for (const X509Ptr& c : parsed.certificates) carried.push_back(c.get());
  JudgeSigner(facts, signer, carried);
  ClearOpensslErrors();

  int code = kCmsValid;
  if (!ok) {
    code = kCmsSignatureWrong;
  } else if (stamp.present && !stamp.valid && flag != 0) {
    code = kCmsTimestampInvalid;
  } else if (facts.signedTime != 0 && !facts.certValidAtSigning) {
    code = kCmsSignerCertInvalid;
  }
  if (result != nullptr) *result = NewVerifyResult(std::move(facts));
  return code;
}
