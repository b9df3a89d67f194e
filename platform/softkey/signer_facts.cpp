/*
 * Turns a time-stamp token and a signer certificate into the shared verify facts. CheckStamp
 * verifies the token over the signature value and judges its authority's trust. SetSigningTime
 * then picks the time from that check, or else from the signer's own signed time. JudgeSigner
 * judges the signer at facts.signedTime, so SetSigningTime must run before it.
 */
#include "platform/softkey/signer_facts.h"

#include "platform/softkey/cert_trust.h"
#include "platform/softkey/timestamp.h"

namespace softkey {

namespace {

// Role labels handed to the trust and validity checks: one for the signer's certificate, one for
// the time-stamp authority's.
constexpr char kSignerRole[] = "签章人证书";
constexpr char kAuthorityRole[] = "时间戳服务器证书";

}  // namespace

StampCheck CheckStamp(const Bytes& token, const Bytes& signatureValue) {
  StampCheck stamp;
  stamp.present = !token.empty();
  if (!stamp.present) return stamp;
  TimestampSigner signer;
  stamp.valid = CheckTimestampToken(token, signatureValue, stamp.time, &signer);
  // An invalid token, or one without a signer certificate, leaves authority empty and
  // authorityTrusted false, so SetSigningTime falls back to the signer's own time.
  if (!stamp.valid || !signer.certificate) return stamp;
  stamp.authority = HolderName(signer.certificate.get());
  std::vector<X509*> carried;
  for (const X509Ptr& c : signer.carried) carried.push_back(c.get());
  stamp.authorityTrusted =
      CheckCertificateTrust(signer.certificate.get(), carried, stamp.time, TrustPurpose::kTimeStamping, kAuthorityRole)
          .trusted;
  return stamp;
}

void SetSigningTime(VerifyFacts& facts, const StampCheck& stamp, std::time_t signedBySigner) {
  // Example: a valid token from an untrusted authority, with signedBySigner 1700000000, gives
  // timeSource 1 and that time, and the authority name is cleared.
  if (stamp.valid && stamp.authorityTrusted) {
    facts.signedTime = stamp.time;
    facts.timeSource = 2;
    facts.timeStampAuthority = stamp.authority;
  } else if (signedBySigner != 0) {
    facts.signedTime = signedBySigner;
    facts.timeSource = 1;
    facts.timeStampAuthority.clear();
  } else {
    facts.signedTime = 0;
    facts.timeSource = 0;
    facts.timeStampAuthority.clear();
  }
}

void JudgeSigner(VerifyFacts& facts, X509* signer, const std::vector<X509*>& untrusted) {
  TrustVerdict verdict = CheckCertificateTrust(signer, untrusted, facts.signedTime, TrustPurpose::kSigning, kSignerRole);
  const std::string problem = ValidityProblemAt(signer, facts.signedTime);
  // A validity problem overrides the chain verdict's reason and text, and it makes signerTrusted
  // false even when the chain is trusted. A signedTime of 0 always makes certValidAtSigning false.
  facts.certValidAtSigning = signer != nullptr && facts.signedTime != 0 && problem.empty();
  facts.signerTrusted = verdict.trusted && problem.empty();
  facts.trustReason = problem.empty() ? verdict.reason : problem;
  facts.trustText = problem.empty() ? verdict.text : ValidityProblemText(signer, problem, kSignerRole);
  facts.signerChain = std::move(verdict.chain);
}

}  // namespace softkey
