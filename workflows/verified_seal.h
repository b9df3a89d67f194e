// What one verification learned about a seal, kept beside its record in VerifiedSeals.
//
// The record is the stored seal record as read (current layout, 73736 bytes) with the
// validity flag written at byte 73728 (1 valid, 0 invalid), the form the verification dialog
// reads. The facts are what the record alone cannot tell: who really signed (the certificate
// inside the signature), the time stamp, and why the seal failed. Plain value type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace workflows {

// Why a seal is not valid. kNone for a valid seal.
enum class FailureReason {
  kNone,
  kRecordUnreadable,   // the slot exists but its stored data could not be read
  kContentChanged,     // the protected content no longer gives the stored digest
  kSignatureRefused,   // the verifier refused the signature (see verifierText)
  kSignerMismatch,     // the signature's certificate is not the one the record names
};

struct VerifyFacts {
  FailureReason reason = FailureReason::kNone;
  std::u16string verifierText;       // the verifier's error text, when it gave one
  std::u16string signerCertificate;  // Base64 DER of the certificate inside the signature
  std::u16string signerHolder;       // its holder name, empty when it could not be read
  std::u16string signerSerial;       // its serial number (upper-case hexadecimal)
  std::u16string timeStamp;          // the time-stamp time, empty without one
};

// An English sentence for a failure, for reports ("content changed", ...).
std::u16string FailureText(const VerifyFacts& facts);

inline constexpr std::size_t kValidFlagOffset = 73728;

struct VerifiedSeal {
  std::vector<std::uint8_t> record;  // 73736 bytes; flag at kValidFlagOffset
  VerifyFacts facts;
  bool valid() const { return record.size() > kValidFlagOffset && record[kValidFlagOffset] != 0; }
};

}  // namespace workflows
