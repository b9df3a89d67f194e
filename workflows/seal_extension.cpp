/*
 * Makes, signs, stores and checks a seal's content extension. AddContentExtension builds canonical
 * content over the chosen layers and the seal picture, encodes it with the record bytes and
 * signing time, has the signer sign it and stores payload and signature. CheckContentExtension
 * reads these back and verifies the signature through service 1. It accepts only the record's own
 * certificate as signer, then compares the stored content with the drawing's current content and
 * picture digest. Both functions find the picture through PictureHandle, so signing and checking
 * hash the same entity.
 */
#include "workflows/seal_extension.h"

#include <algorithm>

#include "host/db/entity.h"
#include "integrity/change_lists.h"
#include "integrity/extension_canonical.h"
#include "integrity/extension_format.h"
#include "sealservice/sign_manager.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_extension_store.h"
#include "workflows/content_cache.h"
#include "workflows/signer_certificate.h"

namespace workflows {
namespace {

// The seal picture's entity: the record's image handle, or the picture re-created on open
// that the erased-entity map ("ExtraDie") names for it.
std::uint64_t PictureHandle(AcDbDatabase* db, const storage::SealRecord& record) {
  const std::uint64_t own = record.imageHandle();
  AcDbObjectId id;
  // The record's own handle wins only while it resolves to a live, non-erased object.
  if (own != 0 && db->getAcDbObjectId(id, false, AcDbHandle(own)) == Acad::eOk && !id.isErased()) return own;
  std::u16string mapText;
  if (storage::ReadListText(storage::kErasedMapDict, mapText) == Acad::eOk) {
    const auto map = integrity::ParseErasedMap(mapText);
    // The erased map is looked up by the low part of the handle and gives the re-created picture's
    // handle.
    if (auto it = map.find(record.imageHandleLow()); it != map.end()) return it->second;
  }
  // When neither lookup succeeds, the record's own handle is returned even if it is erased or
  // missing.
  return own;
}

}  // namespace

bool AddContentExtension(AcDbDatabase* db, std::u16string_view name, const storage::SealRecord& record,
                         const std::vector<std::u16string>& layers, sealservice::ISign& signer) {
  const integrity::CanonicalContent content =
      integrity::BuildCanonicalContent(db, layers, PictureHandle(db, record));
  const std::vector<std::uint8_t> payload =
      integrity::EncodeExtension(integrity::MakeExtension(content, record.bytes(), record.signTime()));
  // length goes in as the buffer size and comes back as the signature size.
  std::vector<unsigned char> signature(storage::kMaxSignatureLength, 0);
  uint32_t length = static_cast<uint32_t>(signature.size());
  if (signer.SignData(0, reinterpret_cast<const char*>(payload.data()), static_cast<uint32_t>(payload.size()),
                      signature.data(), &length, 0) != 0)
    return false;
  // A reported length beyond the buffer is cut to the buffer size.
  length = std::min<uint32_t>(length, static_cast<uint32_t>(signature.size()));
  // Only eOk from the write counts as success.
  return storage::WriteSealExtension(db, name, payload, std::span(signature.data(), length)) == Acad::eOk;
}

ExtensionFacts CheckContentExtension(AcDbDatabase* db, std::u16string_view name, const storage::SealRecord& record,
                                     const std::vector<std::u16string>& layers) {
  ExtensionFacts facts;
  std::vector<std::uint8_t> payload, signature;
  const Acad::ErrorStatus read = storage::ReadSealExtension(db, name, payload, signature);
  // An absent extension returns the default facts, with no status set here.
  if (read == Acad::eKeyNotFound) return facts;  // absent
  const std::optional<integrity::ContentExtension> stored =
      read == Acad::eOk ? integrity::DecodeExtension(payload) : std::nullopt;
  if (!stored || signature.empty()) {
    facts.status = ExtensionStatus::kUnreadable;
    return facts;
  }

  // Signed by the key of the certificate the record names, with the same verifier.
  sealservice::ISign* service = sealservice::SignManager::Instance().Get(1);
  if (service == nullptr) {
    facts.status = ExtensionStatus::kSignatureInvalid;
    facts.verifierText = u"no key service";
    return facts;
  }
  sealservice::VerifyRecord verdict;
  // The key type and algorithm come from the record, not from the key device.
  verdict.keyType = static_cast<std::int32_t>(record.keyValue());
  verdict.algorithmOid = CertificateSignatureOid(record.keyText());
  const int result = service->VerifyData(verdict, static_cast<int>(record.keyValue()),
                                         reinterpret_cast<const char*>(payload.data()),
                                         static_cast<uint32_t>(payload.size()), signature.data(),
                                         static_cast<uint32_t>(signature.size()), 0);
  std::u16string certificate = verdict.signerCertificate;
  // Without a signer certificate, the first certificate of the chain stands in for it.
  if (certificate.empty() && !verdict.signerChain.empty()) certificate = verdict.signerChain.front();
  const std::vector<std::uint8_t> claimed = CertificateDer(record.keyText());
  // The certificates are compared as DER bytes. A record whose certificate yields no DER is
  // rejected even when the signature verifies.
  if (result != 0 || claimed.empty() || claimed != CertificateDer(certificate)) {
    facts.status = ExtensionStatus::kSignatureInvalid;
    // The verifier's own text is reported when verification failed; otherwise the mismatch text.
    facts.verifierText = result != 0 ? verdict.errorText : u"signed with another certificate than the record's";
    return facts;
  }

  const integrity::CanonicalContent& current = CanonicalFor(layers);
  const integrity::Sha256 picture = integrity::PictureDigest(db, PictureHandle(db, record));
  // Adds type and layer only for changed entities that still exist; erased or unopenable handles
  // keep what the comparison gave them.
  const auto describe = [db](integrity::EntityChange& change) {
    AcDbObjectId id;
    if (db->getAcDbObjectId(id, false, AcDbHandle(change.handle)) != Acad::eOk || id.isErased()) return;
    AcDbObjectPointer<AcDbEntity> entity(id, AcDb::kForRead);
    if (!entity) return;
    change.type = std::string(entity->dxfRecordName());
    change.layer = entity->layer();
    if (change.groups.empty()) return;
    const auto codes = integrity::GroupCodesOf(*entity.get());
    // The codes are indexed by each change's group number.
    for (integrity::EntityChange::Group& group : change.groups) group.codes = codes[group.group];
  };
  facts.comparison = integrity::CompareExtension(*stored, current, record.bytes(), describe, &picture);
  facts.status = facts.comparison.intact() ? ExtensionStatus::kIntact : ExtensionStatus::kChanged;
  return facts;
}

std::vector<std::u16string> OrphanExtensions(AcDbDatabase* db) {
  std::vector<std::u16string> orphans;
  // Lists slots that have an extension but no seal record.
  for (const std::u16string& slot : storage::ListSealExtensions(db))
    if (!storage::SealRecordExists(slot)) orphans.push_back(slot);
  return orphans;
}

}  // namespace workflows
