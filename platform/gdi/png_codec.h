// PNG pictures through libpng. Any PNG that libpng reads (palette, grey, 16-bit, interlaced)
// becomes 8-bit blue-green-red, with alpha when the file has an alpha channel or a
// transparency chunk. Sizes are checked against the bitmap limits before any pixel memory is
// taken, so a small file cannot claim a huge picture.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/image_io.h"

namespace platform::gdi {

bool IsPngSignature(std::span<const std::uint8_t> bytes);

// Leaves `out` untouched and gives libpng's reason when the bytes are not a readable PNG.
bool DecodePng(std::span<const std::uint8_t> file, Bitmap& out, std::string* error);

// RGB for pictures without alpha, RGBA otherwise. False only when libpng refuses.
bool EncodePng(const Bitmap& bitmap, std::vector<std::uint8_t>& out, std::string* error);

// Fills one row of a picture being written, top row first: `width` pixels of blue, green, red
// and alpha bytes. Returning false stops the write.
using PngRowSource = std::function<bool(int y, std::uint8_t* bgra)>;

// Writes a PNG with alpha to `path` one row at a time, so memory holds one row whatever the
// picture's size, and no picture-sized buffer or file is made on the way. The file appears
// atomically (image_io.h) under `mode`. False with a reason for a size outside the bitmap
// limits, a row the source refused, or a failed write; nothing is left behind then.
bool WritePngRows(const std::string& path, int width, int height, const PngRowSource& rows, WriteMode mode,
                  std::string* error);

}  // namespace platform::gdi
