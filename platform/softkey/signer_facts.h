// The signing time of a signature and the trust in its signer, judged the same way by both
// verifiers (cms_verify.cpp, seal_verify.cpp) into the facts their result object reports.
//
// Private to platform/softkey.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/softkey/ossl.h"
#include "platform/softkey/verify_result.h"

namespace softkey {

struct StampCheck {
  bool present = false;           // the signature carries a token
  bool valid = false;             // its signature verifies and its imprint is the signature value's
  std::time_t time = 0;           // the time it states (when valid)
  bool authorityTrusted = false;  // its authority chains to the trust anchors as a time-stamp authority
  std::string authority;          // UTF-8 holder name of the authority's certificate
};

// Checks the time-stamp token (empty: none) over the signature value it stamps.
StampCheck CheckStamp(const Bytes& token, const Bytes& signatureValue);

// The time the checks use and where it comes from: a valid token of a trusted authority,
// else the time the signer signed in (0 when the signature states none).
void SetSigningTime(VerifyFacts& facts, const StampCheck& stamp, std::time_t signedBySigner);

// Judges the signer's certificate at facts.signedTime against the trust anchors, with
// `untrusted` as possible intermediates, into the trust fields of facts. When the certificate
// itself was not valid at that time, the reason is "expired" or "not-yet-valid" whatever else
// is wrong, and certValidAtSigning is false.
void JudgeSigner(VerifyFacts& facts, X509* signer, const std::vector<X509*>& untrusted);

}  // namespace softkey
