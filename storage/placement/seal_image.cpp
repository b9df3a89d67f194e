#include "storage/placement/seal_image.h"

#include <optional>

#include "host/db/dictionary.h"
#include "host/db/raster_image.h"
#include "host/db/symbol_tables.h"
#include "host/runtime/editor.h"
#include "integrity/change_lists.h"
#include "platform/os/paths.h"
#include "storage/placement/seal_layer.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_status.h"
#include "storage/records/working_database.h"

namespace storage {
namespace {

// The file-name part of a path (after its last "/" or "\").
std::u16string FileNamePart(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"/\\");
  return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}

// A new layer refers to the drawing's default plot style and material, as layer "0" does
// (the layer every drawing has), like the layers the host makes.
void TakeDrawingDefaults(const AcDbLayerTable& table, AcDbLayerTableRecord& layer) {
  AcDbObjectId zeroId;
  if (table.getAt(u"0", zeroId) != Acad::eOk) return;
  AcDbObjectPointer<AcDbLayerTableRecord> zero(zeroId, AcDb::kForRead);
  if (!zero) return;
  if (const AcDbObjectId plotStyle = zero->plotStyleNameId(); !plotStyle.isNull()) layer.setPlotStyleName(plotStyle);
  if (const AcDbObjectId material = zero->materialId(); !material.isNull()) layer.setMaterialId(material);
}

// True when a model-space image other than erased ones still shows `defId`.
bool DefinitionStillUsed(AcDbDatabase* db, AcDbObjectId defId) {
  AcDbObjectPointer<AcDbBlockTableRecord> space(db->modelSpaceId(), AcDb::kForRead);
  if (!space) return true;
  for (auto it = newIterator(*space.get()); !it->done(); it->step()) {
    AcDbObjectPointer<AcDbRasterImage> image(it->objectId(), AcDb::kForRead);
    if (image && image->imageDefId() == defId) return true;
  }
  return false;
}

// Takes the seal layer (creating it when missing) and makes it current.
Acad::ErrorStatus UseSignLayer(AcDbDatabase* db, AcDbObjectId& layerId) {
  {
    AcDbObjectPointer<AcDbLayerTable> table;
    Acad::ErrorStatus es = WithDocumentLocked([&] { return table.open(db->layerTableId(), AcDb::kForWrite); });
    if (es != Acad::eOk) return es;
    if (table->getAt(kSignLayerName, layerId) != Acad::eOk) {
      AcDbObjectPointer<AcDbLayerTableRecord> layer;
      layer.acquire(new AcDbLayerTableRecord());
      layer->setName(kSignLayerName);
      TakeDrawingDefaults(*table.get(), *layer.get());
      if (es = table->add(layerId, layer.get()); es != Acad::eOk) return es;
    }
  }
  return db->setClayer(layerId);
}

// Adds the image definition of `imagePath` under `key` to the image dictionary.
StorageStatus AddImageDefinition(AcDbObjectId dictId, std::u16string_view imagePath, const std::u16string& key,
                                 AcDbObjectId& defId) {
  AcDbObjectPointer<AcDbDictionary> dict;
  if (Acad::ErrorStatus es = WithDocumentLocked([&] { return dict.open(dictId, AcDb::kForWrite); }); es != Acad::eOk)
    return StorageStatus::Host(es);
  if (dict->has(key)) {
    acutPrintf(u"已经存在影像!");
    return kStatusAlreadyExists;
  }
  AcDbObjectPointer<AcDbRasterImageDef> def;
  def.acquire(new AcDbRasterImageDef());
  Acad::ErrorStatus es = def->setSourceFileName(imagePath);
  if (es == Acad::eOk) es = def->load();
  if (es == Acad::eOk) es = dict->setAt(key, def.get(), defId);
  return StorageStatus::Host(es);
}

// Takes back a definition whose picture was not placed, so none is left behind.
void WithdrawImageDefinition(AcDbObjectId dictId, const std::u16string& key, AcDbObjectId defId) {
  {
    AcDbObjectPointer<AcDbDictionary> images;
    if (WithDocumentLocked([&] { return images.open(dictId, AcDb::kForWrite); }) == Acad::eOk) images->remove(key);
  }
  EraseObject(defId);
}

// Adds the image entity showing `defId` to model space on `layerId`.
Acad::ErrorStatus AddImageEntity(AcDbDatabase* db, AcDbObjectId defId, AcDbObjectId layerId,
                                 const AcGePoint3d& lowerLeft, const AcGePoint3d& upperRight, AcDbObjectId& image,
                                 SealRecord& record) {
  AcDbObjectPointer<AcDbRasterImage> entity;
  entity.acquire(new AcDbRasterImage());
  entity->setImageDefId(defId);
  entity->setOrientation({lowerLeft.x, lowerLeft.y, 0}, {upperRight.x - lowerLeft.x, 0, 0},
                         {0, upperRight.y - lowerLeft.y, 0});
  entity->setDisplayOpt(AcDbRasterImage::kTransparent, true);
  entity->setImageTransparency(true);
  entity->setLayer(layerId);
  AcDbObjectPointer<AcDbBlockTableRecord> space;
  Acad::ErrorStatus es = WithDocumentLocked([&] { return space.open(db->modelSpaceId(), AcDb::kForWrite); });
  if (es == Acad::eOk) es = space->appendAcDbEntity(image, entity.get());
  if (es == Acad::eOk) record.setImageHandle(entity->handle().value());
  return es;
}

// The model-space raster image among the seal's candidate handles that shows `defId` on
// `layerId`, erased; a null id (and nothing erased) when none qualifies. `reactor`
// receives the erased image's definition reactor.
StorageStatus EraseCandidateImage(AcDbDatabase* db, std::uint64_t own, std::optional<std::uint64_t> recreated,
                                  AcDbObjectId defId, AcDbObjectId layerId, AcDbObjectId& erased,
                                  AcDbObjectId& reactor) {
  AcDbObjectPointer<AcDbBlockTableRecord> space;
  if (WithDocumentLocked([&] { return space.open(db->modelSpaceId(), AcDb::kForWrite); }) != Acad::eOk)
    return kStatusNotFound;
  for (auto it = newIterator(*space.get()); !it->done() && erased.isNull(); it->step()) {
    const std::uint64_t handle = it->objectId().handle().value();
    if (handle == 0 || (handle != own && (!recreated || handle != *recreated))) continue;
    AcDbObjectPointer<AcDbRasterImage> picture(it->objectId(), AcDb::kForRead);
    // Only the seal's own kind of entity qualifies: a raster image of this seal's definition
    // on the seal layer. A handle naming anything else is not followed.
    if (!picture || picture->imageDefId() != defId || picture->layerId() != layerId) continue;
    if (picture->upgradeOpen() == Acad::eOk && picture->erase() == Acad::eOk) {
      erased = it->objectId();
      reactor = picture->reactorId();
    }
  }
  return erased.isNull() ? kStatusNotFound : StorageStatus();
}

}  // namespace

void FitPicture(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight, int& outWidth, int& outHeight) {
  if (pictureWidth < 1 || pictureHeight < 1 || boxWidth < 1 || boxHeight < 1) return;
  // 64-bit products: a large picture times a large box must not overflow.
  if (pictureWidth / pictureHeight < boxWidth / boxHeight) {
    outHeight = boxHeight;
    outWidth = static_cast<int>(static_cast<long long>(pictureWidth) * boxHeight / pictureHeight);
  } else {
    outWidth = boxWidth;
    outHeight = static_cast<int>(static_cast<long long>(pictureHeight) * boxWidth / pictureWidth);
  }
}

StorageStatus PlaceSealImage(AcDbDatabase* db, std::u16string_view imagePath, std::u16string_view imageKey,
                             const AcGePoint3d& lowerLeft, const AcGePoint3d& upperRight, AcDbObjectId& image,
                             SealRecord& record) {
  image = AcDbObjectId();
  if (imagePath.empty()) return kStatusEmptyInput;
  const std::u16string key = imageKey.empty() ? FileNamePart(imagePath) : std::u16string(imageKey);
  if (key.empty()) return kStatusEmptyInput;

  AcDbObjectId dictId = AcDbRasterImageDef::imageDictionary(db);
  if (dictId.isNull()) {
    if (Acad::ErrorStatus es = AcDbRasterImageDef::createImageDictionary(db, dictId); es != Acad::eOk)
      return StorageStatus::Host(es);
  }
  AcDbObjectId defId;
  if (const StorageStatus added = AddImageDefinition(dictId, imagePath, key, defId); !added.ok()) return added;

  AcDbObjectId layerId;
  Acad::ErrorStatus es = UseSignLayer(db, layerId);
  if (es == Acad::eOk) es = AddImageEntity(db, defId, layerId, lowerLeft, upperRight, image, record);
  if (es != Acad::eOk) WithdrawImageDefinition(dictId, key, defId);
  return StorageStatus::Host(es);
}

StorageStatus EraseSealImage(AcDbDatabase* db, std::u16string_view imagePath, std::u16string_view imageKey,
                             AcDbObjectId& erased, const SealRecord& record) {
  erased = AcDbObjectId();
  const std::u16string key = imageKey.empty() ? FileNamePart(imagePath) : std::u16string(imageKey);
  if (key.empty()) return kStatusEmptyInput;

  const AcDbObjectId dictId = AcDbRasterImageDef::imageDictionary(db);
  if (dictId.isNull()) return kStatusNotFound;
  AcDbObjectPointer<AcDbDictionary> dict;
  if (Acad::ErrorStatus es = WithDocumentLocked([&] { return dict.open(dictId, AcDb::kForWrite); }); es != Acad::eOk)
    return StorageStatus::Host(es);
  AcDbObjectId defId;
  if (dict->getAt(key, defId) != Acad::eOk) return kStatusNotFound;
  const AcDbObjectId layerId = FindSignLayer(db);
  if (layerId.isNull() || db->setClayer(layerId) != Acad::eOk) return kStatusNotFound;

  // The handles that may name the seal's picture: its own, and the one of a re-created picture.
  std::optional<std::uint64_t> recreated;
  std::u16string mapText;
  if (ReadListText(kErasedMapDict, mapText) == Acad::eOk) {
    const auto map = integrity::ParseErasedMap(mapText);
    if (auto it = map.find(record.imageHandleLow()); it != map.end()) recreated = it->second;
  }
  AcDbObjectId reactor;
  if (const StorageStatus found = EraseCandidateImage(db, record.imageHandle(), recreated, defId, layerId, erased, reactor);
      !found.ok())
    return found;
  const Acad::ErrorStatus es = dict->remove(key);
  dict.reset();
  if (es != Acad::eOk) return StorageStatus::Host(es);
  // The image's definition reactor and the definition itself go with the picture: left in
  // the drawing they would name owners that no longer hold them.
  EraseObject(reactor);
  if (!DefinitionStillUsed(db, defId)) EraseObject(defId);
  return StorageStatus();
}

StorageStatus RemoveSealImage(AcDbDatabase* db, std::u16string_view imageKey, const SealRecord& record,
                              AcDbObjectId& erased) {
  // The BMP file is long gone; its path only stands in for an empty key.
  const std::u16string bmpPath = platform::JoinPath(platform::LocalAppDataFolder(), record.bmpName());
  const SignLayerUnlocked unlocked(db);
  return EraseSealImage(db, bmpPath, imageKey, erased, record);
}

}  // namespace storage
