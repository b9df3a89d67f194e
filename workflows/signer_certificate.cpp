/*
 * Reads certificate text for seals. CertificateDer accepts PEM or bare Base64 and yields DER
 * bytes. CanonicalCertificateText re-encodes those bytes as one Base64 line for the key library's
 * parser, which CertificateSignatureOid uses. ReadSignerCertificate parses Base64 DER with OpenSSL
 * into SignerFacts. Each anonymous helper gives an empty text or zero when OpenSSL fails, so one
 * unreadable field leaves the other facts filled.
 */
#include "workflows/signer_certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/os/hex.h"
#include "platform/softkey/cert_parser.h"
#include "support/helpers.h"

namespace workflows {
namespace {

// Deleters for unique_ptr, so each OpenSSL object made below is freed on every return path, the
// early ones included.
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};

std::u16string Wide(const std::string& utf8) { return platform::Utf8ToUtf16Lossy(utf8); }

// "CN=...,O=..." in the certificate's own order (as "/CN=.../O=..." was written when it was
// made), with RFC 2253's escapes and its UTF-8 kept as it is.
std::u16string NameText(const X509_NAME* name) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || name == nullptr) return {};
  // XN_FLAG_RFC2253 includes both the reversing flag and the escaping of bytes above 0x7F;
  // clearing both keeps the certificate's order and leaves multibyte UTF-8 readable for Wide.
  const unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB & ~XN_FLAG_DN_REV;
  if (X509_NAME_print_ex(bio.get(), name, 0, flags) < 0) return {};
  char* data = nullptr;
  // The memory BIO is not NUL-terminated, so the length from BIO_get_mem_data bounds the copy; an
  // empty name gives an empty text.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? Wide(std::string(data, static_cast<std::size_t>(size))) : std::u16string();
}

std::u16string CommonName(const X509_NAME* name) {
  // Only the first common name entry is taken (the search starts after -1). None gives an empty
  // text, which ReadSignerCertificate replaces with the subject.
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at < 0) return {};
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
  if (length < 0) return {};
  std::u16string text = Wide(std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length)));
  OPENSSL_free(utf8);
  return text;
}

std::u16string SerialText(const X509* cert) {
  std::unique_ptr<BIGNUM, BnFree> bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
  if (!bn) return {};
  char* hex = BN_bn2hex(bn.get());
  std::u16string text = hex != nullptr ? Wide(hex) : std::u16string();
  OPENSSL_free(hex);
  return text;
}

std::int64_t Seconds(const ASN1_TIME* time) {
  std::tm tm{};
  // Zero marks an absent or unparsable time, the same value SignerFacts holds by default; timegm
  // reads the broken-down time as UTC, not local time.
  if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1) return 0;
  return static_cast<std::int64_t>(timegm(&tm));
}

std::string Sha256Fingerprint(const X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &size) != 1) return {};
  // Only the digest's actual length is formatted: 32 bytes of SHA-256 give 32 upper-case pairs
  // joined by colons.
  return platform::HexText(std::span(digest, size), platform::HexCase::kUpper, ':');
}

// "RSA 2048", "EC prime256v1", "SM2": the kind and size of the certificate's public key.
std::string KeyAlgorithm(const X509* cert) {
  const EVP_PKEY* key = X509_get0_pubkey(cert);
  if (key == nullptr) return {};
  // RSA is tested first and reported by its key size. A key with a group name is an elliptic curve
  // key, where an SM2 key type or curve name wins over "EC <curve>". Anything else falls back to
  // OpenSSL's type name, or to empty.
  if (EVP_PKEY_is_a(key, "RSA")) return "RSA " + std::to_string(EVP_PKEY_get_bits(key));
  char group[64] = {};
  std::size_t length = 0;
  if (EVP_PKEY_get_group_name(key, group, sizeof group, &length) == 1) {
    const std::string curve(group, length);
    if (EVP_PKEY_is_a(key, "SM2") || curve == "SM2") return "SM2";
    return "EC " + curve;
  }
  const char* type = EVP_PKEY_get0_type_name(key);
  return type != nullptr ? type : "";
}

}  // namespace

std::vector<std::uint8_t> CertificateDer(const std::u16string& text) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
  const std::string narrow = platform::Utf16ToUtf8Lossy(text);
  std::string_view body = narrow;
  // Without a BEGIN marker the whole text is taken as Base64; with one, a missing END marker makes
  // the text unusable.
  if (const std::size_t begin = body.find(kBegin); begin != std::string_view::npos) {
    body.remove_prefix(begin + kBegin.size());
    const std::size_t end = body.find(kEnd);
    if (end == std::string_view::npos) return {};
    body = body.substr(0, end);
  }
  std::string base64;
  // Line breaks, spaces and tabs are dropped so that wrapped PEM and single-line Base64 decode
  // alike.
  for (const char c : body)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') base64 += c;
  std::vector<std::uint8_t> der;
  if (base64Decode(base64, der) <= 0) der.clear();
  return der;
}

std::u16string CanonicalCertificateText(const std::u16string& text) {
  const std::vector<std::uint8_t> der = CertificateDer(text);
  if (der.empty()) return {};
  const std::string base64 = base64Encode(der.data(), der.size());
  return std::u16string(base64.begin(), base64.end());
}

std::u16string CertificateSignatureOid(const std::u16string& text) {
  const std::u16string canonical = CanonicalCertificateText(text);
  if (canonical.empty()) return {};
  // Canonical text comes first, since the parser reads one-line Base64; the parser is released
  // only after its OID has been copied out.
  CVEMO_CertParser* parser = DecodeCert(canonical.c_str());
  if (parser == nullptr) return {};
  std::u16string oid = parser->GetSignatureAlgorithmOid();
  ReleaseCertParser(parser);
  return oid;
}

SignerFacts ReadSignerCertificate(const std::u16string& base64Der) {
  SignerFacts facts;
  std::vector<std::uint8_t> der;
  // Unlike CertificateDer, this decodes the text as given, with no PEM markers or whitespace
  // removed. Failure leaves known false and every other member at its default.
  if (base64Der.empty() || base64Decode(platform::Utf16ToUtf8Lossy(base64Der), der) <= 0) return facts;
  const unsigned char* at = der.data();
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
  // Trailing bytes after the certificate mean the text is something else.
  if (!cert || at != der.data() + der.size()) return facts;
  facts.known = true;
  facts.certificate = base64Der;
  facts.subject = NameText(X509_get_subject_name(cert.get()));
  facts.issuer = NameText(X509_get_issuer_name(cert.get()));
  facts.holder = CommonName(X509_get_subject_name(cert.get()));
  if (facts.holder.empty()) facts.holder = facts.subject;
  facts.serial = SerialText(cert.get());
  facts.fingerprint = Sha256Fingerprint(cert.get());
  facts.keyAlgorithm = KeyAlgorithm(cert.get());
  const int nid = X509_get_signature_nid(cert.get());
  // A signature algorithm OpenSSL knows gives its long name and its dotted OID (no_name = 1 forces
  // digits). An unknown one falls back to the raw OID from the signature's AlgorithmIdentifier for
  // both members.
  if (nid != NID_undef) {
    facts.algorithm = OBJ_nid2ln(nid);
    char oid[80];
    if (OBJ_obj2txt(oid, sizeof oid, OBJ_nid2obj(nid), 1) > 0) facts.algorithmOid = oid;
  } else {
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, cert.get());
    const ASN1_OBJECT* object = nullptr;
    if (algorithm != nullptr) X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    char oid[80];
    if (object != nullptr && OBJ_obj2txt(oid, sizeof oid, object, 1) > 0) facts.algorithm = facts.algorithmOid = oid;
  }
  // Names alone are not enough: a forger can copy an authority's name into a certificate of
  // its own. Self-signed means the certificate's own key made its signature.
  facts.selfSigned = X509_self_signed(cert.get(), 1) == 1;
  facts.validFrom = Seconds(X509_get0_notBefore(cert.get()));
  facts.validTo = Seconds(X509_get0_notAfter(cert.get()));
  return facts;
}

}  // namespace workflows
