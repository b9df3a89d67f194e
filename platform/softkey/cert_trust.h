// Whether a certificate chains to the trust anchors (trust_anchors.h) at a given time, checked
// with OpenSSL's certificate verification, and fit for what it did: a signer's certificate
// must allow digitalSignature or nonRepudiation (and, when it limits its extended uses, allow
// e-mail protection, document signing or any use); a time-stamp authority's certificate must
// be one for time stamping. Intermediate certificates are taken from those the caller hands
// in (the signature's own).
//
// Verdicts are kept: a chain found good at one time is good at every time inside the
// validity of all its certificates, so later checks of the same certificate against the same
// anchors within that span reuse it; other verdicts are kept per exact time. The cache is
// dropped whenever the anchors change. Safe to call from any thread.
//
// Private to platform/softkey.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/softkey/ossl.h"

namespace softkey {

// The reason codes of an untrusted certificate (the seal service's VerifyRecord::trustReason).
inline constexpr char kTrustNoAnchors[] = "no-anchors";
inline constexpr char kTrustUnknownIssuer[] = "unknown-issuer";
inline constexpr char kTrustSelfSigned[] = "self-signed";
inline constexpr char kTrustExpired[] = "expired";
inline constexpr char kTrustNotYetValid[] = "not-yet-valid";
inline constexpr char kTrustWrongKeyUsage[] = "wrong-key-usage";
inline constexpr char kTrustChainInvalid[] = "chain-invalid";
inline constexpr char kTrustSealInvalid[] = "seal-invalid";
inline constexpr char kTrustNoSigningTime[] = "no-signing-time";
inline constexpr char kTrustNotChecked[] = "not-checked";

enum class TrustPurpose { kSigning, kTimeStamping };

struct TrustVerdict {
  bool trusted = false;
  std::string reason;        // empty when trusted, else one of the codes above
  std::string text;          // a readable detail (UTF-8), empty when trusted
  std::vector<Bytes> chain;  // DER: the certificate first, then the issuers found
};

// Checks `cert` against the anchors configured now, at `when` (seconds since 1970, UTC; 0 when
// no signing time is known: the chain is then checked without times, and a good chain gives
// "no-signing-time"). `untrusted` are further certificates that may be intermediates.
// `role` names the certificate in the texts, e.g. "签章人证书".
TrustVerdict CheckCertificateTrust(X509* cert, const std::vector<X509*>& untrusted, std::time_t when,
                                   TrustPurpose purpose, const std::string& role);

// "expired" or "not-yet-valid" when `cert` was not valid at `when`, else empty.
std::string ValidityProblemAt(X509* cert, std::time_t when);

// The readable text of a validity problem of ValidityProblemAt.
std::string ValidityProblemText(X509* cert, const std::string& problem, const std::string& role);

// Seconds since 1970 as "YYYY-MM-DDTHH:MM:SSZ".
std::string IsoTime(std::time_t when);

}  // namespace softkey
