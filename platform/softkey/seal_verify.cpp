// The electronic seal parser and the SM2 electronic-signature verifier (seal_verify.h).

#include "platform/softkey/seal_verify.h"

#include <openssl/bn.h>

#include <cstring>

#include "platform/softkey/cert_trust.h"
#include "platform/softkey/content_digests.h"
#include "platform/softkey/device.h"
#include "platform/softkey/ses_signature.h"
#include "platform/softkey/signer_facts.h"
#include "platform/softkey/sm2.h"
#include "platform/softkey/status.h"
#include "platform/softkey/text.h"
#include "platform/softkey/timestamp.h"
#include "platform/softkey/verify_result.h"

namespace softkey {

namespace {

// Upper bound of 16 MiB (16777216 bytes) on the seal or signature bytes that either entry point
// accepts; larger input is refused before any parsing.
constexpr uint32_t kMaxInputSize = 16 * 1024 * 1024;

// Renders a time in UTC as "YYYY/MM/DD hh:mm:ss" with a four-digit year and zero-padded fields;
// for example, 0 gives "1970/01/01 00:00:00".
std::string TimeText(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Reads a DER certificate's serial number as hexadecimal text from BN_bn2hex, and its subject
// common name. When the DER does not parse, both outputs stay as the caller passed them; a missing
// common name leaves holder empty because the buffer starts zeroed.
void CertFacts(const Bytes& der, std::string& serial, std::string& holder) {
  X509Ptr cert = CertFromDer(der.data(), der.size());
  if (!cert) return;
  BignumPtr bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr));
  if (bn) {
    char* hex = BN_bn2hex(bn.get());
    if (hex != nullptr) serial = hex;
    OPENSSL_free(hex);
  }
  char buf[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, buf, sizeof buf);
  holder = buf;
  // Clears the OpenSSL error queue so that failures from the lookups above do not surface in
  // later, unrelated OpenSSL calls on this thread.
  ClearOpensslErrors();
}


}  // namespace

}  // namespace softkey

extern "C" int SESealParse_SESealDataASN(const unsigned char* data, uint32_t length, tagStampInfoC* info) {
  using namespace softkey;
  // Any refusal here or in ParseSeal returns -1 before anything is written to info.
  if (info == nullptr || data == nullptr || length == 0 || length > kMaxInputSize) return -1;
  SESeal seal;
  if (!ParseSeal(data, length, seal)) return -1;
  const SealInfo& s = seal.info;
  CopyToField(info->name, sizeof info->name, Utf8ToAnsi(s.name));
  CopyToField(info->type, sizeof info->type, Utf8ToAnsi(s.typeName));
  CopyToField(info->code, sizeof info->code, Utf8ToAnsi(s.code));
  CopyToField(info->pictureType, sizeof info->pictureType, Utf8ToAnsi(s.pictureType));
  // Widths and heights above the 32-bit range become 0 rather than being truncated; ParsePicture
  // already refuses negative values.
  info->widthMm = static_cast<uint32_t>(s.widthMm > UINT32_MAX ? 0 : s.widthMm);
  info->heightMm = static_cast<uint32_t>(s.heightMm > UINT32_MAX ? 0 : s.heightMm);
  info->sealKind = static_cast<uint32_t>(s.kind);
  info->version = static_cast<uint32_t>(s.version);
  CopyToField(info->vendorId, sizeof info->vendorId, Utf8ToAnsi(s.vendorId));
  CopyToField(info->createDate, sizeof info->createDate, TimeText(s.createDate));
  CopyToField(info->validStart, sizeof info->validStart, TimeText(s.validStart));
  CopyToField(info->validEnd, sizeof info->validEnd, TimeText(s.validEnd));
  std::string makerSerial, makerName, signerSerial, signerName;
  CertFacts(seal.makerCert, makerSerial, makerName);
  // The signer facts come from the first certificate the seal lists, if any; the serials are hex
  // digits and are copied without code-page conversion.
  if (!s.certs.empty()) CertFacts(s.certs.front(), signerSerial, signerName);
  CopyToField(info->makerSerial, sizeof info->makerSerial, makerSerial);
  CopyToField(info->makerName, sizeof info->makerName, Utf8ToAnsi(makerName));
  CopyToField(info->headerId, sizeof info->headerId, s.headerId);
  CopyToField(info->signerSerial, sizeof info->signerSerial, signerSerial);
  CopyToField(info->extra1, sizeof info->extra1, "");
  CopyToField(info->extra2, sizeof info->extra2, "");
  CopyToField(info->platformCode, sizeof info->platformCode, Utf8ToAnsi(s.platformCode));
  // pictureCapacity is both input and output: the caller's capacity is read before the field is
  // overwritten with the picture's size. For example, a capacity of 100 with a 250-byte picture
  // leaves 250 in the field, copies nothing and returns 1.
  uint32_t capacity = info->pictureCapacity;
  uint32_t needed = static_cast<uint32_t>(s.picture.size());
  info->pictureCapacity = needed;
  if (info->picture == nullptr) return 0;  // texts only
  if (capacity < needed) return 1;
  if (needed > 0) std::memcpy(info->picture, s.picture.data(), needed);
  return 0;
}

extern "C" int GetSMSignVerifyResult(const char* data, uint32_t length, const unsigned char* signature,
                                     uint32_t signatureLength, IResultX** result) {
  using namespace softkey;
  // Cleared first so that every malformed-input return leaves *result null.
  if (result != nullptr) *result = nullptr;
  if (signature == nullptr || signatureLength == 0 || signatureLength > kMaxInputSize ||
      (data == nullptr && length > 0)) {
    return kSm2Malformed;
  }
  SesSignature sig;
  if (!ParseSesSignature(signature, signatureLength, sig) || sig.signatureAlgorithm != kSm2WithSm3Oid) {
    return kSm2Malformed;
  }
  X509Ptr signer = CertFromDer(sig.signerCert.data(), sig.signerCert.size());
  if (!signer) return kSm2Malformed;

  VerifyFacts facts;
  facts.signerCertDer = sig.signerCert;
  facts.algorithmOid = sig.signatureAlgorithm;
  facts.sealPresent = true;
  facts.sealName = sig.seal.info.name;
  facts.sealType = sig.seal.info.typeName;
  facts.sealValidFrom = sig.seal.info.validStart;
  facts.sealValidTo = sig.seal.info.validEnd;
  // The signing time is a trusted time stamp's when there is one, else the time signed in.
  const StampCheck stamp = CheckStamp(sig.timeStamp, sig.signature);
  if (stamp.valid) {
    facts.timeStampToken = sig.timeStamp;
    facts.timeStampTime = stamp.time;
  }
  SetSigningTime(facts, stamp, sig.timeInfo);
  // The same signing time serves the seal's validity window and the maker's trust check below.
  const std::time_t when = facts.signedTime;
  // maker is null when the seal's maker certificate does not parse.
  X509Ptr maker = CertFromDer(sig.seal.makerCert.data(), sig.seal.makerCert.size());
  JudgeSigner(facts, signer.get(), {maker.get()});

  // The branches run in order and the first failure sets the code, so a signature with both a
  // wrong digest and an out-of-date seal reports only the digest.
  int code = kSm2Valid;
  std::string sealProblem;
  // The signature value first: nothing else in the structure can be trusted without it.
  if (!Sm2Verify(X509_get0_pubkey(signer.get()), sig.tbsDer, sig.signature)) {
    code = kSm2SignatureWrong;
  } else if (Bytes digest = KeptSm3(data, length); digest.empty() || digest != sig.dataHash) {
    // Kept for the content: a drawing's seals are all checked over the same content text.
    code = kSm2DigestMismatch;
  } else if (!SealListsCert(sig.seal, sig.signerCert)) {
    code = kSm2SealInvalid;
    sealProblem = "签章人证书不在电子印章的证书列表中";
  } else if (!SealIsValid(sig.seal, when)) {
    code = kSm2SealInvalid;
    // A time outside the seal's window names the validity problem; otherwise SealIsValid failed on
    // the algorithm, the maker certificate or the maker signature, and all of these are reported
    // with the maker-signature text.
    sealProblem = when < sig.seal.info.validStart || when > sig.seal.info.validEnd ? "签章时间不在电子印章的有效期内"
                                                                                   : "电子印章的制章者签名不正确";
  } else if (!facts.certValidAtSigning) {
    code = kSm2SignerCertInvalid;
  }
  // A seal failure overrides whatever JudgeSigner concluded about trust and makes the reason
  // seal-invalid.
  if (!sealProblem.empty()) {
    facts.signerTrusted = false;
    facts.trustReason = kTrustSealInvalid;
    facts.trustText = "电子印章无效：" + sealProblem;
  } else if (code == kSm2Valid && facts.signerTrusted) {
    // The seal is only as good as its maker: the maker's certificate must chain too.
    TrustVerdict makerVerdict =
        CheckCertificateTrust(maker.get(), {signer.get()}, when, TrustPurpose::kSigning, "制章者证书");
    if (!makerVerdict.trusted) {
      facts.signerTrusted = false;
      facts.trustReason = kTrustSealInvalid;
      facts.trustText = "电子印章的制章者不可信：" + makerVerdict.text;
    }
  }
  // Reached for every parsed signature, valid or refused, so the caller can still read the claimed
  // signer; the caller owns the object.
  if (result != nullptr) *result = NewVerifyResult(std::move(facts));
  ClearOpensslErrors();
  return code;
}
