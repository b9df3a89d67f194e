// BMP files and packed device-independent bitmaps (an information header directly followed by
// the pixel rows, as a bitmap is handed between programs in memory).
//
// Read: uncompressed 24- and 32-bit pictures with a 40-byte or longer information header,
// rows stored bottom-up (positive height) or top-down (negative height), each row padded to a
// multiple of four bytes. 32-bit pictures may give their channel layout as bit masks; only the
// usual layout (blue, green, red, optional alpha) is read, and alpha counts only when a mask
// declares it. Everything is checked against the byte count before a pixel is copied.
//
// Written: bottom-up rows; 24-bit and plain 32-bit pictures with the 40-byte header, 32-bit
// pictures with alpha with the 108-byte header that declares the alpha mask.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace platform::gdi {

inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::size_t kBmpInfoHeaderSize = 40;

// Decoders leave `out` untouched and give a reason when the bytes are not a picture they read.
bool DecodeBmp(std::span<const std::uint8_t> file, Bitmap& out, std::string* error);
bool DecodePackedDib(std::span<const std::uint8_t> dib, Bitmap& out, std::string* error);

// An empty bitmap encodes to an empty vector.
std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap);
// Always the 40-byte header; alpha, if any, travels as the unused fourth byte.
std::vector<std::uint8_t> EncodePackedDib(const Bitmap& bitmap);

}  // namespace platform::gdi
