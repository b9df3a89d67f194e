// PNG pictures through libpng. Any PNG that libpng reads (palette, grey, 16-bit, interlaced)
// becomes 8-bit blue-green-red, with alpha when the file has an alpha channel or a
// transparency chunk. Sizes are checked against the bitmap limits before any pixel memory is
// taken, so a small file cannot claim a huge picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace platform::gdi {

bool IsPngSignature(std::span<const std::uint8_t> bytes);

// Leaves `out` untouched and gives libpng's reason when the bytes are not a readable PNG.
bool DecodePng(std::span<const std::uint8_t> file, Bitmap& out, std::string* error);

// RGB for pictures without alpha, RGBA otherwise. False only when libpng refuses.
bool EncodePng(const Bitmap& bitmap, std::vector<std::uint8_t>& out, std::string* error);

}  // namespace platform::gdi
