/*
 * Validates a run-length seal picture strictly before it is stored. It checks the byte count, a
 * 13-character letter-or-digit tag, both size fields and the '3' kind byte. It then walks the
 * codes from byte 22, counting rows and the column reached within each row. Unlike the decoder, it
 * reads no header byte as a code and requires exactly `height` terminated rows.
 */
#include "platform/picture/seal_picture_check.h"

#include <cctype>

#include "platform/picture/seal_picture.h"

namespace picture {

namespace {

// Reads a four-byte size field; -1 when it is not 3 or 4 digits (3 digits end with a zero byte).
long SizeField(std::span<const std::uint8_t> p, size_t at) {
  long v = 0;
  int digits = 0;
  for (size_t i = at; i < at + 4; ++i) {
    unsigned char c = p[i];
    // A digit counts only while every earlier byte of the field was a digit. So "100\0" gives 100
    // and "1000" gives 1000, but "99\0\0" fails at its third byte.
    if (c >= '0' && c <= '9' && digits == static_cast<int>(i - at)) {
      v = v * 10 + (c - '0');
      ++digits;
    } else if (c == 0 && i == at + 3 && digits == 3) {
      break;
    } else {
      return -1;
    }
  }
  return v;
}

}  // namespace

std::string CheckRunLengthPicture(std::span<const std::uint8_t> p) {
  if (p.size() < kSealPictureHeaderSize) return "run-length picture shorter than its 22-byte header";
  if (p.size() > kSealPictureFieldSize) return "run-length picture larger than 51200 bytes";
  for (size_t i = 0; i < 13; ++i) {
    if (!std::isalnum(p[i])) return "run-length picture header does not start with 13 letters or digits";
  }
  long width = SizeField(p, 13);
  long height = SizeField(p, 17);
  if (width < kMinSealPictureSide || width > kMaxSealPictureSide || height < kMinSealPictureSide ||
      height > kMaxSealPictureSide) {
    return "run-length picture width or height is not a number from 100 to 9999";
  }
  if (p[21] != '3') return "run-length picture header byte 21 is not \"3\"";
  long rows = 0;
  long column = 0;
  for (size_t i = kSealPictureHeaderSize; i < p.size();) {
    RunLengthCode code;
    if (!ReadRunLengthCode(p, i, code)) return "run-length picture ends inside a two-byte code";
    if (code.endsRow()) {
      ++rows;
      column = 0;
      continue;
    }
    if (code.kind == 7) return "run-length picture holds an unknown code";
    if (rows >= height) return "run-length picture has more rows than its height";
    // The column grows by the count alone for every kind, so a run reaching exactly `width`
    // passes.
    column += code.count;
    if (column > width) return "run-length picture row " + std::to_string(rows) + " is wider than the picture";
  }
  // A last row without its closing 0x00 leaves `rows` one short and fails here.
  if (rows != height) return "run-length picture has " + std::to_string(rows) + " rows, its header says " +
                             std::to_string(height);
  return {};
}

}  // namespace picture
