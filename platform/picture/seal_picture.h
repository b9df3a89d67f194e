// The run-length seal picture: the compact form in which a seal record carries its seal
// picture (docs/seal-picture-format.md describes the bytes). The encoder classifies every pixel
// of a 24- or 32-bit picture into one of five cell values and run-length codes the cells row by
// row behind a 22-byte header; the decoder turns such bytes back into ink and background.
//
// All functions are pure apart from the file read of ReadSealBmp/EncodeSealPicture; results are
// values owned by the caller. Failures return kPictureError (76, the status the seal placement
// reports when a picture cannot be made) with a readable reason, and never give a cut-down
// picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace picture {

inline constexpr int kPictureOk = 0;
inline constexpr int kPictureError = 76;

inline constexpr std::size_t kSealPictureHeaderSize = 22;
// The seal record's picture field; an encoding must fit it whole.
inline constexpr std::size_t kSealPictureFieldSize = 51200;
// Sizes have three or four decimal digits in the header.
inline constexpr int kMinSealPictureSide = 100;
inline constexpr int kMaxSealPictureSide = 9999;
// The largest side the decoder accepts. The header may claim up to 9999 pixels a side in a few
// bytes, but no seal needs more than this, and the bound keeps such a claim from costing
// seconds and hundreds of megabytes per picture.
inline constexpr int kMaxDecodedSealPictureSide = 4096;
// The tag the seal placement writes into the first 13 header bytes.
inline constexpr char kSealPictureTag[] = "8888888888888";

// Cell values of the map the encoder builds.
enum SealCell : std::uint8_t {
  kCellInk = 0,         // the seal's red ink
  kCellBackground = 1,  // white, and light colours that are neither ink nor dark
  kCellDark = 2,        // pure green and other colours darker than full red and full blue
  kCellBlue = 3,        // pure blue
  kCellMagenta = 4,     // pure magenta
};

// The cell value of one pixel, by the first rule that matches: white, magenta, blue, red ink,
// pure green, then dark (red and blue both below 255) or else background.
SealCell ClassifySealPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Reads a 24- or 32-bit BMP file into the layout of a 24-bit BMP: rows from the bottom of the
// picture up, three bytes (blue, green, red) per pixel, each row padded to a multiple of four
// bytes. bitCount is then always 24. False for a missing file, a file that does not start with
// "BM", another bit depth, or damaged data. Rows of a top-down file are put in the same
// bottom-up order, so the picture is never upside down.
bool ReadSealBmp(const std::string& path, std::vector<std::uint8_t>& pixels, int& width, int& height, int& bitCount,
                 std::string* error = nullptr);

// The cell map: 22 header bytes (tag, width, height, "2") followed by width x height cells,
// top row first. Refuses sizes outside 100..9999.
int MakeCellMap(const std::string& tag, const platform::gdi::Bitmap& picture, std::vector<std::uint8_t>& map,
                std::string* error = nullptr);

// Run-length codes a cell map (with its header) into out: the map's header with byte 21 set to
// "3", then the codes. Refuses a map shorter than its cells, a cell value above 4, or an
// encoding longer than `limit` bytes.
int CompressCells(int width, int height, std::span<const std::uint8_t> map, std::vector<std::uint8_t>& out,
                  std::size_t limit = std::numeric_limits<std::size_t>::max(), std::string* error = nullptr);

// The whole encoder over a BMP file, limited to the record's 51200-byte field.
int EncodeSealPicture(const std::string& tag, const std::string& bmpPath, std::vector<std::uint8_t>& out,
                      std::string* error = nullptr);
// The same over a picture in memory (from a PNG, say). A picture with alpha is first laid over
// white, so transparent parts count as background.
int EncodeSealBitmap(const std::string& tag, const platform::gdi::Bitmap& picture, std::vector<std::uint8_t>& out,
                     std::string* error = nullptr);

// One code of the run-length rows: its top three bits say what it does (0 and 6: an ink run of
// `count` pixels and the one after them; 1 and 5: a skip; 2, 3 and 4: an ink run of exactly
// `count` pixels; 7: nothing), its low five bits are the count, and codes of kinds 5 and 6 take
// the next byte as the low byte of the count. The byte 0x00 ends a row.
struct RunLengthCode {
  int kind = 0;
  std::int64_t count = 0;
  bool endsRow() const { return kind == 0 && count == 0; }
};

// Reads the code at data[pos] (pos < data.size()) and moves pos past it. False when the data
// end inside a two-byte code; pos is then past the first byte.
inline bool ReadRunLengthCode(std::span<const std::uint8_t> data, std::size_t& pos, RunLengthCode& code) {
  const std::uint8_t first = data[pos++];
  code.kind = first >> 5;
  code.count = first & 0x1F;
  if (code.kind == 5 || code.kind == 6) {
    if (pos >= data.size()) return false;
    code.count = code.count * 256 + data[pos++];
  }
  return true;
}

// A decoded picture: width x height cells, top row first, each kCellInk or kCellBackground.
struct SealPictureCells {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> cells;

  bool ink(int x, int y) const { return cells[static_cast<std::size_t>(y) * width + x] == kCellInk; }
};

// Width and height from the header: the leading decimal digits of the four-byte fields at
// offsets 13 and 17. False when the data are shorter than the header, a field has no digits,
// or a side is larger than kMaxDecodedSealPictureSide.
bool ReadSealPictureSize(std::span<const std::uint8_t> data, int& width, int& height, std::string* error = nullptr);

// Decodes run-length picture bytes the way pictures on keys and from the cloud have always been
// read: decoding starts at byte 0, so the header bytes act as the first codes of the top row
// (each of its zero bytes ends a row, which moves the picture down by one row); a row ends at a
// zero code and the next row starts at the next multiple of the width wherever the column got
// to; a one-byte or two-byte ink run of value 0 also inks the pixel after it. Writes beyond the
// row or the picture are dropped. Decoding stops at the end of the data or after the last
// row; rows not reached stay background. Refuses a header it cannot read and data that end
// inside a two-byte code before the last row.
int DecodeSealPicture(std::span<const std::uint8_t> data, SealPictureCells& out, std::string* error = nullptr);

// The same decoding one row at a time, for pictures that are written out as they are decoded:
// memory holds the caller's one row, never the whole picture. Open reads the header; each
// NextRow gives the next row from the top. The data must stay alive and unchanged meanwhile.
class SealPictureRows {
 public:
  // kPictureOk, or kPictureError with the reason for a header ReadSealPictureSize refuses.
  int Open(std::span<const std::uint8_t> data, std::string* error = nullptr);
  int width() const { return width_; }
  int height() const { return height_; }
  // Fills `cells` (width() cells, or none to only check the codes) with the next row, each
  // kCellInk or kCellBackground. kPictureError for data that end inside a two-byte code, or
  // when every row has been given.
  int NextRow(std::span<std::uint8_t> cells, std::string* error = nullptr);

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  int width_ = 0;
  int height_ = 0;
  int row_ = 0;
};

// Checks that the whole picture decodes, without making any of it: time follows the stored
// bytes, not the claimed size. Gives the size on success.
int CheckSealPicture(std::span<const std::uint8_t> data, int& width, int& height, std::string* error = nullptr);

}  // namespace picture
