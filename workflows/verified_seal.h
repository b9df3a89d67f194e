// What one verification learned about a seal, kept beside its record in VerifiedSeals.
//
// The record is the stored seal record as read (current layout, 73736 bytes) with the
// validity flag written at byte 73728 (1 valid, 0 not), the form the verification dialog
// reads. The facts are what the record alone cannot tell, as separate verdicts: whether the
// protected content and the signature are intact, who signed and whether that signer is
// trusted, which time is proven, what the record merely claims, and what the seal covers
// today. A seal is valid only when it is intact and its signer is trusted. Plain value types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "integrity/extension_format.h"

namespace workflows {

// Whether the protected content still gives the stored digest and the stored signature
// verifies over it with the certificate the record names. The codes are stable: reports and
// callers of `sealcad verify --json` rely on them (docs/verify-report.md).
enum class Integrity {
  kIntact,                 // "intact"
  kContentChanged,         // "content-changed": the protected content no longer gives the digest
  kProtectedLayerMissing,  // "protected-layer-missing": a layer the seal protects is not in the drawing
  kSignatureInvalid,       // "signature-invalid": the verifier refused the signature
  kSignerMismatch,         // "signer-mismatch": signed with another certificate than the record's
  kRecordUnreadable,       // "record-unreadable": the seal's stored data cannot be read
};
const char* IntegrityCode(Integrity integrity);

// The certificate inside the signature, read with OpenSSL, and what the verifier found about
// its trust. Filled whenever the signature names a certificate, also when the seal is broken;
// then nothing about it is proven (SealVerdict::signerProven).
struct SignerFacts {
  bool known = false;                // a certificate was found in the signature
  std::u16string certificate;        // Base64 DER
  std::u16string holder;             // its common name
  std::u16string subject, issuer;    // "CN=...,O=..." in the certificate's order
  std::u16string serial;             // upper-case hexadecimal
  std::string fingerprint;           // SHA-256 of the DER, "AB:CD:..."
  std::string algorithm;             // signature algorithm name ("sha256WithRSAEncryption")
  std::string algorithmOid;          // and its OID
  std::string keyAlgorithm;          // the public key: "RSA 2048", "EC prime256v1", "SM2"
  bool selfSigned = false;           // issued by its own key
  std::int64_t validFrom = 0, validTo = 0;  // seconds since 1970 (UTC)

  bool trusted = false;              // chains to a trust anchor and was fit to sign then
  std::string trustReason;           // empty when trusted, else the verifier's code
  std::u16string trustText;          // the verifier's detail, may be empty
  struct Issuer {
    std::u16string subject;
    std::string fingerprint;
  };
  std::vector<Issuer> chain;         // the issuers found above the signer, up to the anchor
};

// Which time the signature proves.
enum class TimeSource {
  kClaimOnly,  // "claim": no signed time; the record's signing time is only its claim
  kSigner,     // "signer": the time the signer's key put into the signature
  kTimeStamp,  // "time-stamp": a verified time stamp
};
const char* TimeSourceCode(TimeSource source);

struct TimeFacts {
  TimeSource source = TimeSource::kClaimOnly;
  std::int64_t signedTime = 0;      // seconds since 1970 (UTC); 0 with kClaimOnly
  std::u16string authority;         // the time-stamp authority with kTimeStamp
  std::int64_t claimedTime = 0;     // the record's signing time
  bool claimDiffers = false;        // claimedTime is more than kTimeClaimTolerance from signedTime
};

// The record is written a moment after the signature is made; a claim within this many
// seconds of the signed time is the same time.
inline constexpr std::int64_t kTimeClaimTolerance = 300;

// The record's own texts: none of them is covered by the signature.
struct SealClaims {
  std::u16string signName, signType, signCode, company, creditCode, validFrom, validTo;
  std::int64_t signTime = 0;        // seconds since 1970 (UTC)
  // For GB/T 38540 seals: a record text that differs from what the seal inside the
  // signature states. `field` is "signName", "signType", "validFrom" or "validTo".
  struct Difference {
    std::string field;
    std::u16string claim, seal;
  };
  std::vector<Difference> differences;
};

// One protected layer as the drawing holds it today.
struct LayerCoverage {
  std::u16string name;              // as the record names it
  bool present = false;             // the drawing has this layer
  std::size_t entities = 0;         // entities the seal collects from it
};

// The seal's content extension: a signed digest of everything on the protected layers (and of
// the record, the picture and the styles they use) that names the entities changed since
// signing. Codes are stable (docs/verify-report.md).
enum class ExtensionStatus {
  kAbsent,            // "absent": the seal has none (older seals, other programs)
  kIntact,            // "intact"
  kChanged,           // "changed": something it covers changed
  kSignatureInvalid,  // "signature-invalid": its signature does not verify, or another certificate made it
  kUnreadable,        // "unreadable": stored, but not in the extension's format
};
const char* ExtensionStatusCode(ExtensionStatus status);

struct ExtensionFacts {
  ExtensionStatus status = ExtensionStatus::kAbsent;
  integrity::ExtensionComparison comparison;  // with kChanged: what changed
  std::u16string verifierText;                // with kSignatureInvalid: the verifier's text
  // An extension that is there but does not vouch for the drawing as it is.
  bool broken() const { return status != ExtensionStatus::kAbsent && status != ExtensionStatus::kIntact; }
};

struct VerifyFacts {
  Integrity integrity = Integrity::kIntact;
  std::u16string verifierText;      // the verifier's error text, when it gave one
  SignerFacts signer;
  TimeFacts time;
  SealClaims claims;
  std::vector<LayerCoverage> coverage;
  ExtensionFacts extension;

  bool intact() const { return integrity == Integrity::kIntact; }
  // Valid: the record intact, its extension (when it has one) intact, and the signer trusted.
  bool valid() const { return intact() && !extension.broken() && signer.trusted; }
  // The signer and the signed time are proven only by an intact seal (its extension too).
  bool proven() const { return intact() && !extension.broken(); }
  bool coversNothing() const;
  std::vector<std::u16string> missingLayers() const;
};

// "content-changed", ..., "extension-changed", ..., "signer-not-trusted", or empty for a valid seal: the one code that
// says why a seal is not valid.
std::string ReasonCode(const VerifyFacts& facts);
// An English sentence for the same ("content changed", "signer not trusted: ...").
std::u16string FailureText(const VerifyFacts& facts);
// What a trust reason code of the key library's verifier means, in a few English words.
std::u16string TrustReasonSentence(const std::string& code);
// Warning codes of a seal: "covers-nothing", "time-claim-differs", "seal-claim-differs".
std::vector<std::string> WarningCodes(const VerifyFacts& facts);

inline constexpr std::size_t kValidFlagOffset = 73728;

struct VerifiedSeal {
  std::vector<std::uint8_t> record;  // 73736 bytes; flag at kValidFlagOffset
  VerifyFacts facts;
  bool valid() const { return record.size() > kValidFlagOffset && record[kValidFlagOffset] != 0; }
};

}  // namespace workflows
