// Result codes of the software key library. 0 is success everywhere; the seal service passes
// any other code on to its caller, except 1 (buffer too small), 8888 and the verifier codes,
// which it acts on.
#pragma once

namespace softkey {

enum KeyStatus : int {
  kOk = 0,
  kBufferTooSmall = 1,      // *size holds the size needed
  kTimestampFailed = 8888,  // signed, but the time-stamp server failed: no token in the signature
  kNoSuchSlot = 3001,       // index outside the slots of the key device, or no key device
  kSlotCorrupt = 3002,      // a slot file is missing or malformed
  kWrongPin = 3003,
  kSlotLocked = 3004,       // the retry counter is 0 (or unreadable)
  kNotLoggedIn = 3005,      // sign before a successful login on this slot
  kSignFailed = 3006,
  kIoError = 3007,          // the retry counter could not be written: the PIN was not checked
  kBadArgument = 3008,
  kWrongAlgorithm = 3009,   // SM2 operation on a non-SM2 slot, or the reverse
  kNoSealData = 3010,
  kServerFailed = 3011,
  kPinTooShort = 3012,      // a new PIN shorter than the slot's minimum
};

// Codes of GetSMSignVerifyResult.
enum Sm2VerifyCode : int {
  kSm2Valid = 0,
  kSm2Malformed = -1,
  kSm2SignerCertInvalid = -2,
  kSm2DigestMismatch = -3,
  kSm2SealInvalid = -4,
  kSm2SignatureWrong = -5,
};

// Codes of the signed-data verifier (ICryptoX_VerifySignedData).
enum CmsVerifyCode : int {
  kCmsValid = 0,
  kCmsMalformed = 1,
  kCmsSignatureWrong = 2,  // signature value or content digest does not match
  kCmsTimestampInvalid = 3,
  kCmsSignerCertInvalid = 4,  // the signer's certificate was not valid at the signing time
};

}  // namespace softkey
