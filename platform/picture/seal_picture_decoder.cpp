#include <algorithm>

#include "platform/picture/seal_picture.h"

namespace picture {
namespace {

int Fail(std::string* error, const std::string& why) {
  if (error) *error = "run-length picture: " + why;
  return kPictureError;
}

// The leading decimal digits of a four-byte size field; -1 when there are none.
int ReadSizeField(const std::uint8_t* field) {
  int value = -1;
  for (int i = 0; i < 4 && field[i] >= '0' && field[i] <= '9'; ++i) value = (value < 0 ? 0 : value * 10) + (field[i] - '0');
  return value;
}

}  // namespace

bool ReadSealPictureSize(std::span<const std::uint8_t> data, int& width, int& height, std::string* error) {
  if (data.size() < kSealPictureHeaderSize) {
    Fail(error, std::to_string(data.size()) + " bytes are too few for the 22-byte header");
    return false;
  }
  const int w = ReadSizeField(data.data() + 13);
  const int h = ReadSizeField(data.data() + 17);
  if (w < 1 || h < 1) {
    Fail(error, "the header holds no picture size");
    return false;
  }
  if (w > kMaxDecodedSealPictureSide || h > kMaxDecodedSealPictureSide || !platform::gdi::IsAcceptableSize(w, h)) {
    Fail(error, "a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large");
    return false;
  }
  width = w;
  height = h;
  return true;
}

int SealPictureRows::Open(std::span<const std::uint8_t> data, std::string* error) {
  *this = SealPictureRows();
  if (!ReadSealPictureSize(data, width_, height_, error)) return kPictureError;
  data_ = data;
  return kPictureOk;
}

int SealPictureRows::NextRow(std::span<std::uint8_t> cells, std::string* error) {
  if (row_ >= height_) return Fail(error, "no row " + std::to_string(row_) + " in the picture");
  const bool drawing = !cells.empty();
  const std::int64_t w = width_;
  if (drawing) std::fill(cells.begin(), cells.begin() + width_, static_cast<std::uint8_t>(kCellBackground));
  std::int64_t col = 0;
  // Marks `count` pixels from `from` as ink, dropping those beyond the row.
  auto paint = [&](std::int64_t from, std::int64_t count) {
    const std::int64_t end = std::min(from + count, w);
    if (!drawing || from >= end) return;
    std::fill(cells.begin() + from, cells.begin() + end, static_cast<std::uint8_t>(kCellInk));
  };
  while (pos_ < data_.size()) {
    RunLengthCode code;
    if (!ReadRunLengthCode(data_, pos_, code)) {
      return Fail(error, "the data end inside a two-byte code at byte " + std::to_string(pos_ - 1) + ", row " +
                             std::to_string(row_));
    }
    if (code.endsRow()) break;
    const std::int64_t n = code.count;
    switch (code.kind) {
      case 0:  // ink run: n pixels and the one after them
      case 6:
        paint(col, n + 1);
        col += n;
        break;
      case 1:  // skip
      case 5:
        col += n;
        break;
      case 2:  // ink run of exactly n pixels (cell values 2, 3 and 4)
      case 3:
      case 4:
        paint(col, n);
        col += n;
        break;
      default:  // 0xE0-0xFF carry nothing
        break;
    }
    // Past the row end nothing more is drawn until the end code; keep the column bounded.
    col = std::min(col, w);
  }
  ++row_;
  return kPictureOk;
}

int CheckSealPicture(std::span<const std::uint8_t> data, int& width, int& height, std::string* error) {
  SealPictureRows rows;
  if (rows.Open(data, error) != kPictureOk) return kPictureError;
  // Rows past the end of the data cost nothing: they are background.
  for (int y = 0; y < rows.height(); ++y)
    if (rows.NextRow({}, error) != kPictureOk) return kPictureError;
  width = rows.width();
  height = rows.height();
  return kPictureOk;
}

int DecodeSealPicture(std::span<const std::uint8_t> data, SealPictureCells& out, std::string* error) {
  SealPictureRows rows;
  if (rows.Open(data, error) != kPictureOk) return kPictureError;
  const std::size_t width = static_cast<std::size_t>(rows.width());
  std::vector<std::uint8_t> cells(width * static_cast<std::size_t>(rows.height()), kCellBackground);
  for (int y = 0; y < rows.height(); ++y) {
    if (rows.NextRow(std::span<std::uint8_t>(cells.data() + y * width, width), error) != kPictureOk) return kPictureError;
  }
  out.width = rows.width();
  out.height = rows.height();
  out.cells = std::move(cells);
  return kPictureOk;
}

}  // namespace picture
