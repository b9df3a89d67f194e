// The seal picture files in their folder under the user's local application-data folder, and
// the picture the seal's image entity shows.
//
// Files are named from a millisecond tick count ("%ld.bmp", "%ld.png"). Every name is taken by
// creating the file exclusively: a name whose file already exists (a second placement in the
// same millisecond, or a tick count repeating after a restart) moves on to a later tick, so no
// placement ever writes over another one's file. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/gdi/bitmap.h"

namespace storage {

// The folder of seal picture files: "VEMOData/SealPictures" in the user's local
// application-data folder, apart from everything else kept there. Not created here.
std::u16string SealPictureFolder();

// True when a picture file name read from a drawing may be joined to the picture folder: a
// plain name (no "/", "\" or ":", no "..") ending in `extension` (".png" or ".bmp", in any
// letter case). Anything else could lead a write outside that folder or onto a file that is
// not a picture.
bool IsSealPictureFileName(std::u16string_view name, std::u16string_view extension);

// Milliseconds from an arbitrary start (the machine's start on this platform).
using TickSource = std::function<std::int64_t()>;
std::int64_t SystemTickCount();

// Alpha of the seal picture's pixels: the white background becomes see-through, the ink
// stays partly transparent so the drawing shows beneath it.
inline constexpr std::uint8_t kBackgroundAlpha = 0;
inline constexpr std::uint8_t kInkAlpha = 180;

// A file created for one placement: its name ("123456.png") and full path.
struct TickFile {
  std::u16string name;
  std::u16string path;
};

// Creates an empty file "<tick>.<extension>" in `folder`, trying later ticks while a name is
// taken (waiting a millisecond when the clock has not moved on). False when the folder cannot
// be written or no free name turns up within a few thousand tries.
bool CreateTickFile(const std::u16string& folder, std::u16string_view extension, const TickSource& ticks,
                    TickFile& file);

// The 32-bit picture with alpha that the image entity shows: the colours of `picture`, alpha
// 0 where the pixel is white (0xFFFFFF) and 180 everywhere else.
platform::gdi::Bitmap MakeOverlayPicture(const platform::gdi::Bitmap& picture);

// Writes the picture an image entity shows for run-length picture data (a seal record's) as a
// new PNG file at `nativePath`: ink in pure red with kInkAlpha, background white with
// kBackgroundAlpha, as MakeOverlayPicture makes of a placed picture. The data are decoded one
// row at a time and each row is written as it comes, so memory holds one row and no
// picture-sized buffer or temporary file is made. False when the data do not decode, the file
// exists already or cannot be written; nothing is left behind then.
bool WriteSealPicturePng(std::span<const std::uint8_t> pictureData, const std::string& nativePath);

// Writes a BMP file from a picture; the seal picture object of the signing session implements
// it (the key vendor's image codec writing its format 4). Paths are the operating system's
// bytes (UTF-8 here).
class SealBmpWriter {
 public:
  virtual ~SealBmpWriter() = default;
  virtual bool WriteBmp(const std::string& nativePath) = 0;
};

// A SealBmpWriter over a picture in memory: writes it as a 24-bit BMP.
class BitmapBmpWriter : public SealBmpWriter {
 public:
  explicit BitmapBmpWriter(const platform::gdi::Bitmap& picture) : picture_(picture) {}
  bool WriteBmp(const std::string& nativePath) override;

 private:
  const platform::gdi::Bitmap& picture_;
};

}  // namespace storage
