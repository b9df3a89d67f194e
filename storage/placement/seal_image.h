// The seal's raster image: its definition in the drawing's image dictionary under the seal
// image key, and the image entity on the seal layer in model space.
//
// The record passed in receives (placing) or supplies (erasing) the image entity's handle at
// the offsets of its own layout, so one function serves both record layouts. The database is
// the caller's; objects are opened and closed within each call. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "host/db/database.h"
#include "host/db/geometry.h"
#include "storage/records/seal_record.h"
#include "storage/records/seal_status.h"

namespace storage {

// The picture's size in drawing units inside a box, keeping its shape by whole-number ratios:
// when w / h < W / H the height is H and the width w * H / h, otherwise the width is W and the
// height h * W / w. Nothing is written unless all four inputs are at least 1.
void FitPicture(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight, int& outWidth, int& outHeight);

// Creates the image definition for `imagePath` under `imageKey` (the path's file name when the
// key is empty) and the raster image entity spanning lowerLeft..upperRight on the seal layer
// (created when missing, with layer "0"'s plot style and material, and made the current
// layer), with transparency on; a definition whose image cannot be placed is taken back. Stores the
// entity's handle in `record`. 3 for an empty path or key, 10 (after printing
// "已经存在影像!") when the key is taken, else the first failing host status.
StorageStatus PlaceSealImage(AcDbDatabase* db, std::u16string_view imagePath, std::u16string_view imageKey,
                             const AcGePoint3d& lowerLeft, const AcGePoint3d& upperRight, AcDbObjectId& image,
                             SealRecord& record);

// Erases the seal's image entity and its definition reactor, removes its definition entry from
// the image dictionary and erases the definition (unless another image still shows it).
// The entity is the model-space entity whose handle is the record's image handle or, when the
// erased-entity map ("ExtraDie") has an entry for that handle's low half, the handle the map
// gives (a picture re-created on open). Both come from the drawing and are not trusted: only
// a raster image on the seal layer whose definition is the one stored under `imageKey` is
// ever erased. 3 for an empty path and key; 11 when the image dictionary, the key, the seal
// layer or model space is missing or no entity qualifies (nothing is erased then).
StorageStatus EraseSealImage(AcDbDatabase* db, std::u16string_view imagePath, std::u16string_view imageKey,
                             AcDbObjectId& erased, const SealRecord& record);

// Revocation's removal: unlocks the seal layer, EraseSealImage, locks the layer again.
StorageStatus RemoveSealImage(AcDbDatabase* db, std::u16string_view imageKey, const SealRecord& record,
                              AcDbObjectId& erased);

}  // namespace storage
