// The seal and signature verifiers the seal service calls: the electronic seal parser, the SM2
// electronic-signature verifier and the CMS signed-data verifier, with the result object both
// verifiers hand out.
//
// A verifier that returns 0 sets *result to a new IResultX; the caller releases it with
// Release(1). On any other return *result is null. All functions are safe on any input: bad
// bytes give an error code, never a crash.
#pragma once

#include <cstdint>
#include <string>

#include "platform/softkey/records.h"

class IResultX {
 public:
  // Slot 0: destroys the object (the argument is 1).
  virtual void Release(int flag) = 0;
  // Slot 1: 1 when the signer certificate was valid at the signing time (the time stamp's time
  // when there is one, else the time the signature claims), else 0.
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
// signature value is wrong.
int GetSMSignVerifyResult(const char* data, uint32_t length, const unsigned char* signature, uint32_t signatureLength,
                          IResultX** result);

// Checks a detached CMS SignedData signature over data (the vendor verifier's ordinal 3).
// 0 valid; 1 malformed; 2 signature or digest wrong; 3 a time-stamp token present but invalid.
// flag 0 accepts a signature whose time-stamp token is invalid as if it had none; any other
// flag rejects it with 3.
int ICryptoX_VerifySignedData(const char* data, uint32_t length, const unsigned char* signature,
                              uint32_t signatureLength, int flag, IResultX** result);
}
