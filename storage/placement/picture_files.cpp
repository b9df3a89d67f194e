/*
 * Names, creates and fills the seal picture files. CreateTickFile claims an empty file under a
 * tick-count name by creating it exclusively, and the picture is later written to that path.
 * WriteSealPicturePng decodes run-length data row by row straight into a PNG. MakeOverlayPicture
 * turns an in-memory bitmap into the alpha overlay, and BitmapBmpWriter saves one as a 24-bit BMP.
 * IsSealPictureFileName checks names read back from a drawing before they are joined to
 * SealPictureFolder.
 */
#include "storage/placement/picture_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/gdi/image_file.h"
#include "platform/gdi/png_codec.h"
#include "platform/os/paths.h"
#include "platform/picture/seal_picture.h"

namespace storage {
namespace {

// Enough tries to get past any run of leftover files from earlier sessions, few enough that a
// folder that refuses every name ends the search quickly.
constexpr int kMaxNameTries = 5000;

}  // namespace

std::u16string SealPictureFolder() {
  return platform::JoinPath(platform::LocalAppDataFolder(), u"VEMOData/SealPictures");
}

bool IsSealPictureFileName(std::u16string_view name, std::u16string_view extension) {
  // A name must be longer than its extension; a name of equal length would have nothing before the
  // extension.
  if (name.size() <= extension.size()) return false;
  if (name.find_first_of(u"/\\:") != std::u16string_view::npos) return false;
  if (name.find(u"..") != std::u16string_view::npos) return false;
  const std::u16string_view tail = name.substr(name.size() - extension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char16_t c = tail[i];
    // Only the name's letters are lowered, so `extension` must be passed in lower case: "7.PNG"
    // matches ".png" but never ".PNG".
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != extension[i]) return false;
  }
  return true;
}

std::int64_t SystemTickCount() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool CreateTickFile(const std::u16string& folder, std::u16string_view extension, const TickSource& ticks,
                    TickFile& file) {
  std::int64_t last = 0;
  bool first = true;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    std::int64_t tick = ticks();
    // A clock that has not moved on since the taken name would give the same name again.
    if (!first && tick <= last) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      tick = ticks();
      if (tick <= last) tick = last + 1;
    }
    first = false;
    last = tick;
    const std::string digits = std::to_string(static_cast<long>(tick));
    std::u16string name(digits.begin(), digits.end());
    name += u".";
    name += extension;
    const std::u16string path = platform::JoinPath(folder, name);
    // O_EXCL makes the open fail with EEXIST when the name exists, so an existing file is never
    // reused; the empty file that remains is the claim on the name.
    const int fd = ::open(platform::ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      file = {std::move(name), path};
      return true;
    }
    // Any failure other than a taken name, such as a missing folder or no permission, ends the
    // search with `file` left untouched.
    if (errno != EEXIST) return false;
  }
  return false;
}

platform::gdi::Bitmap MakeOverlayPicture(const platform::gdi::Bitmap& picture) {
  using platform::gdi::Color;
  platform::gdi::Bitmap overlay;
  // When Create fails the empty bitmap is returned, and callers can test it with empty().
  if (!overlay.Create(picture.width(), picture.height(), platform::gdi::PixelFormat::kArgb32)) return overlay;
  for (int x = 0; x < picture.width(); ++x) {
    for (int y = 0; y < picture.height(); ++y) {
      Color c = picture.GetPixel(x, y);
      // Colours are kept and only alpha changes: white pixels get kBackgroundAlpha, every other
      // colour gets kInkAlpha.
      c.alpha = c.ref() == 0xFFFFFF ? kBackgroundAlpha : kInkAlpha;
      overlay.SetPixel(x, y, c);
    }
  }
  return overlay;
}

bool WriteSealPicturePng(std::span<const std::uint8_t> pictureData, const std::string& nativePath) {
  picture::SealPictureRows rows;
  if (rows.Open(pictureData) != picture::kPictureOk) return false;
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(rows.width()));
  // Called for each row; the row index is ignored because NextRow yields the rows in sequence. A
  // decode failure returns false to report it.
  const auto fillRow = [&](int, std::uint8_t* bgra) {
    if (rows.NextRow(cells) != picture::kPictureOk) return false;
    for (const std::uint8_t cell : cells) {
      const bool ink = cell == picture::kCellInk;
      *bgra++ = ink ? 0 : 255;
      *bgra++ = ink ? 0 : 255;
      *bgra++ = 255;
      *bgra++ = ink ? kInkAlpha : kBackgroundAlpha;
    }
    return true;
  };
  return platform::gdi::WritePngRows(nativePath, rows.width(), rows.height(), fillRow,
                                     platform::gdi::WriteMode::kCreateNew, nullptr);
}

bool BitmapBmpWriter::WriteBmp(const std::string& nativePath) {
  // picture_ is held by reference, so the bitmap must outlive this writer. It is converted to
  // 24-bit RGB, which drops any alpha, before saving.
  platform::gdi::Bitmap plain = picture_.ConvertedTo(platform::gdi::PixelFormat::kRgb24);
  return platform::gdi::SaveImageFile(nativePath, plain, nullptr, {platform::gdi::ImageFileType::kBmp});
}

}  // namespace storage
