// The seal and signature verifiers the seal service calls: the electronic seal parser, the SM2
// electronic-signature verifier and the CMS signed-data verifier, with the result object both
// verifiers hand out.
//
// A verifier sets *result to a new IResultX whenever the signature could be parsed and names
// its signer: when it returns 0, and also when it refuses such a signature (wrong value, other
// content, a signer or seal not valid at the signing time), so that the caller can still say
// who it claims to be; what the object states is then not proven. The caller releases it with
// Release(1). On a malformed signature *result is null. All functions are safe on any input:
// bad bytes give an error code, never a crash.
//
// Both verifiers also judge the signer's certificate against the trust anchors (SetTrustAnchors
// and $SEALCAD_TRUST, docs/key-device.md) at the signing time: slots 8 to 19.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/softkey/records.h"

class IResultX {
 public:
  // Slot 0: destroys the object (the argument is 1).
  virtual void Release(int flag) = 0;
  // Slot 1: 1 when the signer certificate was valid at the signing time (GetSignedTime), else 0.
  virtual int GetDetail() = 0;
  // Slot 2: the signature algorithm OID of the signature (narrow dotted text).
  virtual std::string GetAlgorithmOid() = 0;
  // Slot 3: makes the values below ready; the argument is 0. Returns 0.
  virtual int Prepare(int flag) = 0;
  // Slot 4: the signer certificate, Base64 DER.
  virtual std::u16string GetSignerCertificate() = 0;
  // Slot 5: whether the signature carries a valid time-stamp token.
  virtual bool HasTimeStamp() = 0;
  // Slot 6: the time stamp's time, seconds since 1970 (UTC); 0 without one.
  virtual int64_t GetTimeStampTime() = 0;
  // Slot 7: the time-stamp token, Base64 DER; empty without one.
  virtual std::u16string GetTimeStampText() = 0;

  // Slots 8 to 19 (added later; the slots above keep their places).
  // Slot 8: 1 when the signer's certificate chains to a trust anchor, was valid at the signing
  // time and allows signing (for SM2 signatures also: the seal's maker is trusted), else 0.
  virtual int IsSignerTrusted() = 0;
  // Slot 9: empty when trusted, else a stable code: "no-anchors", "unknown-issuer",
  // "self-signed", "expired", "not-yet-valid", "wrong-key-usage", "chain-invalid",
  // "seal-invalid", "no-signing-time". "expired" and "not-yet-valid" (the signer's own
  // certificate at the signing time) win over the others, except that a seal the SM2 verifier
  // refuses (-4) gives "seal-invalid". docs/key-device.md explains each.
  virtual std::string GetTrustReason() = 0;
  // Slot 10: a readable detail of the reason (Chinese); empty when trusted.
  virtual std::u16string GetTrustText() = 0;
  // Slot 11: Base64 DER certificates, the signer's first, then the issuers found up to the
  // anchor (only the signer's when no chain was found).
  virtual std::vector<std::u16string> GetSignerChain() = 0;
  // Slot 12: the signing time the checks used, seconds since 1970 (UTC); 0 when none.
  virtual int64_t GetSignedTime() = 0;
  // Slot 13: where that time comes from: 0 none, 1 signed by the signer (the CMS signingTime
  // attribute, the SM2 signature's timeInfo), 2 a time stamp whose authority chains to a
  // trust anchor. A time stamp by an authority that is not trusted proves no more than the
  // signer's own word, so the signer's signed time is used instead.
  virtual int GetTimeSource() = 0;
  // Slot 14: the trusted time-stamp authority's name (its certificate's holder) when
  // GetTimeSource() is 2, else empty.
  virtual std::u16string GetTimeStampAuthority() = 0;
  // Slots 15 to 19: the electronic seal an SM2 signature binds (HasSeal 0 for CMS signatures):
  // its name, its type name, and its validity in seconds since 1970 (UTC).
  virtual int HasSeal() = 0;
  virtual std::u16string GetSealName() = 0;
  virtual std::u16string GetSealType() = 0;
  virtual int64_t GetSealValidFrom() = 0;
  virtual int64_t GetSealValidTo() = 0;

 protected:
  virtual ~IResultX() = default;
};

extern "C" {
// Parses an electronic seal (DER) into `info`. Returns 0, 1 when the picture did not fit in
// info->picture (info->pictureCapacity then holds its size; the texts are filled), or a
// negative value when the bytes are not a well-formed seal. Texts are converted to the ANSI
// code page; the picture is copied only when info->picture is set and large enough.
int SESealParse_SESealDataASN(const unsigned char* data, uint32_t length, tagStampInfoC* info);

// Checks an SM2 electronic signature over data. 0 valid; -1 malformed; -2 signer certificate
// not valid at the signing time; -3 the data's digest differs; -4 the seal is invalid (bad
// maker signature, out of its validity, or the signer not among its certificates); -5 the
// signature value is wrong. A seal whose maker does not chain to the trust anchors is not
// refused here: the signer is then not trusted, with the reason "seal-invalid".
int GetSMSignVerifyResult(const char* data, uint32_t length, const unsigned char* signature, uint32_t signatureLength,
                          IResultX** result);

// Checks a detached CMS SignedData signature over data (the vendor verifier's ordinal 3).
// 0 valid; 1 malformed; 2 signature or digest wrong; 3 a time-stamp token present but invalid;
// 4 the signer's certificate was not valid at the signing time (expired or not yet valid; a
// signature that states no signing time is not refused for this, its signer is then not
// trusted, "no-signing-time"). flag 0 accepts a signature whose time-stamp token is invalid
// as if it had none; any other flag rejects it with 3.
int ICryptoX_VerifySignedData(const char* data, uint32_t length, const unsigned char* signature,
                              uint32_t signatureLength, int flag, IResultX** result);
}
