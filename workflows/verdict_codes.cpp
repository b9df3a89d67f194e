// The stable codes and English sentences of the verdicts in verified_seal.h.
#include "workflows/verified_seal.h"

namespace workflows {
namespace {

// Widens byte by byte, which is exact only for ASCII; the codes and sentences here are ASCII.
std::u16string Wide(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

std::u16string TrustReasonSentence(const std::string& code) {
  struct Entry {
    const char* code;
    const char* text;
  };
  // A code without an entry comes back unchanged as its own text, so a verifier code missing from
  // this table still shows something.
  static constexpr Entry kTexts[] = {
      {"no-anchors", "no trust anchor is configured"},
      {"unknown-issuer", "issued by an authority that is not a trust anchor"},
      {"self-signed", "self-signed certificate that is not a trust anchor"},
      {"expired", "the certificate had expired when the seal was made"},
      {"not-yet-valid", "the certificate was not yet valid when the seal was made"},
      {"wrong-key-usage", "the certificate is not meant for signing"},
      {"chain-invalid", "the certificate chain does not verify"},
      {"seal-invalid", "the electronic seal inside the signature does not verify"},
      {"no-signing-time", "the signature carries no signing time"},
      {"not-checked", "the signer could not be checked"},
  };
  for (const Entry& e : kTexts)
    if (code == e.code) return Wide(e.text);
  return Wide(code);
}

// The fallback after each switch covers values outside the enum and maps them to the code listed
// last.
const char* IntegrityCode(Integrity integrity) {
  switch (integrity) {
    case Integrity::kIntact: return "intact";
    case Integrity::kContentChanged: return "content-changed";
    case Integrity::kProtectedLayerMissing: return "protected-layer-missing";
    case Integrity::kSignatureInvalid: return "signature-invalid";
    case Integrity::kSignerMismatch: return "signer-mismatch";
    case Integrity::kRecordUnreadable: return "record-unreadable";
  }
  return "record-unreadable";
}

const char* ExtensionStatusCode(ExtensionStatus status) {
  switch (status) {
    case ExtensionStatus::kAbsent: return "absent";
    case ExtensionStatus::kIntact: return "intact";
    case ExtensionStatus::kChanged: return "changed";
    case ExtensionStatus::kSignatureInvalid: return "signature-invalid";
    case ExtensionStatus::kUnreadable: return "unreadable";
  }
  return "unreadable";
}

const char* TimeSourceCode(TimeSource source) {
  switch (source) {
    case TimeSource::kTimeStamp: return "time-stamp";
    case TimeSource::kSigner: return "signer";
    case TimeSource::kClaimOnly: return "claim";
  }
  return "claim";
}

// Also true when coverage is empty: no layers at all, or only layers with zero entities.
bool VerifyFacts::coversNothing() const {
  for (const LayerCoverage& layer : coverage)
    if (layer.entities > 0) return false;
  return true;
}

// The names keep coverage's order.
std::vector<std::u16string> VerifyFacts::missingLayers() const {
  std::vector<std::u16string> missing;
  for (const LayerCoverage& layer : coverage)
    if (!layer.present) missing.push_back(layer.name);
  return missing;
}

// The order of checks decides which single code wins: integrity first, then a broken extension,
// then trust. For example, changed content with a changed extension gives "content-changed". An
// intact seal whose extension is kChanged gives "extension-changed". Only an intact, unbroken seal
// with an untrusted signer gets "signer-not-trusted".
std::string ReasonCode(const VerifyFacts& facts) {
  if (!facts.intact()) return IntegrityCode(facts.integrity);
  if (facts.extension.broken()) return std::string("extension-") + ExtensionStatusCode(facts.extension.status);
  if (!facts.signer.trusted) return "signer-not-trusted";
  return {};
}

std::u16string FailureText(const VerifyFacts& facts) {
  // Checks in the same order as ReasonCode, so the sentence explains the reported code. Each
  // switch passes on to the next check only for kIntact, or for kAbsent and kIntact.
  switch (facts.integrity) {
    case Integrity::kIntact:
      break;
    case Integrity::kRecordUnreadable:
      return u"record unreadable";
    case Integrity::kContentChanged:
      return u"content changed";
    case Integrity::kProtectedLayerMissing: {
      std::u16string text = u"protected layer missing:";
      // Each missing layer is appended after a space; with B and C absent this gives "protected
      // layer missing: B C".
      for (const std::u16string& layer : facts.missingLayers()) text += u" " + layer;
      return text;
    }
    case Integrity::kSignatureInvalid:
      return facts.verifierText.empty() ? u"signature refused" : u"signature refused: " + facts.verifierText;
    case Integrity::kSignerMismatch:
      return u"signer differs from the record's certificate";
  }
  switch (facts.extension.status) {
    case ExtensionStatus::kAbsent:
    case ExtensionStatus::kIntact:
      break;
    case ExtensionStatus::kChanged:
      return u"content extension changed";
    case ExtensionStatus::kSignatureInvalid:
      return facts.extension.verifierText.empty() ? u"content extension signature refused"
                                                  : u"content extension signature refused: " + facts.extension.verifierText;
    case ExtensionStatus::kUnreadable:
      return u"content extension unreadable";
  }
  // Empty text means the seal is valid; otherwise the untrusted signer's reason code is put into
  // words.
  if (facts.signer.trusted) return {};
  return u"signer not trusted: " + TrustReasonSentence(facts.signer.trustReason);
}

std::vector<std::string> WarningCodes(const VerifyFacts& facts) {
  std::vector<std::string> codes;
  // covers-nothing is skipped for an unreadable record. The other warnings are independent and can
  // appear together, always in this order.
  if (facts.integrity != Integrity::kRecordUnreadable && facts.coversNothing()) codes.push_back("covers-nothing");
  if (facts.time.claimDiffers) codes.push_back("time-claim-differs");
  if (!facts.claims.differences.empty()) codes.push_back("seal-claim-differs");
  return codes;
}

}  // namespace workflows
