// Filling a SealPictureRecord from a slot's seal texts (JSON) and run-length picture, the two
// seal files every key device backend keeps beside a certificate (docs/key-device.md).
#pragma once

#include <optional>
#include <string>

#include "platform/softkey/ossl.h"
#include "platform/softkey/records.h"

namespace softkey {

// Empties the record's texts and sizes; returns the picture capacity the caller gave.
int32_t ClearSealPictureRecord(SealPictureRecord* record);

// Fills the cleared record from the seal JSON and the picture. `capacity` is what
// ClearSealPictureRecord returned. kOk when the picture was copied, kBufferTooSmall when it did
// not fit (pictureCapacity then holds the size needed), -kSlotCorrupt when the JSON is malformed
// or the picture missing.
int FillSealPictureRecord(const std::string& json, const std::optional<Bytes>& picture, int32_t capacity,
                          SealPictureRecord* record);

}  // namespace softkey
