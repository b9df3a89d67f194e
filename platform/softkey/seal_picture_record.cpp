/*
 * Fills a caller-allocated SealPictureRecord from a slot's seal JSON and picture bytes.
 * ClearSealPictureRecord empties the texts and hands back the caller's picture capacity.
 * FillSealPictureRecord then uses that capacity to decide whether the picture fits. Texts are
 * converted from UTF-8 to ANSI before being copied into the fixed fields.
 */
#include "platform/softkey/seal_picture_record.h"

#include <json/json.h>

#include <cstring>
#include <memory>

#include "platform/softkey/status.h"
#include "platform/softkey/text.h"

namespace softkey {

namespace {

struct SealTexts {
  std::string name, code, typeName, pictureType;
  uint32_t widthMm = 0, heightMm = 0;
};

// Missing or null keys keep their defaults (empty text, size 0). A key of the wrong type, or a
// size that is not an unsigned integer up to 10000, rejects the whole file.
bool ParseSealJson(const std::string& text, SealTexts& out) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) return false;
  auto str = [&](const char* key, std::string& field) {
    const Json::Value& v = root[key];
    if (v.isNull()) return true;
    if (!v.isString()) return false;
    field = v.asString();
    return true;
  };
  auto size = [&](const char* key, uint32_t& field) {
    const Json::Value& v = root[key];
    if (v.isNull()) return true;
    if (!v.isUInt() || v.asUInt() > 10000) return false;
    field = v.asUInt();
    return true;
  };
  return str("name", out.name) && str("code", out.code) && str("typeName", out.typeName) &&
         str("pictureType", out.pictureType) && size("widthMm", out.widthMm) && size("heightMm", out.heightMm);
}

}  // namespace

// Only texts, sizes and capacity are reset. The picture pointer and any bytes it points to stay as
// the caller gave them.
int32_t ClearSealPictureRecord(SealPictureRecord* record) {
  int32_t capacity = record->pictureCapacity;
  CopyToField(record->sealName, sizeof record->sealName, "");
  CopyToField(record->sealCode, sizeof record->sealCode, "");
  CopyToField(record->sealTypeName, sizeof record->sealTypeName, "");
  CopyToField(record->pictureType, sizeof record->pictureType, "");
  record->widthMm = record->heightMm = 0;
  record->pictureCapacity = 0;
  return capacity;
}

int FillSealPictureRecord(const std::string& json, const std::optional<Bytes>& picture, int32_t capacity,
                          SealPictureRecord* record) {
  SealTexts texts;
  // Unreadable JSON and a missing picture both count as a corrupt slot, returned as a negative
  // status.
  if (!ParseSealJson(json, texts) || !picture) return -static_cast<int>(kSlotCorrupt);
  CopyToField(record->sealName, sizeof record->sealName, Utf8ToAnsi(texts.name));
  CopyToField(record->sealCode, sizeof record->sealCode, Utf8ToAnsi(texts.code));
  CopyToField(record->sealTypeName, sizeof record->sealTypeName, Utf8ToAnsi(texts.typeName));
  CopyToField(record->pictureType, sizeof record->pictureType, Utf8ToAnsi(texts.pictureType));
  record->widthMm = texts.widthMm;
  record->heightMm = texts.heightMm;
  // The size is reported before the capacity test, so a caller passing a null picture or capacity
  // 0 still learns it. A 5000-byte picture with capacity 4096 returns kBufferTooSmall and
  // pictureCapacity 5000. The texts are already filled and nothing is copied.
  record->pictureCapacity = static_cast<int32_t>(picture->size());
  if (record->picture == nullptr || capacity < 0 || static_cast<size_t>(capacity) < picture->size()) {
    return kBufferTooSmall;
  }
  std::memcpy(record->picture, picture->data(), picture->size());
  return kOk;
}

}  // namespace softkey
