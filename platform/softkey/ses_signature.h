// The SM2 electronic signature (SES_Signature) following GB/T 38540:
//
//   SES_Signature ::= SEQUENCE { toSign TBS_Sign, cert OCTET STRING (signer certificate),
//                                signatureAlgorithm OID (1.2.156.10197.1.501),
//                                signature BIT STRING, timeStamp [0] EXPLICIT BIT STRING OPTIONAL }
//   TBS_Sign      ::= SEQUENCE { version INTEGER (4), eseal SESeal, timeInfo GeneralizedTime,
//                                dataHash BIT STRING (SM3 of the data), propertyInfo IA5String }
//
// signature is the signer's SM2 signature (id "1234567812345678") over the DER of toSign; the
// time stamp, when present, is an RFC 3161 token over the signature value.
#pragma once

#include <ctime>
#include <string>

#include "platform/softkey/seseal.h"
#include "platform/softkey/timestamp.h"

namespace softkey {

struct SesSignature {
  int64_t version = 4;
  SESeal seal;
  std::time_t timeInfo = 0;
  Bytes dataHash;
  std::string propertyInfo;
  Bytes tbsDer;
  Bytes signerCert;
  std::string signatureAlgorithm;
  Bytes signature;
  Bytes timeStamp;  // token DER, empty when absent
};

// The TBS_Sign DER for these parts.
Bytes EncodeTbsSign(const Bytes& sealDer, std::time_t when, const Bytes& dataHash, const std::string& property);
// The complete signature from a signed TBS_Sign.
Bytes EncodeSesSignature(const Bytes& tbsDer, const Bytes& signerCert, const Bytes& signature, const Bytes& timeStamp);

// Signs data with an SM2 slot key: SM3 digest of the data, the slot's seal, the current time
// and the property text. With a server given, asks it for a token over the signature value;
// when that fails the signature is made without one and the result is kTimestampFailed.
// Returns kOk, kTimestampFailed, kSignFailed or kWrongAlgorithm.
int SignSes(EVP_PKEY* key, X509* cert, const Bytes& sealDer, const unsigned char* data, size_t size,
            const TimestampServer* server, Bytes& out);

// Structural parse; false on wrong tags, truncation, trailing bytes or a malformed seal. The
// time stamp is read in the explicit form written here and in the implicit form (tag 0x80)
// of signatures made by earlier releases.
bool ParseSesSignature(const unsigned char* data, size_t size, SesSignature& out);

}  // namespace softkey
