#include "storage/reload/seal_reload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "host/runtime/editor.h"
#include "integrity/change_lists.h"
#include "integrity/database_rector.h"
#include "platform/os/paths.h"
#include "platform/picture/seal_picture.h"
#include "storage/placement/picture_files.h"
#include "storage/placement/seal_image.h"
#include "storage/placement/seal_layer.h"
#include "storage/records/seal_dictionary.h"
#include "storage/records/seal_record.h"
#include "storage/records/seal_status.h"
#include "storage/records/working_database.h"

namespace storage {
namespace {

// The part of a seal's stored data the handler reads: enough for the record of either layout.
constexpr std::size_t kReloadBufferSize = 294944;
constexpr char16_t kErrorCaption[] = u"错误提示";

bool FileExists(const std::u16string& path) {
  struct stat st {};
  return ::lstat(platform::ToNativePath(path).c_str(), &st) == 0;
}

void ShowError(const char16_t* text) { hostMessageBox(acedGetAcadFrame(), text, kErrorCaption, HOST_MB_OK | HOST_MB_ICONERROR); }

// True when the record's picture decodes whole to the record's own size. Only the stored bytes
// are read: a small record claiming a huge picture costs nothing here.
bool RecordPictureDecodes(const SealRecord& record) {
  int width = 0, height = 0;
  if (picture::CheckSealPicture(record.pictureData(), width, height) != picture::kPictureOk) return false;
  return width == static_cast<int>(record.pictureWidth()) && height == static_cast<int>(record.pictureHeight());
}

// Rebuilds one seal's picture; `erasedMap` gains old -> new when the entity is re-created.
void ReloadOne(AcDbDatabase* db, const std::u16string& name, const std::u16string& folder,
               std::map<std::uint32_t, std::uint32_t>& erasedMap) {
  std::vector<std::uint8_t> data(kReloadBufferSize, 0);
  if (ReadRecordData(name, XrecName(name), data) != Acad::eOk) return;
  SealRecord record = SealRecord::FromStoredData(data);
  if (record.signatureLength() == 0) return;

  if (!IsSealPictureFileName(record.bmpName(), u".bmp") || !IsSealPictureFileName(record.pngName(), u".png")) {
    acutPrintf(u"\n%ls: 印章图片文件名无效，跳过。\n", name.c_str());
    return;
  }
  const std::u16string pngPath = platform::JoinPath(folder, record.pngName());

  if (!RecordPictureDecodes(record)) {
    ShowError(u"解码印章图片错误");
    return;
  }
  if (FileExists(pngPath)) return;
  if (!WriteSealPicturePng(record.pictureData(), platform::ToNativePath(pngPath))) return;

  const std::u16string key = SealImageKey(name);
  const ImageRect rect = record.imageRect();
  const AcDbObjectId layer = db->clayer();
  const bool wasLocked = IsSignLayerLocked(db);
  // A step that fails leaves the seal layer's lock and the current layer as they were.
  auto restore = [&] {
    SetSignLayerLocked(db, wasLocked);
    RestoreCurrentLayer(db, layer);
  };
  SetSignLayerLocked(db, false);
  AcDbObjectId erased;
  if (EraseSealImage(db, pngPath, key, erased, record) != 0) {
    restore();
    ShowError(u"重新加载去除章模图像出错");
    return;
  }
  const std::uint32_t oldHandle = record.imageHandleLow();
  AcDbObjectId image;
  if (PlaceSealImage(db, pngPath, key, {rect.left, rect.bottom, 0}, {rect.right, rect.top, 0}, image, record) != 0) {
    restore();
    ShowError(u"重新加载增加章模图像出错");
    return;
  }
  erasedMap[oldHandle] = record.imageHandleLow();
  SetSignLayerLocked(db, true);
  RestoreCurrentLayer(db, layer);
  SaveDrawing(db);
}

}  // namespace

std::u16string BuildErasedMapText(const std::map<std::uint32_t, std::uint32_t>& map) {
  std::string text;
  for (const auto& [key, value] : map) {
    if (!text.empty()) text += ':';
    text += std::to_string(key) + ',' + std::to_string(value);
  }
  return std::u16string(text.begin(), text.end());
}

void ReloadSealPictures() {
  AcDbDatabase* db = FetchWorkingDatabase();
  if (!db || db->isReadOnly()) return;

  std::u16string text;
  if (ReadListText(kModifiedListDict, text) == Acad::eOk) {
    auto items = integrity::ParseModifiedList(text);
    auto& modified = UserDatabaseRector().ModifiedList();
    modified.insert(modified.end(), items.begin(), items.end());
  }
  std::map<std::uint32_t, std::uint32_t> erasedMap;
  const bool hadMap = ReadListText(kErasedMapDict, text) == Acad::eOk;
  if (hadMap) erasedMap = integrity::ParseErasedMap(text);
  const std::u16string storedMapText = hadMap ? text : std::u16string();

  std::vector<std::u16string> names;
  ListSealDictNames(names);
  if (names.empty()) return;
  const std::u16string folder = SealPictureFolder();
  // A fresh account may not have the folder yet.
  std::error_code ignored;
  std::filesystem::create_directories(platform::ToNativePath(folder), ignored);
  for (const auto& name : names) ReloadOne(db, name, folder, erasedMap);

  // The drawing is written only when the reload changed it: opening a drawing whose pictures
  // are all in place leaves its file alone.
  const std::u16string mapText = BuildErasedMapText(erasedMap);
  if (hadMap ? mapText == storedMapText : erasedMap.empty()) return;
  const int removed = RemoveTextRecord(kErasedMapDict);
  if (removed == 0 || removed == Acad::eKeyNotFound) {
    if (WriteTextRecord(kErasedMapDict, &mapText) != 0) acedAlert(u"修改章模字典存入出错！");
  } else {
    acedAlert(u"删除修改章模字典存入出错！");
  }
}

}  // namespace storage
