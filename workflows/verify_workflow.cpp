#include "workflows/verify_workflow.h"

#include <cstring>
#include <map>

#include "host/runtime/editor.h"
#include "integrity/content_stream.h"
#include "integrity/entity_ids.h"
#include "integrity/protected_content.h"
#include "sealservice/sign_manager.h"
#include "storage/records/modified_list_source.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"
#include "storage/records/working_database.h"
#include "workflows/content_cache.h"
#include "workflows/seal_claims.h"
#include "workflows/seal_extension.h"
#include "workflows/signer_certificate.h"
#include "workflows/workflow_state.h"

namespace workflows {
namespace {

std::vector<std::u16string> SplitLayers(const std::u16string& joined) {
  std::vector<std::u16string> layers;
  if (joined.empty()) return layers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = joined.find(u':', start);
    layers.push_back(joined.substr(start, colon - start));
    if (colon == std::u16string::npos) break;
    start = colon + 1;
  }
  return layers;
}

// The signature stored at `layout`'s place, empty when its length is out of bounds.
std::span<const std::uint8_t> StoredSignature(const storage::SealRecord& record, const storage::SealRecordLayout& layout,
                                              std::span<const std::uint8_t> stored) {
  const std::uint32_t length = record.u32(layout.signatureLength);
  if (length == 0 || length > storage::kMaxSignatureLength || layout.signatureOffset + length > stored.size()) return {};
  return stored.subspan(layout.signatureOffset, length);
}

// What the verifier said about the signer and the time, whatever it decided about the
// signature: a broken seal still names its signer, marked as not proven.
void TakeSignerAndTime(const sealservice::VerifyRecord& verdict, int keyType, VerifyFacts& facts) {
  std::u16string certificate = verdict.signerCertificate;
  if (certificate.empty() && !verdict.signerChain.empty()) certificate = verdict.signerChain.front();
  facts.signer = ReadSignerCertificate(certificate);
  facts.signer.certificate = certificate;  // compared with the record's, parsed or not
  facts.signer.trusted = facts.signer.known && verdict.signerTrusted == 1;
  if (!facts.signer.trusted) facts.signer.trustReason = verdict.trustReason.empty() ? "not-checked" : verdict.trustReason;
  facts.signer.trustText = verdict.trustText;
  for (std::size_t i = 1; i < verdict.signerChain.size(); ++i) {
    const SignerFacts issuer = ReadSignerCertificate(verdict.signerChain[i]);
    if (issuer.known) facts.signer.chain.push_back({issuer.subject, issuer.fingerprint});
  }
  facts.time = ProvenTime(verdict, facts.claims.signTime);
  CompareWithSeal(verdict, keyType, facts.claims);
}

// Runs the key service's verifier over `content` with the signature stored at `layout`'s
// place and takes what it says about the signer and the time. Answers the verifier's result
// (-1 when there is no signature or no service); `facts.verifierText` gets its error text.
int RunVerifier(const storage::SealRecord& record, const storage::SealRecordLayout& layout,
                std::span<const std::uint8_t> stored, const std::string& content, VerifyFacts& facts) {
  const std::span<const std::uint8_t> signature = StoredSignature(record, layout, stored);
  if (signature.empty()) {
    facts.verifierText = u"no signature stored";
    return -1;
  }
  sealservice::ISign* service = sealservice::SignManager::Instance().Get(1);
  if (service == nullptr) {
    facts.verifierText = u"no key service";
    return -1;
  }
  sealservice::VerifyRecord verdict;
  verdict.keyType = static_cast<std::int32_t>(record.keyValue());
  verdict.algorithmOid = CertificateSignatureOid(record.keyText());
  const int result = service->VerifyData(verdict, static_cast<int>(record.keyValue()), content.c_str(),
                                         static_cast<uint32_t>(content.size()), signature.data(),
                                         static_cast<uint32_t>(signature.size()), 0);
  TakeSignerAndTime(verdict, static_cast<int>(record.keyValue()), facts);
  if (result != 0) facts.verifierText = verdict.errorText;
  return result;
}

// Checks the signature stored at `layout`'s place over `content`, and that it was made with
// the certificate the record names.
Integrity CheckSignature(const storage::SealRecord& record, const storage::SealRecordLayout& layout,
                         std::span<const std::uint8_t> stored, const std::string& content, VerifyFacts& facts) {
  if (RunVerifier(record, layout, stored, content, facts) != 0) return Integrity::kSignatureInvalid;
  // The record's certificate is what revocation and the certificate window trust; a
  // signature made with any other certificate does not vouch for this record.
  const std::vector<std::uint8_t> claimed = CertificateDer(record.keyText());
  if (claimed.empty() || claimed != CertificateDer(facts.signer.certificate)) return Integrity::kSignerMismatch;
  return Integrity::kIntact;
}

// The record's own verdict: its digest over the content text, its signature and signer.
bool CheckRecord(std::u16string_view name, storage::SealRecord& record, VerifyFacts& facts) {
  facts = VerifyFacts{};
  if (!storage::SealRecordExists(name)) {
    acedAlert(kNoSealText);
    facts.integrity = Integrity::kRecordUnreadable;
    return false;
  }
  std::vector<std::uint8_t> stored(storage::kSealDataBufferSize, 0);
  const Acad::ErrorStatus readStatus = storage::ReadRecordData(name, storage::XrecName(name), stored);
  record = storage::SealRecord(storage::kCurrentLayout);
  std::memcpy(record.mutableBytes().data(), stored.data(), storage::kSealRecordSize);
  facts.claims = ReadClaims(record.bytes());

  CDwgDatabaseUtil::ClearOriginList();
  const std::vector<std::u16string> layers = SplitLayers(record.protectedLayers());
  const std::u16string version = record.version();
  facts.coverage = CensusOfWorkingDrawing().Coverage(layers);

  // A seal whose protected layer is gone no longer protects what it was made over, even when
  // the layer held nothing then (its record would verify in any drawing it is copied into).
  // The content is not collected: collecting a missing layer alerts once per layer.
  if (readStatus == Acad::eOk && !version.empty() && !facts.missingLayers().empty()) {
    facts.integrity = Integrity::kProtectedLayerMissing;
    RunVerifier(record, storage::kCurrentLayout, stored, "empty", facts);
    facts.verifierText.clear();
    return false;
  }

  const BuiltContent& built = ContentFor(layers, version);
  const std::string& content = built.text;
  const integrity::ContentDigest& digest = built.digest;

  if (digest == record.digest()) {
    facts.integrity = CheckSignature(record, storage::kCurrentLayout, stored, content, facts);
    return facts.valid();
  }
  if (version.empty()) {
    storage::SealRecord earliest(storage::kEarliestLayout);
    std::memcpy(earliest.mutableBytes().data(), stored.data(), storage::kEarliestSealRecordSize);
    if (digest == earliest.digest()) {
      facts.integrity = CheckSignature(earliest, storage::kEarliestLayout, stored, content, facts);
      return facts.valid();
    }
  }
  if (readStatus != Acad::eOk) {
    facts.integrity = Integrity::kRecordUnreadable;
    return false;
  }
  facts.integrity = Integrity::kContentChanged;
  // The signature cannot be valid over changed content; asked anyway, the verifier still names
  // the signer, which the report shows as not proven.
  RunVerifier(record, storage::kCurrentLayout, stored, content, facts);
  facts.verifierText.clear();
  return false;
}

}  // namespace

bool VerifyOneSeal(std::u16string_view name, storage::SealRecord& record, VerifyFacts& facts) {
  CheckRecord(name, record, facts);
  // The extension is checked beside the record whenever the record could be read; it can only
  // take validity away (a record without one verifies by the record alone).
  if (facts.integrity != Integrity::kRecordUnreadable)
    facts.extension = CheckContentExtension(storage::FetchWorkingDatabase(), name, record,
                                            SplitLayers(record.protectedLayers()));
  return facts.valid();
}

int VerifyAllSeals(const std::vector<std::u16string>& names, std::map<std::u16string, VerifiedSeal>& seals) {
  int valid = 0;
  ContentCacheScope cache;
  for (const std::u16string& name : names) {
    storage::SealRecord record(storage::kCurrentLayout);
    VerifiedSeal seal;
    const bool ok = VerifyOneSeal(name, record, seal.facts);  // intact and trusted
    seal.record.assign(record.bytes().begin(), record.bytes().end());
    seal.record.resize(storage::kSealRecordSize, 0);
    seal.record[kValidFlagOffset] = ok ? 1 : 0;
    if (ok) ++valid;
    seals[name] = std::move(seal);
  }
  return valid;
}

}  // namespace workflows
