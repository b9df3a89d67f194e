#include "storage/placement/seal_placement.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/runtime/document_manager.h"
#include "platform/gdi/image_file.h"
#include "platform/os/paths.h"
#include "platform/picture/seal_picture.h"
#include "storage/placement/seal_image.h"
#include "storage/records/seal_status.h"

namespace storage {
namespace {

// The pause between two file names, so that names of one placement differ even on a clock
// that only moves on every few milliseconds.
constexpr auto kNamePause = std::chrono::milliseconds(5);

void RemoveFile(const std::u16string& path) {
  if (!path.empty()) ::unlink(platform::ToNativePath(path).c_str());
}

// Deletes the files it was given when it goes out of scope, unless released.
struct FileCleanup {
  std::vector<std::u16string> paths;
  ~FileCleanup() {
    for (const auto& p : paths) RemoveFile(p);
  }
};

// A box side as a whole number, cut towards zero. Values beyond the int range (or not a number)
// cannot be a usable box and become 0, which leaves the picture without extent.
int BoxSide(double from, double to) {
  const double side = to - from;
  if (!(side > -2147483648.0 && side < 2147483647.0)) return 0;
  return static_cast<int>(side);
}

}  // namespace

StorageStatus CreateSealPicture(const AcGePoint3d& first, const AcGePoint3d& second, AcDbDatabase* db,
                                std::u16string_view imageKey, SealRecord& record, SealBmpWriter* picture,
                                const PictureFolder& where) {
  const std::u16string folder = where.folder.empty() ? SealPictureFolder() : where.folder;
  const TickSource ticks = where.ticks ? where.ticks : TickSource(SystemTickCount);
  // A fresh account may not have the folder yet.
  std::error_code ignored;
  std::filesystem::create_directories(platform::ToNativePath(folder), ignored);

  TickFile bmp1, bmp2, png;
  FileCleanup bmps;
  FileCleanup unsavedPng;
  if (!CreateTickFile(folder, u"bmp", ticks, bmp1)) return kStatusPictureFailed;
  bmps.paths.push_back(bmp1.path);
  std::this_thread::sleep_for(kNamePause);
  if (!CreateTickFile(folder, u"bmp", ticks, bmp2)) return kStatusPictureFailed;
  bmps.paths.push_back(bmp2.path);
  std::this_thread::sleep_for(kNamePause);
  if (!CreateTickFile(folder, u"png", ticks, png)) return kStatusPictureFailed;
  unsavedPng.paths.push_back(png.path);
  record.setBmpName(bmp1.name);
  record.setPngName(png.name);
  record.setPicturePath(png.path);

  if (!picture || !picture->WriteBmp(platform::ToNativePath(bmp1.path))) return kStatusPictureFailed;
  platform::gdi::Bitmap loaded;
  if (!platform::gdi::LoadImageFile(platform::ToNativePath(bmp1.path), loaded, nullptr)) return kStatusPictureFailed;
  if (!platform::gdi::SaveImageFile(platform::ToNativePath(bmp2.path), loaded.ConvertedTo(platform::gdi::PixelFormat::kRgb24),
                                    nullptr, {platform::gdi::ImageFileType::kBmp}))
    return kStatusPictureFailed;

  std::vector<std::uint8_t> encoded;
  if (picture::EncodeSealPicture(picture::kSealPictureTag, platform::ToNativePath(bmp2.path), encoded) !=
          picture::kPictureOk ||
      !record.setPictureData(encoded))
    return kStatusPictureFailed;
  record.setPictureSize(static_cast<std::uint32_t>(loaded.width()), static_cast<std::uint32_t>(loaded.height()));

  const platform::gdi::Bitmap overlay = MakeOverlayPicture(loaded);
  if (overlay.empty() ||
      !platform::gdi::SaveImageFile(platform::ToNativePath(png.path), overlay, nullptr, {platform::gdi::ImageFileType::kPng}))
    return kStatusPictureFailed;

  // The user may drag towards any corner: the box is the same whichever point came first.
  const double left = std::min(first.x, second.x), right = std::max(first.x, second.x);
  const double bottom = std::min(first.y, second.y), top = std::max(first.y, second.y);
  const int boxWidth = BoxSide(left, right);
  const int boxHeight = BoxSide(bottom, top);
  int width = 0, height = 0;
  FitPicture(loaded.width(), loaded.height(), boxWidth, boxHeight, width, height);
  if (width < 1 || height < 1) return kStatusPictureFailed;
  const double x1 = left + std::abs(static_cast<long long>(width) - boxWidth) / 2;
  const double y1 = bottom + std::abs(static_cast<long long>(height) - boxHeight) / 2;
  const double x2 = x1 + width, y2 = y1 + height;
  record.setImageRect({x1, y1, x2, y2});

  AcDbObjectId image;
  const StorageStatus placed = PlaceSealImage(db, png.path, imageKey, {x1, y1, 0}, {x2, y2, 0}, image, record);
  if (placed == 0) unsavedPng.paths.clear();  // the image definition refers to it from now on
  return placed;
}

void HideImageFrames(AcDbDatabase* db) {
  if (db) db->header().setInt("$IMAGEFRAME", 0);
}

void SendImageFrameCommands() {
  AcApDocManager* docs = acDocManagerPtr();
  AcApDocument* doc = docs->curDocument();
  if (!doc) return;
  docs->sendStringToExecute(doc, u"IMAGEFRAME 2 ");
  docs->sendStringToExecute(doc, u"IMAGEFRAME 0 ");
}

}  // namespace storage
