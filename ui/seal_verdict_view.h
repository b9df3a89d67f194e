// What the verification dialog shows of a seal beyond its record's texts: the separate
// verdicts of its verification (integrity, signer and trust, proven time, coverage, and where
// the record's claims differ from the seal), handed over as plain facts and turned into the
// dialog's Chinese texts here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct SealVerdictView {
  // "intact", "content-changed", "protected-layer-missing", "signature-invalid",
  // "signer-mismatch" or "record-unreadable".
  std::string integrity = "intact";
  std::u16string integrityDetail;   // the verifier's own text, when it refused the signature
  bool signerKnown = false;
  bool signerProven = false;        // the seal is intact, so the signature is this signer's
  bool trusted = false;
  std::string trustReason;          // the verifier's code when not trusted
  std::u16string holder, subject, issuer, serial;
  std::string fingerprint;          // SHA-256, "AB:CD:..."
  bool selfSigned = false;
  std::string timeSource = "claim";  // "time-stamp", "signer" or "claim"
  int64_t signedTime = 0;           // seconds since 1970 (UTC)
  std::u16string authority;         // the time-stamp authority
  bool timeClaimDiffers = false;
  struct Layer {
    std::u16string name;
    bool present = false;
    std::size_t entities = 0;
  };
  std::vector<Layer> layers;
  std::vector<std::string> claimDifferences;  // "signName", "signType", "validFrom", "validTo"
  // The seal's content extension is intact: it covers the record, texts included.
  bool recordSigned = false;
};

// The texts of the dialog's verdict labels.
struct SealVerdictTexts {
  std::u16string result;       // "verifyResult"
  std::u16string signer;       // "signer"
  std::u16string issuer;       // "signerIssuer"
  std::u16string fingerprint;  // "signerFingerprint"
  std::u16string time;         // "signedTime"
  std::u16string coverage;     // "coverage"
  std::u16string claims;       // "claimNote"
};

SealVerdictTexts VerdictTexts(const SealVerdictView& view);

// The Chinese words for an integrity code and a trust reason code.
std::u16string IntegrityWords(const std::string& code);
std::u16string TrustReasonWords(const std::string& code);

}  // namespace ui
