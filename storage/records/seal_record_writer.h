// Writing a new seal into the drawing: its picture, its record and its signature.
// Main thread only; the sign command calls it once per seal.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "host/db/geometry.h"
#include "storage/placement/seal_placement.h"
#include "storage/records/seal_record.h"

namespace storage {

struct SealRecordInput {
  AcGePoint3d insertionPoint;  // the position the user picked
  AcGePoint3d secondPoint;     // the opposite corner
  std::u16string_view name;    // the free slot, from NextFreeSealDictName
  // The selected seal's information text, items joined by "@" (item 1 the seal code, 2 the
  // kind number, 5 a number, 6 the seal name, 8 the company, 9 the credit code, 10 and 11
  // the validity start and end).
  std::u16string_view sealInfo;
  std::u16string_view keyText;               // what the key service reports for the open key
  std::span<const std::uint8_t> signature;  // at most kMaxSignatureLength bytes
  SealBmpWriter* picture = nullptr;          // the seal picture of the signing session
  PictureFolder pictureFolder;               // defaults: local application data, system ticks
  // Runs once the record is stored, before the drawing is saved, with the completed record
  // (signing time, picture and image handle set): the sign command adds the seal's content
  // extension here. What it answers does not undo the seal.
  std::function<void(AcDbDatabase*, const SealRecord&)> beforeSave;
};

// Places the seal picture; when it cannot be placed, alerts why ("章模文件不存在或出错!" for
// picture files that cannot be made, "章模图像无法放入图纸!" otherwise) and returns that
// status with nothing stored. Completes `record` (signing time, key text, signature length,
// version "v1.3.1", the information items; an empty item leaves its field as it was), queues
// the image-frame commands, and stores record and signature as the XRecord name + "_XREC" in
// the slot dictionary `name` (an XRecord already there is left alone); when that fails the
// picture is taken back. Every text is cut to its field. Then restores the current layer,
// locks the seal layer, hides image frames and saves the drawing.
// 124 without a working database; 11 when the named-object dictionary cannot be opened for
// write; eInvalidInput for a signature longer than 102400 bytes or a record of the earliest
// layout (nothing changed); a failing dictionary or XRecord status; kStatusSaveFailed when
// the drawing cannot be saved; else the status of restoring the current layer.
StorageStatus WriteSealRecord(const SealRecordInput& input, SealRecord& record);

}  // namespace storage
