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
  AcDbLayerTable* table = nullptr;
  Acad::ErrorStatus es = WithDocumentLocked([&] { return acdbOpenObject(table, db->layerTableId(), AcDb::kForWrite); });
  if (es != Acad::eOk) return es;
  if (table->getAt(kSignLayerName, layerId) != Acad::eOk) {
    auto* layer = new AcDbLayerTableRecord();
    layer->setName(kSignLayerName);
    TakeDrawingDefaults(*table, *layer);
    es = table->add(layerId, layer);
    if (es == Acad::eOk) {
      layer->close();
    } else {
      delete layer;
    }
  }
  table->close();
  if (es != Acad::eOk) return es;
  return db->setClayer(layerId);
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

int PlaceSealImage(AcDbDatabase* db, std::u16string_view imagePath, std::u16string_view imageKey,
                   const AcGePoint3d& lowerLeft, const AcGePoint3d& upperRight, AcDbObjectId& image,
                   SealRecord& record) {
  image = AcDbObjectId();
  if (imagePath.empty()) return kStatusEmptyInput;
  const std::u16string key = imageKey.empty() ? FileNamePart(imagePath) : std::u16string(imageKey);
  if (key.empty()) return kStatusEmptyInput;

  AcDbObjectId dictId = AcDbRasterImageDef::imageDictionary(db);
  if (dictId.isNull()) {
    if (Acad::ErrorStatus es = AcDbRasterImageDef::createImageDictionary(db, dictId); es != Acad::eOk) return es;
  }
  AcDbDictionary* dict = nullptr;
  Acad::ErrorStatus es = WithDocumentLocked([&] { return acdbOpenObject(dict, dictId, AcDb::kForWrite); });
  if (es != Acad::eOk) return es;
  if (dict->has(key)) {
    acutPrintf(u"已经存在影像!");
    dict->close();
    return kStatusAlreadyExists;
  }
  auto* def = new AcDbRasterImageDef();
  AcDbObjectId defId;
  es = def->setSourceFileName(imagePath);
  if (es == Acad::eOk) es = def->load();
  if (es != Acad::eOk) {
    delete def;
    dict->close();
    return es;
  }
  es = dict->setAt(key, def, defId);
  if (es != Acad::eOk) {
    delete def;
    dict->close();
    return es;
  }
  def->close();
  dict->close();
  // A picture that is not placed leaves no definition behind.
  auto withdrawDefinition = [&] {
    AcDbDictionary* images = nullptr;
    if (WithDocumentLocked([&] { return acdbOpenObject(images, dictId, AcDb::kForWrite); }) == Acad::eOk) {
      images->remove(key);
      images->close();
    }
    EraseObject(defId);
  };

  AcDbObjectId layerId;
  if (es = UseSignLayer(db, layerId); es != Acad::eOk) {
    withdrawDefinition();
    return es;
  }

  auto* entity = new AcDbRasterImage();
  entity->setImageDefId(defId);
  entity->setOrientation({lowerLeft.x, lowerLeft.y, 0}, {upperRight.x - lowerLeft.x, 0, 0},
                         {0, upperRight.y - lowerLeft.y, 0});
  entity->setDisplayOpt(AcDbRasterImage::kTransparent, true);
  entity->setImageTransparency(true);
  entity->setLayer(layerId);
  AcDbBlockTableRecord* space = nullptr;
  es = WithDocumentLocked([&] { return acdbOpenObject(space, db->modelSpaceId(), AcDb::kForWrite); });
  if (es != Acad::eOk) {
    delete entity;
    withdrawDefinition();
    return es;
  }
  es = space->appendAcDbEntity(image, entity);
  if (es == Acad::eOk) {
    record.setImageHandle(entity->handle().value());
    entity->close();
  } else {
    delete entity;
  }
  space->close();
  if (es != Acad::eOk) withdrawDefinition();
  return es;
}

int EraseSealImage(AcDbDatabase* db, std::u16string_view imagePath, std::u16string_view imageKey,
                   AcDbObjectId& erased, const SealRecord& record) {
  erased = AcDbObjectId();
  const std::u16string key = imageKey.empty() ? FileNamePart(imagePath) : std::u16string(imageKey);
  if (key.empty()) return kStatusEmptyInput;

  const AcDbObjectId dictId = AcDbRasterImageDef::imageDictionary(db);
  if (dictId.isNull()) return kStatusNotFound;
  AcDbDictionary* dict = nullptr;
  Acad::ErrorStatus es = WithDocumentLocked([&] { return acdbOpenObject(dict, dictId, AcDb::kForWrite); });
  if (es != Acad::eOk) return es;
  AcDbObjectId defId;
  if (dict->getAt(key, defId) != Acad::eOk) {
    dict->close();
    return kStatusNotFound;
  }
  const AcDbObjectId layerId = FindSignLayer(db);
  if (layerId.isNull() || db->setClayer(layerId) != Acad::eOk) {
    dict->close();
    return kStatusNotFound;
  }

  // The handles that may name the seal's picture: its own, and the one of a re-created picture.
  const std::uint64_t own = record.imageHandle();
  std::optional<std::uint64_t> recreated;
  std::u16string mapText;
  if (ReadListText(kErasedMapDict, mapText) == Acad::eOk) {
    const auto map = integrity::ParseErasedMap(mapText);
    if (auto it = map.find(record.imageHandleLow()); it != map.end()) recreated = it->second;
  }

  AcDbObjectId reactor;
  AcDbBlockTableRecord* space = nullptr;
  es = WithDocumentLocked([&] { return acdbOpenObject(space, db->modelSpaceId(), AcDb::kForWrite); });
  if (es != Acad::eOk) {
    dict->close();
    return kStatusNotFound;
  }
  for (auto it = newIterator(*space); !it->done() && erased.isNull(); it->step()) {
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
  space->close();
  if (erased.isNull()) {
    dict->close();
    return kStatusNotFound;
  }
  es = dict->remove(key);
  dict->close();
  if (es != Acad::eOk) return es;
  // The image's definition reactor and the definition itself go with the picture: left in
  // the drawing they would name owners that no longer hold them.
  EraseObject(reactor);
  if (!DefinitionStillUsed(db, defId)) EraseObject(defId);
  return es;
}

int RemoveSealImage(AcDbDatabase* db, std::u16string_view imageKey, const SealRecord& record, AcDbObjectId& erased) {
  // The BMP file is long gone; its path only stands in for an empty key.
  const std::u16string bmpPath = platform::JoinPath(platform::LocalAppDataFolder(), record.bmpName());
  SetSignLayerLocked(db, false);
  const int status = EraseSealImage(db, bmpPath, imageKey, erased, record);
  SetSignLayerLocked(db, true);
  return status;
}

}  // namespace storage
