/*
 * Fills a KeySlotDescription for one key slot by reading that slot through an IKeyOperator. The
 * certificate fields come from the slot's Base64 certificate. The seal fields come from the slot's
 * electronic seal data or, when there is none, from its seal picture record. DescribeKeySlot
 * resets the result and then runs DescribeCertificate and DescribeSeal in that order. Neither
 * helper returns a status, so a problem shows only as certificateReadable left false or sealKind
 * set to "damaged". OpenSSL supplies the algorithm names and the certificate parser supplies the
 * texts.
 */
#include "platform/softkey/slot_description.h"

#include <openssl/ec.h>
#include <openssl/objects.h>

#include <vector>

#include <memory>

#include "platform/os/codepage.h"
#include "platform/softkey/cert_parser.h"
#include "platform/softkey/key_operator.h"
#include "platform/softkey/ossl.h"
#include "platform/softkey/records.h"
#include "platform/softkey/seseal.h"
#include "platform/softkey/status.h"
#include "platform/softkey/text.h"

namespace softkey {
using AsnObjectPtr = std::unique_ptr<ASN1_OBJECT, OsslDeleter<ASN1_OBJECT_free>>;
}

namespace {

using softkey::Bytes;

// Prefers OpenSSL's long name and falls back to the short name. When OpenSSL knows neither, the
// result is an empty string.
std::string ObjectName(int nid) {
  const char* name = OBJ_nid2ln(nid);
  if (name == nullptr) name = OBJ_nid2sn(nid);
  return name != nullptr ? name : "";
}

// The public key's algorithm as people name it.
std::string KeyAlgorithm(X509* cert) {
  // The get0 call borrows the certificate's own key, so nothing is freed here.
  EVP_PKEY* key = X509_get0_pubkey(cert);
  if (key == nullptr) return "unknown";
  if (EVP_PKEY_is_a(key, "RSA")) return "RSA " + std::to_string(EVP_PKEY_get_bits(key));
  if (EVP_PKEY_is_a(key, "SM2")) return "SM2";
  if (EVP_PKEY_is_a(key, "EC")) {
    char curve[80] = {};
    size_t length = 0;
    // The group name is read into a fixed 80-byte buffer. If that query fails, the curve is left
    // unnamed.
    if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &length) != 1) return "ECDSA";
    const int nid = OBJ_sn2nid(curve);
    if (nid == NID_sm2) return "SM2";
    if (nid == NID_X9_62_prime256v1) return "ECDSA P-256";
    if (nid == NID_secp384r1) return "ECDSA P-384";
    if (nid == NID_secp521r1) return "ECDSA P-521";
    // Any other curve is shown by its OpenSSL short name; for example, a group "brainpoolP256r1"
    // gives "ECDSA brainpoolP256r1".
    return std::string("ECDSA ") + curve;
  }
  const char* name = EVP_PKEY_get0_type_name(key);
  return name != nullptr ? name : "unknown";
}

void DescribeCertificate(IKeyOperator& key, int index, KeySlotDescription& out) {
  const std::u16string base64 = key.GetCert(index);
  // The same Base64 text feeds two decoders. OpenSSL gets the DER bytes for the key algorithm, and
  // the parser gets the UTF-16 text itself.
  auto der = softkey::Base64Decode(platform::Utf16ToUtf8Lossy(base64));
  if (!der) return;
  softkey::X509Ptr cert = softkey::CertFromDer(der->data(), der->size());
  std::unique_ptr<CVEMO_CertParser, void (*)(CVEMO_CertParser*)> parser(DecodeCert(base64.c_str()), ReleaseCertParser);
  // Both decoders must succeed. Otherwise out keeps its defaults and certificateReadable stays
  // false.
  if (!cert || !parser) return;
  // The texts come from the certificate parser, so they read exactly as the seal service reads them.
  out.certificateReadable = true;
  out.holder = platform::Utf16ToUtf8Lossy(parser->GetHolderName());
  out.subject = platform::Utf16ToUtf8Lossy(parser->GetSubject());
  out.issuer = platform::Utf16ToUtf8Lossy(parser->GetIssuer());
  out.serial = platform::Utf16ToUtf8Lossy(parser->GetSerialNumber());
  out.signatureOid = platform::Utf16ToUtf8Lossy(parser->GetSignatureAlgorithmOid());
  out.validFrom = parser->GetValidFrom();
  out.validTo = parser->GetValidTo();
  out.keyAlgorithm = KeyAlgorithm(cert.get());
  // With the second argument set to 1, OpenSSL accepts only the dotted numeric form. An OID with
  // no known name leaves signatureName empty.
  softkey::AsnObjectPtr oid(OBJ_txt2obj(out.signatureOid.c_str(), 1));
  if (oid && OBJ_obj2nid(oid.get()) != NID_undef) out.signatureName = ObjectName(OBJ_obj2nid(oid.get()));
  // Name and OID lookups can leave entries on OpenSSL's error queue. They are dropped here so that
  // later calls do not see them.
  softkey::ClearOpensslErrors();
}

void DescribeSeal(IKeyOperator& key, int index, KeySlotDescription& out) {
  uint32_t size = 0;
  // A null buffer asks only for the size of the seal data.
  const int dataStatus = key.GetSealData(index, nullptr, &size);
  if (dataStatus == softkey::kOk && size > 0) {
    Bytes der(size);
    softkey::SESeal seal;
    if (key.GetSealData(index, der.data(), &size) == softkey::kOk && softkey::ParseSeal(der.data(), size, seal)) {
      out.sealKind = "electronic";
      out.sealName = seal.info.name;
      out.sealType = seal.info.typeName;
      out.sealCode = seal.info.code;
      return;
    }
    // Seal data that reports a size but cannot be fetched or parsed counts as damage, not as
    // absence.
    out.sealKind = "damaged";
    return;
  }
  if (dataStatus == softkey::kSlotCorrupt) {
    out.sealKind = "damaged";
    return;
  }
  // Any other status, such as no seal data, falls through to the picture record.
  SealPictureRecord record{};
  const int pictureStatus = key.GetSealPicture(index, &record);
  if (pictureStatus < 0) {
    out.sealKind = "damaged";
    return;
  }
  const std::string name = softkey::FieldText(record.sealName, sizeof record.sealName);
  // An empty seal name means there is no seal here, so sealKind stays "none".
  if (name.empty()) return;
  out.sealKind = "picture";
  // The record's fields are fixed-size ANSI text; FieldText takes each one with its size before
  // the conversion to UTF-8.
  out.sealName = softkey::AnsiToUtf8(name);
  out.sealType = softkey::AnsiToUtf8(softkey::FieldText(record.sealTypeName, sizeof record.sealTypeName));
  out.sealCode = softkey::AnsiToUtf8(softkey::FieldText(record.sealCode, sizeof record.sealCode));
}

}  // namespace

extern "C" int DescribeKeySlot(IKeyOperator* key, int index, KeySlotDescription* out) {
  // The slot count comes from GetCertCount(0). A null pointer or an index outside 0..count-1
  // returns kNoSuchSlot and leaves *out untouched.
  if (key == nullptr || out == nullptr || index < 0 || index >= key->GetCertCount(0)) return softkey::kNoSuchSlot;
  *out = KeySlotDescription{};
  DescribeCertificate(*key, index, *out);
  DescribeSeal(*key, index, *out);
  // Once the index is valid, the result is kOk even when the certificate or the seal could not be
  // read.
  return softkey::kOk;
}
