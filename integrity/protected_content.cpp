#include "integrity/protected_content.h"

#include <openssl/evp.h>

#include "integrity/change_lists.h"
#include "integrity/database_rector.h"
#include "integrity/entity_content.h"
#include "integrity/entity_ids.h"

namespace {

using integrity::ContentRule;
using integrity::ContentStream;

// The handle section: the low half of each handle, read as a signed 32-bit number.
bool WriteOriginHandles(ContentStream& out) {
  const std::vector<COriginList>& origin = UserDatabaseRector().OriginList();
  for (const COriginList& item : origin) {
    out.Integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(item.GetHandle())));
  }
  return !origin.empty();
}

bool WriteEntitiesAndHandles(const AcDbObjectIdArray& ids, ContentStream& out, ContentRule rule) {
  for (AcDbObjectId id : ids) {
    AcDbEntity* entity = nullptr;
    if (acdbOpenObject(entity, id, AcDb::kForRead) != Acad::eOk) continue;
    integrity::GetEntityContent(*entity, out, rule);
    entity->close();
  }
  if (!WriteOriginHandles(out)) return false;
  out.Terminate();
  return true;
}

}  // namespace

bool GetProtectedContent(const AcDbObjectIdArray& ids, ContentStream& out) {
  return WriteEntitiesAndHandles(ids, out, ContentRule::kVertices);
}

bool GetProtectedContentEndpoints(const AcDbObjectIdArray& ids, ContentStream& out) {
  return WriteEntitiesAndHandles(ids, out, ContentRule::kEndpoints);
}

bool GetChangeContent(ContentStream& out, const integrity::ModifiedListReader& readModifiedList) {
  bool wrote = WriteOriginHandles(out);
  std::optional<std::u16string> list = readModifiedList ? readModifiedList() : std::nullopt;
  if (list) {
    for (const CModifylist& item : integrity::ParseModifiedList(*list)) {
      out.Integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(item.GetHandle())));
      out.Raw("M");
      wrote = true;
    }
  }
  if (!wrote) return false;
  out.Terminate();
  return true;
}

namespace integrity {

ContentDigest DigestContent(std::string_view contentText) {
  ContentDigest digest{};
  unsigned int length = 0;
  // One update over the whole text: the digest runs at the speed of SHA-1 itself.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
      EVP_DigestUpdate(ctx, contentText.data(), contentText.size()) == 1) {
    EVP_DigestFinal_ex(ctx, digest.data(), &length);
  }
  EVP_MD_CTX_free(ctx);
  return digest;
}

std::string BuildContentText(AcDbDatabase* db, const std::vector<std::u16string>& layers,
                             std::u16string_view version, const ModifiedListReader& readModifiedList) {
  CDwgDatabaseUtil::ClearOriginList();
  ContentStream out;
  bool wrote = false;
  if (version == kCurrentContentVersion || version == kEndpointsContentVersion) {
    // Each entity is written while collection has it open, in collection order: the same
    // text as collecting first and writing the collected list after, with one open less
    // per entity and its data still at hand.
    const ContentRule rule = version == kCurrentContentVersion ? ContentRule::kVertices : ContentRule::kEndpoints;
    CDwgDatabaseUtil::GetProtectedEntityIds(db, layers, true,
                                            [&](const AcDbEntity& entity) { GetEntityContent(entity, out, rule); });
    wrote = WriteOriginHandles(out);
    if (wrote) out.Terminate();
  } else {
    CDwgDatabaseUtil::GetProtectedEntityIds(db, layers, true);
    wrote = GetChangeContent(out, readModifiedList);
  }
  if (!wrote) out.Raw("empty");
  return out.TakeContentText();
}

}  // namespace integrity
